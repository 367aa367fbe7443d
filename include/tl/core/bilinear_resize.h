// The bilinear resize that brings a region of a photograph to a patch.
#pragma once

#include <opencv2/core.hpp>

namespace tl {

// Writes into `destination` (made `size`, 8-bit 3-channel) the bytes that
// cv::resize(source, destination, size, 0, 0, cv::INTER_LINEAR) of the
// installed image library (OpenCV 4.6, without IPP) writes for an 8-bit
// 3-channel `source` of any size and row step: the same single-precision
// sampling positions, 11-bit weights, integer horizontal pass and rounding
// of the vertical pass. It does the same work without the library's
// per-call set-up (tables, buffers, a parallel loop), which dominates at
// patch sizes.
//
// Inputs the library sends elsewhere (another type, an equal size, which it
// copies, an exact halving of both sides, which it averages, or an empty
// size, which it rejects) go to cv::resize itself. `destination` may be
// `source`.
void resizeBilinear(const cv::Mat& source, cv::Mat& destination, cv::Size size);

}  // namespace tl
