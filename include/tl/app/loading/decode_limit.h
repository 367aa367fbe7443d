// A bound on the images the image library may allocate while it decodes,
// for the formats whose headers are not read before decoding.
#pragma once

#include <cstdint>

namespace tl {

// While one lives, every cv::Mat that the calling thread allocates with more
// than `maxPixels` elements per channel fails with a cv::Exception
// (cv::Error::StsNoMem) instead of taking the memory. Other threads and
// matrices over existing data are not affected.
// Puts the bound in place; called once, before any thread but the first
// decodes. DecodeLimit calls it too.
void installDecodeLimit();

class DecodeLimit {
 public:
  explicit DecodeLimit(std::uint64_t maxPixels);
  ~DecodeLimit();
  DecodeLimit(const DecodeLimit&) = delete;
  DecodeLimit& operator=(const DecodeLimit&) = delete;

 private:
  std::uint64_t previous_;
};

}  // namespace tl
