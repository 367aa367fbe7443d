// The orientation descriptor's two ways of computing the same bits: a
// portable one and one with 256-bit vectors, chosen by cpu_dispatch.h.
// Declared here so that the tests can run and compare both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>

#include "cpu_dispatch.h"
#include "tl/core/types.h"

namespace tl::orientation {

// The tangents dy / dx that separate the nine orientation bins, in
// increasing order. None of them is a float.
inline constexpr double kBinEdgeTangents[8] = {-2.7475, -1.1918, -0.5774, -0.1763,
                                               0.1763,  0.5774,  1.1918,  2.7475};

// computeOrientationHistogram with the given instruction set, whatever
// the detector's switch says; Avx2 on a processor without it, and Sse2,
// take the portable code.
void computeOrientationHistogramWith(cpu::InstructionSet instructions, const cv::Mat& grey,
                                     int cellSize, int blockSize, int blockStride,
                                     FeatureVector& out);

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_ORIENTATION 1

// Gradient magnitude and orientation bin of the interior pixels 1 ..
// width - 2 of one pixel row, from the rows above and below, computed with
// the same single-precision steps as gradientMagnitude and orientationBin.
// Needs width >= 10; narrower rows return false and leave the maps alone.
bool gradientRowAvx2(const uint8_t* above, const uint8_t* row, const uint8_t* below, int width,
                     float* magnitudes, uint8_t* bins);

// The whole descriptor for a block stride of one cell of 2 to 8 pixels on
// a patch of at least 3 x 3: the cells then tile the patch from its
// top-left corner, and eight of them side by side take the gradients of
// their pixels straight from the grey rows (`rowStep` bytes apart), with
// the border rows and columns repeating their inner neighbours'. Writes
// blockRows x blockColumns normalised blocks to `blocks`, with the bits of
// the portable code. Best when the cell columns come in whole eights.
void describeTiledCellsAvx2(const uint8_t* grey, std::size_t rowStep, int width, int height,
                            int cellSize, int cellsPerSide, int blockRows, int blockColumns,
                            float* blocks);

// Each block's float sum of exact double squares, in value order, for
// `blockCount` blocks of `length` values one after another; `length` must
// be under 2^26 so that a vector of 16 blocks' offsets fits in 32 bits.
void sumSquaresAvx2(const float* blocks, std::size_t blockCount, std::size_t length, float* sums);

// Every value divided in double by its block's norm sqrt(sum + 0.000001).
void divideByNormsAvx2(float* blocks, std::size_t blockCount, std::size_t length,
                       const float* sums);
#endif

}  // namespace tl::orientation
