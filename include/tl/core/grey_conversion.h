// The grey form of a colour patch that the orientation descriptor sees.
#pragma once

#include <opencv2/core.hpp>

namespace tl {

// Converts the 8-bit 3-channel `colour` into `grey` (same size, 8-bit,
// 1 channel) with the library's RGB-to-grey conversion applied to the BGR
// bytes as they stand: the first byte gets the red weight, the third the
// blue weight. The descriptors and the classifier weights were made that
// way.
void convertToGrey(const cv::Mat& colour, cv::Mat& grey);

}  // namespace tl
