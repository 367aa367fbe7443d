// Per-block red, green and blue histograms of a colour patch.
#pragma once

#include <opencv2/core.hpp>

#include "tl/core/types.h"

namespace tl {

// Appends to `out` the red counts of every block, then the green, then the
// blue, each block's `binCount` bins over [0, 256), all divided by the
// largest count. The `colour` patch is 8-bit BGR. Verification passes
// kColourBlockSize and kColourBinCount. Blocks that would reach past the
// patch are left out; a patch that is not 8-bit BGR, holds no whole block,
// or comes with a non-positive parameter appends nothing.
void computeColourHistogram(const cv::Mat& colour, int blockSize, int binCount, FeatureVector& out);

}  // namespace tl
