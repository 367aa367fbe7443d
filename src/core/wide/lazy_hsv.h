// A photograph's HSV (8-bit, OpenCV's scales, the library's conversion's
// bytes) made only where it is read: the lamp finder's colour votes read
// the boxes around its spots, a tenth to a fifth of a street photograph,
// while converting the whole of it cost more than all the votes. The
// brightness, HSV's value, is made for the whole photograph at once
// (brightnessOf).
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace tl::wide {

class LazyHsv {
 public:
  // `photograph`: 8-bit BGR, kept by reference while this lives.
  explicit LazyHsv(const cv::Mat& photograph);

  cv::Size size() const { return hsv_.size(); }
  // The HSV pixels of `box` (within the photograph), converted on first
  // reading, in stretches of kStretch pixels of a row.
  cv::Mat region(const cv::Rect& box);

 private:
  static constexpr int kStretch = 32;
  const cv::Mat& photograph_;
  cv::Mat hsv_;
  int stretchesPerRow_ = 0;
  std::vector<uint8_t> converted_;  // per stretch of a row: 1 once converted
};

// The HSV bytes of one BGR pixel, as the library's conversion gives them.
void hsvOfPixel(const uint8_t* bgr, uint8_t* hsv);

}  // namespace tl::wide
