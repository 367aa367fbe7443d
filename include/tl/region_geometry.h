// Lamp and housing boxes, and copying a box out of a photograph.
#pragma once

#include <opencv2/core.hpp>

namespace tl {

// The box of the housing around a lit lamp of `lampColour` (0 red, 1 green)
// at `lampBox`, clamped to the photograph so that it never covers the last
// column or row. Always returns true.
bool computeHousingBox(cv::Rect& housingBox, int32_t lampColour, const cv::Rect& lampBox,
                       const cv::Mat& photograph);

// Copies the box (x, y, width, height) of the BGR `photograph` into
// `destination`, which must already be width x height, 8-bit, 3 channels.
void copyRegion(cv::Mat& destination, const cv::Mat& photograph, int x, int y, int width,
                int height);

}  // namespace tl
