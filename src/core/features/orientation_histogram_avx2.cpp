// The orientation descriptor's steps with 256-bit vectors. Every lane does
// the IEEE operations the portable code does, in the same order: single
// and double division, multiplication, addition, square root and the
// conversions between them round the same way in a vector lane as in a
// scalar register, and no step is fused (no FMA: the target is AVX2 alone).
#include "features/orientation_histogram_paths.h"

#if defined(TL_HAS_AVX2_ORIENTATION)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tl::orientation {
namespace {

// The tangents that separate the bins as floats. None of them is a float,
// so a float tangent t is above one exactly when it is above the largest
// float below it; NaN is above none.
const std::array<float, 8>& binEdgesAsFloats() {
  static const std::array<float, 8> edges = [] {
    std::array<float, 8> below{};
    for (std::size_t k = 0; k < below.size(); ++k) {
      const double tangent = kBinEdgeTangents[k];
      float f = static_cast<float>(tangent);
      if (static_cast<double>(f) > tangent) {
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
      }
      below[k] = f;
    }
    return below;
  }();
  return edges;
}

inline __m128i eightBytes(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Magnitudes and bins of eight pixels from their differences. The bin is
// the number of edge tangents below the pixel's tangent: 0 below the first
// (and for minus infinity and not-a-number), 8 above the last (and for plus
// infinity), the bins between in order, as orientationBin decides them one
// interval at a time.
__attribute__((target("avx2"))) inline void gradientOf(__m256i dx, __m256i dy,
                                                       const float* edges, __m256& magnitude,
                                                       __m256i& bin) {
  const __m256 fdx = _mm256_cvtepi32_ps(dx);
  const __m256 fdy = _mm256_cvtepi32_ps(dy);
  const __m256 scale = _mm256_set1_ps(255.0f);
  const __m256 x = _mm256_div_ps(fdx, scale);
  const __m256 y = _mm256_div_ps(fdy, scale);
  const __m256 sum = _mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y));
  magnitude = _mm256_mul_ps(_mm256_sqrt_ps(sum), scale);

  // A zero dx gives the infinities and the not-a-number of IEEE division.
  const __m256 tangent = _mm256_div_ps(fdy, fdx);
  bin = _mm256_setzero_si256();
  for (int k = 0; k < 8; ++k) {
    const __m256 aboveEdge = _mm256_cmp_ps(tangent, _mm256_set1_ps(edges[k]), _CMP_GT_OQ);
    bin = _mm256_sub_epi32(bin, _mm256_castps_si256(aboveEdge));
  }
}

// Pixels c .. c + 7 of an interior row.
__attribute__((target("avx2"))) inline void gradientEight(const uint8_t* above,
                                                          const uint8_t* row,
                                                          const uint8_t* below, int c,
                                                          const float* edges, float* magnitudes,
                                                          uint8_t* bins) {
  const __m256i dx = _mm256_sub_epi32(_mm256_cvtepu8_epi32(eightBytes(row + c + 1)),
                                      _mm256_cvtepu8_epi32(eightBytes(row + c - 1)));
  const __m256i dy = _mm256_sub_epi32(_mm256_cvtepu8_epi32(eightBytes(below + c)),
                                      _mm256_cvtepu8_epi32(eightBytes(above + c)));
  __m256 magnitude;
  __m256i bin;
  gradientOf(dx, dy, edges, magnitude, bin);
  _mm256_storeu_ps(magnitudes + c, magnitude);
  const __m128i words =
      _mm_packs_epi32(_mm256_castsi256_si128(bin), _mm256_extracti128_si256(bin, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bins + c), _mm_packus_epi16(words, words));
}

// One step of four sums of squares: the exact double square added in
// double, the sum rounded to float.
__attribute__((target("avx2"))) inline __m256d addSquare(__m256d sums, __m128 values) {
  const __m256d value = _mm256_cvtps_pd(values);
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(sums, _mm256_mul_pd(value, value))));
}

