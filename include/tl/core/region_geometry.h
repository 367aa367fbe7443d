// Lamp and housing boxes, and copying a box out of a photograph.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "tl/core/types.h"

namespace tl {

// The box of `candidate` scaled by `scale` about its top-left corner and
// clamped to a photograph of `photographWidth` x `photographHeight` so that
// it never covers the last column or row. The scaled sides are formed in
// double precision and truncated. The result may be empty (width or height
// <= 0) for a Candidate that lies outside the photograph.
cv::Rect computeLampBox(const Candidate& candidate, float scale, int photographWidth,
                        int photographHeight);

// A Detection's housing box.
inline cv::Rect boxOf(const Detection& detection) {
  return cv::Rect(detection.x, detection.y, detection.width, detection.height);
}

// The box of the housing around a lamp of the lit colour `lampColour` at
// `lampBox`, placed by the colour's housing offset, clamped to a photograph
// of `photographWidth` x `photographHeight` so that it never covers the
// last column or row.
cv::Rect computeHousingBox(LampColour lampColour, const cv::Rect& lampBox, int photographWidth,
                           int photographHeight);

// What copying a region noticed. Verification never asks for a region that
// raises either notice; the notices are kept so a caller can still report
// them.
enum class RegionNotice {
  None,
  SizeMismatch,  // the destination is not the box's size: nothing copied
  OutOfBounds,   // the box reaches the last column or row, or beyond: copied anyway
};

// Copies the box (x, y, width, height) of the BGR `photograph` into
// `destination`, which must already be width x height, 8-bit, 3 channels.
// Pixels of the box outside the photograph are never read: they become 0.
RegionNotice copyRegion(cv::Mat& destination, const cv::Mat& photograph, int x, int y, int width,
                        int height);

// What copyRegion notices for the box (x, y, width, height) of `photograph`
// with a destination of the box's size, without copying.
RegionNotice regionBoundsNotice(const cv::Mat& photograph, int x, int y, int width, int height);

}  // namespace tl
