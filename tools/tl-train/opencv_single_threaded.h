// While alive, the image library runs its own loops on the calling thread:
// its workers would only compete with the threads that read photographs.
#pragma once

#include <opencv2/core.hpp>

namespace tl {

class OpenCvSingleThreaded {
 public:
  OpenCvSingleThreaded() : previous_(cv::getNumThreads()) { cv::setNumThreads(1); }
  ~OpenCvSingleThreaded() { cv::setNumThreads(previous_); }
  OpenCvSingleThreaded(const OpenCvSingleThreaded&) = delete;
  OpenCvSingleThreaded& operator=(const OpenCvSingleThreaded&) = delete;

 private:
  int previous_;
};

}  // namespace tl
