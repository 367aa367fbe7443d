// The colour stage: lamp masks from fixed linear colour tests.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/types.h"

namespace tl {

// One mask per lit colour, by LampColour.
using LampMasks = std::array<cv::Mat, kLitColourCount>;

// The mask of each lit colour (the photograph's size, 8-bit, 1 channel):
// 255 where the pixel of the BGR `photograph` passes the colour's lamp test
// and 0 elsewhere. Gives the same masks as comparing each pixel's lampScore
// (facts.h) with kLampScoreThreshold.
LampMasks markLampPixels(const cv::Mat& photograph);

// Fills `mask` the same way with the one test of `lampColour` (a colour
// without a row in kLampColours marks nothing). Returns the smallest box that
// holds every marked pixel, empty when none is.
cv::Rect markLampPixelsOfColour(const cv::Mat& photograph, LampColour lampColour, cv::Mat& mask);

// Closes a lamp mask with the 5 x 5 square anchored at its centre: one
// dilation, then one erosion, default border. `rawMask` is not changed.
cv::Mat closeLampMask(const cv::Mat& rawMask);

// The same closing, written over `mask` itself.
void closeLampMaskInPlace(cv::Mat& mask);

// Marks the lamp pixels of each lit colour of the BGR `photograph`, in the
// order of kLampColours (red, then green), closes each mask with a 5 x 5
// square and appends its Candidates. A photograph that is empty or not
// 8-bit with 3 or more channels adds nothing.
void segmentLampColours(const cv::Mat& photograph, std::vector<Candidate>& candidates);

}  // namespace tl
