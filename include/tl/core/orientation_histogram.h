// Block-normalised histogram of gradient orientations of a grey patch.
#pragma once

#include <opencv2/core.hpp>

#include "tl/core/types.h"

namespace tl {

// Appends the descriptor of the 8-bit 1-channel `grey` patch to `out`, one
// block of (blockSize / cellSize)^2 x kOrientationBins values after another.
// Verification passes kCellSize, kBlockSize and kBlockStride. Appends
// nothing for a patch that is not 8-bit 1-channel or is under 2 x 2 pixels,
// for a non-positive parameter and for a blockSize that is not a multiple of
// cellSize.
void computeOrientationHistogram(const cv::Mat& grey, int cellSize, int blockSize,
                                 int blockStride, FeatureVector& out);

// Magnitude of the central differences (dx, dy), each in -255..255, formed
// step by step in single precision on the differences scaled to 0..1. For
// many pairs it differs from sqrt(dx*dx + dy*dy) in the last bit, and the
// trained classifiers expect these bits.
float gradientMagnitude(int dx, int dy);

// Orientation bin 0..8 of the central differences (dx, dy): the gradient
// direction modulo 180 degrees in 20-degree bins from -90 degrees, decided by
// comparing dy / dx with fixed tangent constants. A vertical gradient falls in
// bin 8 when brighter below, in bin 0 when brighter above; a flat pixel in 0.
int orientationBin(int dx, int dy);

}  // namespace tl
