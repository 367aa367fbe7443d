// Lamp and housing boxes, and copying a box out of a photograph.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "tl/types.h"

namespace tl {

// The box of `candidate` scaled by `scale` about its top-left corner and
// clamped to a photograph of `photographWidth` x `photographHeight` so that
// it never covers the last column or row. The scaled sides are formed in
// double precision and truncated. The result may be empty (width or height
// <= 0) for a Candidate that lies outside the photograph.
cv::Rect computeLampBox(const Candidate& candidate, float scale, int photographWidth,
                        int photographHeight);

// The box of the housing around a lit lamp of `lampColour` (0 red, 1 green)
// at `lampBox`, clamped to the photograph so that it never covers the last
// column or row. Any colour other than green is placed like red. Always
// returns true.
bool computeHousingBox(cv::Rect& housingBox, int32_t lampColour, const cv::Rect& lampBox,
                       const cv::Mat& photograph);

// Copies the box (x, y, width, height) of the BGR `photograph` into
// `destination`, which must already be width x height, 8-bit, 3 channels.
// A size mismatch prints a message and copies nothing; a box reaching the
// last column or row (or beyond) prints a warning and is still copied.
// Pixels of the box outside the photograph are never read: they become 0.
void copyRegion(cv::Mat& destination, const cv::Mat& photograph, int x, int y, int width,
                int height);

}  // namespace tl
