// Block-normalised histogram of gradient orientations of a grey patch.
#pragma once

#include <opencv2/core.hpp>

#include "tl/types.h"

namespace tl {

// Appends the descriptor of the 8-bit 1-channel `grey` patch to `out`, one
// block of (blockSize / cellSize)^2 x 9 values after another. Verification
// passes cellSize 5, blockSize 10, blockStride 5.
void computeOrientationHistogram(const cv::Mat& grey, int cellSize, int blockSize,
                                 int blockStride, FeatureVector& out);

}  // namespace tl