// Lane k of rows[j] becomes lane j of rows[k].
__attribute__((target("avx2"))) inline void transposeEight(__m256 rows[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(rows[0], rows[1]);
  const __m256 t1 = _mm256_unpackhi_ps(rows[0], rows[1]);
  const __m256 t2 = _mm256_unpacklo_ps(rows[2], rows[3]);
  const __m256 t3 = _mm256_unpackhi_ps(rows[2], rows[3]);
  const __m256 t4 = _mm256_unpacklo_ps(rows[4], rows[5]);
  const __m256 t5 = _mm256_unpackhi_ps(rows[4], rows[5]);
  const __m256 t6 = _mm256_unpacklo_ps(rows[6], rows[7]);
  const __m256 t7 = _mm256_unpackhi_ps(rows[6], rows[7]);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
  rows[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
  rows[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
  rows[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
  rows[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
  rows[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
  rows[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
  rows[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
  rows[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

}  // namespace

__attribute__((target("avx2"))) bool gradientRowAvx2(const uint8_t* above, const uint8_t* row,
                                                     const uint8_t* below, int width,
                                                     float* magnitudes, uint8_t* bins) {
  if (width < 10) return false;
  const float* edges = binEdgesAsFloats().data();
  int c = 1;
  for (; c + 8 <= width - 1; c += 8) gradientEight(above, row, below, c, edges, magnitudes, bins);
  // The last pixels: eight that end at the last interior one, some of them
  // again, with the same values.
  if (c < width - 1) gradientEight(above, row, below, width - 9, edges, magnitudes, bins);
  return true;
}

__attribute__((target("avx2"))) void sumSquaresAvx2(const float* blocks, std::size_t blockCount,
                                                    std::size_t length, float* sums) {
  // Sixteen blocks side by side, one lane each, in four chains of four
  // double lanes; each step adds the exact square and rounds back to float.
  constexpr std::size_t kLanes = 16;
  for (std::size_t first = 0; first < blockCount; first += kLanes) {
    const std::size_t count = std::min(kLanes, blockCount - first);
    // Lanes past the last block read it again; their sums are dropped.
    alignas(32) int32_t offsets[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) {
      offsets[k] = static_cast<int32_t>(std::min(k, count - 1) * length);
    }
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets + 8));
    const float* group = blocks + first * length;
    __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
    __m256d s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
    // Eight values of each block at a time, from plain loads turned into
    // lanes: gathers cost several times as much on some processors.
    const float* starts[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) starts[k] = group + offsets[k];
    std::size_t j = 0;
    for (; j + 8 <= length; j += 8) {
      __m256 a[8], b[8];
      for (int k = 0; k < 8; ++k) {
        a[k] = _mm256_loadu_ps(starts[k] + j);
        b[k] = _mm256_loadu_ps(starts[8 + k] + j);
      }
      transposeEight(a);
      transposeEight(b);
      for (int step = 0; step < 8; ++step) {
        s0 = addSquare(s0, _mm256_castps256_ps128(a[step]));
        s1 = addSquare(s1, _mm256_extractf128_ps(a[step], 1));
        s2 = addSquare(s2, _mm256_castps256_ps128(b[step]));
        s3 = addSquare(s3, _mm256_extractf128_ps(b[step], 1));
      }
    }
    for (; j < length; ++j) {
      const __m256 a = _mm256_i32gather_ps(group + j, low, 4);
      const __m256 b = _mm256_i32gather_ps(group + j, high, 4);
      s0 = addSquare(s0, _mm256_castps256_ps128(a));
      s1 = addSquare(s1, _mm256_extractf128_ps(a, 1));
      s2 = addSquare(s2, _mm256_castps256_ps128(b));
      s3 = addSquare(s3, _mm256_extractf128_ps(b, 1));
    }
    alignas(16) float lanes[kLanes];
    _mm_store_ps(lanes, _mm256_cvtpd_ps(s0));
    _mm_store_ps(lanes + 4, _mm256_cvtpd_ps(s1));
    _mm_store_ps(lanes + 8, _mm256_cvtpd_ps(s2));
    _mm_store_ps(lanes + 12, _mm256_cvtpd_ps(s3));
    std::copy(lanes, lanes + count, sums + first);
  }
}

__attribute__((target("avx2"))) void divideByNormsAvx2(float* blocks, std::size_t blockCount,
                                                       std::size_t length, const float* sums) {
  for (std::size_t b = 0; b < blockCount; ++b) {
    const double norm = std::sqrt(static_cast<double>(sums[b]) + 0.000001);
    const __m256d divisor = _mm256_set1_pd(norm);
    float* values = blocks + b * length;
    std::size_t j = 0;
    for (; j + 4 <= length; j += 4) {
      const __m256d value = _mm256_cvtps_pd(_mm_loadu_ps(values + j));
      _mm_storeu_ps(values + j, _mm256_cvtpd_ps(_mm256_div_pd(value, divisor)));
    }
    for (; j < length; ++j) values[j] = static_cast<float>(static_cast<double>(values[j]) / norm);
  }
}

__attribute__((target("avx2"))) void describeTiledCellsAvx2(const uint8_t* grey,
                                                            std::size_t rowStep, int width,
                                                            int height, int cellSize,
                                                            int cellsPerSide, int blockRows,
                                                            int blockColumns, float* blocks) {
  const int cellRows = blockRows + cellsPerSide - 1;
  const int cellColumns = blockColumns + cellsPerSide - 1;
  const int groups = (cellColumns + 7) / 8;
  const int phases = cellSize + 2;  // the cell's columns and one on each side
  const std::size_t phaseRow = static_cast<std::size_t>(phases) * 8;
  // The sums of bin b of cell row r lie side by side for all cell columns,
  // at (r * 9 + b) * rowLength; behind them room for the loads of the last
  // blocks' right-hand cells, kept at 0.
  const std::size_t rowLength =
      static_cast<std::size_t>(groups) * 8 + static_cast<std::size_t>(cellsPerSide + 7) / 8 * 8;
  thread_local std::vector<float> sums;
  sums.assign(static_cast<std::size_t>(cellRows) * kOrientationBins * rowLength, 0.0f);

  // Eight cells side by side, one lane each. First the grey values are
  // dealt out by column within the cell: phase q of lane k of group g is
  // column (8g + k) * cellSize + q, for q from -1 to cellSize, taken with
  // byte shuffles from a copy of the row with one byte in front and zeros
  // behind.
  const int chunks = (8 * cellSize + 2 + 15) / 16;
  alignas(16) uint8_t shuffles[10][5][16];
  for (int q = 0; q < phases; ++q) {
    for (int chunk = 0; chunk < chunks; ++chunk) {
      for (int k = 0; k < 16; ++k) {
        const int place = k * cellSize + q;  // in the copy, from the group's first column - 1
        shuffles[q][chunk][k] = k < 8 && place / 16 == chunk ? static_cast<uint8_t>(place % 16)
                                                             : uint8_t{0x80};
      }
    }
  }
  thread_local std::vector<uint8_t> padded;
  padded.assign(static_cast<std::size_t>(groups) * 8 * cellSize + 16 * chunks + 2, 0);
  thread_local std::vector<uint8_t> dealt;  // [group][row][phase][lane]
  dealt.resize(static_cast<std::size_t>(groups) * height * phaseRow);
  for (int r = 0; r < height; ++r) {
    std::copy(grey + r * rowStep, grey + r * rowStep + width, padded.begin() + 1);
    for (int group = 0; group < groups; ++group) {
      const uint8_t* base = padded.data() + static_cast<std::size_t>(group) * 8 * cellSize;
      __m128i bytes[5];
      for (int chunk = 0; chunk < chunks; ++chunk) {
        bytes[chunk] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * chunk));
      }
      uint8_t* out = &dealt[(static_cast<std::size_t>(group) * height + r) * phaseRow];
      for (int q = 0; q < phases; ++q) {
        __m128i lanes = _mm_setzero_si128();
        for (int chunk = 0; chunk < chunks; ++chunk) {
          const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles[q][chunk]));
          lanes = _mm_or_si128(lanes, _mm_shuffle_epi8(bytes[chunk], pick));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + q * 8), lanes);
      }
    }
  }

  // The border pixels take their inner neighbours' gradients: rows 0 and
  // height - 1 those of rows 1 and height - 2, column 0 that of column 1
  // (lane 0 of the first group, phase 0 from phase 1) and, when it lies in
  // a cell, column width - 1 that of column width - 2 (the same cell, one
  // phase to the left, since cells are at least 2 wide).
  const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const bool rightInCell = width - 1 < cellColumns * cellSize;
  const int rightCell = (width - 1) / cellSize;
  const int rightPhase = (width - 1) % cellSize;
  const __m256 firstLane = _mm256_castsi256_ps(_mm256_cmpeq_epi32(laneNumbers, _mm256_setzero_si256()));
  const __m256 rightLane =
      _mm256_castsi256_ps(_mm256_cmpeq_epi32(laneNumbers, _mm256_set1_epi32(rightCell % 8)));
  const float* edges = binEdgesAsFloats().data();

  // Per bin, a lane adds its pixel's magnitude where the pixel has that bin
  // and +0.0f elsewhere. The sums are non-negative: magnitudes are square
  // roots of sums of squares, never -0.0 (the root of +0.0 is +0.0) and
  // never not-a-number, and so are sums of them. For every such x,
  // x + 0.0f == x exactly, so each bin's chain of roundings is that of
  // adding only its own pixels. The pixels of a cell come row by row and
  // left to right.
  for (int group = 0; group < groups; ++group) {
    const uint8_t* groupRows = &dealt[static_cast<std::size_t>(group) * height * phaseRow];
    __m256 magnitude[8];
    __m256i pixelBin[8];
    int rowInLanes = -1;
    for (int cellRow = 0; cellRow < cellRows; ++cellRow) {
      __m256 bin[kOrientationBins];
      for (__m256& sum : bin) sum = _mm256_setzero_ps();
      for (int r = cellRow * cellSize; r < (cellRow + 1) * cellSize; ++r) {
        const int interior = std::min(std::max(r, 1), height - 2);
        if (interior != rowInLanes) {
          rowInLanes = interior;
          const uint8_t* above = groupRows + static_cast<std::size_t>(interior - 1) * phaseRow;
          const uint8_t* row = above + phaseRow;
          const uint8_t* below = row + phaseRow;
          for (int c = 0; c < cellSize; ++c) {
            const __m256i dx = _mm256_sub_epi32(_mm256_cvtepu8_epi32(eightBytes(row + (c + 2) * 8)),
                                                _mm256_cvtepu8_epi32(eightBytes(row + c * 8)));
            const __m256i dy =
                _mm256_sub_epi32(_mm256_cvtepu8_epi32(eightBytes(below + (c + 1) * 8)),
                                 _mm256_cvtepu8_epi32(eightBytes(above + (c + 1) * 8)));
            gradientOf(dx, dy, edges, magnitude[c], pixelBin[c]);
          }
          if (group == 0) {
            magnitude[0] = _mm256_blendv_ps(magnitude[0], magnitude[1], firstLane);
            pixelBin[0] = _mm256_castps_si256(_mm256_blendv_ps(
                _mm256_castsi256_ps(pixelBin[0]), _mm256_castsi256_ps(pixelBin[1]), firstLane));
          }
          if (rightInCell && group == rightCell / 8) {
            magnitude[rightPhase] =
                _mm256_blendv_ps(magnitude[rightPhase], magnitude[rightPhase - 1], rightLane);
            pixelBin[rightPhase] = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(pixelBin[rightPhase]),
                                 _mm256_castsi256_ps(pixelBin[rightPhase - 1]), rightLane));
          }
        }
        for (int c = 0; c < cellSize; ++c) {
          for (int b = 0; b < kOrientationBins; ++b) {
            const __m256 match =
                _mm256_castsi256_ps(_mm256_cmpeq_epi32(pixelBin[c], _mm256_set1_epi32(b)));
            bin[b] = _mm256_add_ps(bin[b], _mm256_and_ps(match, magnitude[c]));
          }
        }
      }
      for (int b = 0; b < kOrientationBins; ++b) {
        _mm256_storeu_ps(&sums[(static_cast<std::size_t>(cellRow) * kOrientationBins + b) *
                                   rowLength +
                               static_cast<std::size_t>(group) * 8],
                         bin[b]);
      }
    }
  }

  // The squares of eight neighbouring blocks of a block row side by side,
  // four such rows of blocks at once.
  const std::size_t blockLength =
      static_cast<std::size_t>(cellsPerSide) * cellsPerSide * kOrientationBins;
  const int blockGroups = (blockColumns + 7) / 8;
  const int tasks = blockRows * blockGroups;
  thread_local std::vector<float> squares;
  squares.resize(static_cast<std::size_t>(blockRows) * blockColumns);
  constexpr int kTasks = 4;
  for (int firstTask = 0; firstTask < tasks; firstTask += kTasks) {
    const float* start[kTasks];
    for (int t = 0; t < kTasks; ++t) {
      const int task = std::min(firstTask + t, tasks - 1);
      start[t] = &sums[static_cast<std::size_t>(task / blockGroups) * kOrientationBins * rowLength +
                       static_cast<std::size_t>(task % blockGroups) * 8];
    }
    __m256d low[kTasks], high[kTasks];
    for (int t = 0; t < kTasks; ++t) low[t] = high[t] = _mm256_setzero_pd();
    for (int dr = 0; dr < cellsPerSide; ++dr) {
      for (int dc = 0; dc < cellsPerSide; ++dc) {
        for (int b = 0; b < kOrientationBins; ++b) {
          const std::size_t offset =
              (static_cast<std::size_t>(dr) * kOrientationBins + b) * rowLength + dc;
          for (int t = 0; t < kTasks; ++t) {
            const __m256 values = _mm256_loadu_ps(start[t] + offset);
            low[t] = addSquare(low[t], _mm256_castps256_ps128(values));
            high[t] = addSquare(high[t], _mm256_extractf128_ps(values, 1));
          }
        }
      }
    }
    for (int t = 0; t < kTasks && firstTask + t < tasks; ++t) {
      const int task = firstTask + t;
      alignas(16) float lanes[8];
      _mm_store_ps(lanes, _mm256_cvtpd_ps(low[t]));
      _mm_store_ps(lanes + 4, _mm256_cvtpd_ps(high[t]));
      const int firstColumn = task % blockGroups * 8;
      const int count = std::min(8, blockColumns - firstColumn);
      std::copy(lanes, lanes + count,
                &squares[static_cast<std::size_t>(task / blockGroups) * blockColumns + firstColumn]);
    }
  }

  // Each block's cells, top-left to bottom-right, row of cells by row of
  // cells, then divided by the block's norm.
  float* next = blocks;
  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
      for (int dr = 0; dr < cellsPerSide; ++dr) {
        const float* cellRow =
            &sums[static_cast<std::size_t>(blockRow + dr) * kOrientationBins * rowLength];
        for (int dc = 0; dc < cellsPerSide; ++dc) {
          for (int b = 0; b < kOrientationBins; ++b) {
            *next++ = cellRow[static_cast<std::size_t>(b) * rowLength + blockColumn + dc];
          }
        }
      }
    }
  }
  divideByNormsAvx2(blocks, static_cast<std::size_t>(blockRows) * blockColumns, blockLength,
                    squares.data());
}

}  // namespace tl::orientation

#endif
