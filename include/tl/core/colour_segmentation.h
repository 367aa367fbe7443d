// The colour stage: lamp masks from fixed linear colour tests.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/types.h"

namespace tl {

// A pixel belongs to a lamp mask when its score is strictly above this.
constexpr double kLampScoreThreshold = 75.0;

// The lamp scores of one pixel (or of any colour, for the generator), in
// double precision, each product and difference rounded in the order
// written.
inline double redLampScore(double blue, double green, double red) {
  return (1.5863 * red - 0.8861 * green) - 0.6769 * blue;
}
inline double greenLampScore(double blue, double green, double red) {
  return (2.3434 * green - 3.1988 * red) + 0.8805 * blue;
}

// Fills `redMask` and `greenMask` (created with the photograph's size,
// 8-bit, 1 channel) with 255 where the pixel of the BGR `photograph` passes
// the red or green lamp test and 0 elsewhere. Gives the same masks as
// comparing the two scores above pixel by pixel.
void markLampPixels(const cv::Mat& photograph, cv::Mat& redMask, cv::Mat& greenMask);

// Fills `mask` the same way with the one test of `lampColour` (red or
// green; any other colour marks nothing). Returns the smallest box that
// holds every marked pixel, empty when none is.
cv::Rect markLampPixelsOfColour(const cv::Mat& photograph, int32_t lampColour, cv::Mat& mask);

// Closes a lamp mask with the 5 x 5 square anchored at its centre: one
// dilation, then one erosion, default border. `rawMask` is not changed.
cv::Mat closeLampMask(const cv::Mat& rawMask);

// The same closing, written over `mask` itself.
void closeLampMaskInPlace(cv::Mat& mask);

// Marks red-lamp and green-lamp pixels of the BGR `photograph`, closes the
// masks with a 5 x 5 square and appends the Candidates of the red mask,
// then the green mask, then the (always empty) yellow mask. A photograph that is empty or not 8-bit with 3 or more channels adds
// nothing.
void segmentLampColours(const cv::Mat& photograph, std::vector<Candidate>& candidates);

}  // namespace tl
