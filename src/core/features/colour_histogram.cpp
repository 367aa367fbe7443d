#include "tl/core/colour_histogram.h"

#include "tl/core/facts.h"

#include "cpu_dispatch.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tl {
namespace {

using BinTable = std::array<int, 256>;

// Counts every block's red, green and blue values into `counts`, laid out as
// the result: the red counts of every block, then the green, then the blue;
// blocks in reading order, each block's bins in ascending order. The blocks
// of one block row take their pixels in turn, so that a run of equal values
// in one block does not make each count wait on the one before; counting is
// exact in any order.
template <typename Count>
void countBlocks(const cv::Mat& colour, int blockSize, int blockRows, int blockColumns,
                 std::size_t bins, const BinTable& binOfValue, std::vector<Count>& counts) {
  const std::size_t channelLength =
      static_cast<std::size_t>(blockRows) * static_cast<std::size_t>(blockColumns) * bins;
  counts.assign(3 * channelLength, 0);
  Count* redCounts = counts.data();
  Count* greenCounts = redCounts + channelLength;
  Count* blueCounts = greenCounts + channelLength;
  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    const std::size_t rowStart = static_cast<std::size_t>(blockRow) * blockColumns * bins;
    for (int r = 0; r < blockSize; ++r) {
      const uint8_t* line = colour.ptr<uint8_t>(blockRow * blockSize + r);
      for (int c = 0; c < blockSize; ++c) {
        for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
          const uint8_t* pixel = line + static_cast<std::size_t>(3) * (blockColumn * blockSize + c);
          const std::size_t blockStart = rowStart + static_cast<std::size_t>(blockColumn) * bins;
          ++blueCounts[blockStart + binOfValue[pixel[0]]];
          ++greenCounts[blockStart + binOfValue[pixel[1]]];
          ++redCounts[blockStart + binOfValue[pixel[2]]];
        }
      }
    }
  }
}

// Every count divided by the largest, in float, as the library's counts are
// floats. Conversion to float keeps the order of counts, so the largest
// float is that of the largest count. The largest count is at least 1: each
// block puts blockSize^2 >= 1 counts into each channel.
template <typename Count>
void appendScaledByLargest(const std::vector<Count>& counts, FeatureVector& out) {
  Count largestCount = 0;
  for (const Count count : counts) largestCount = std::max(largestCount, count);
  const float largest = static_cast<float>(largestCount);
  const std::size_t start = out.size();
  out.resize(start + counts.size());
  float* result = out.data() + start;
  if (std::numeric_limits<Count>::max() <= 255) {
    // Few distinct counts: each quotient is divided once and looked up.
    std::array<float, 256> quotients;
    for (int count = 0; count <= static_cast<int>(largestCount); ++count) {
      quotients[static_cast<std::size_t>(count)] = static_cast<float>(count) / largest;
    }
    for (std::size_t i = 0; i < counts.size(); ++i) result[i] = quotients[counts[i]];
  } else {
    for (std::size_t i = 0; i < counts.size(); ++i) {
      result[i] = static_cast<float>(counts[i]) / largest;
    }
  }
}

// Counts of at most 31 fit 5-bit fields, twelve of them a 64-bit word:
// adding 1 << (5 * bin) to a block's word counts one value of that bin, so
// the values of a block are counted in registers, without a count in memory
// waiting on the one before.
constexpr int kFieldBits = 5;
constexpr uint64_t kFieldMask = (uint64_t{1} << kFieldBits) - 1;

bool fitsFields(int blockSize, std::size_t bins) {
  return static_cast<int64_t>(blockSize) * blockSize <= static_cast<int64_t>(kFieldMask) &&
         bins * kFieldBits <= 64;
}

// The field unit each byte value adds to its channel's word: 1 shifted to
// its bin's field.
std::array<uint64_t, 256> unitsOfValues(const BinTable& binOfValue) {
  std::array<uint64_t, 256> unitOfValue;
  for (std::size_t v = 0; v < unitOfValue.size(); ++v)
    unitOfValue[v] = uint64_t{1} << (kFieldBits * binOfValue[v]);
  return unitOfValue;
}

// The words of every block, one per channel: the red words of every block,
// then the green, then the blue, blocks in reading order.
struct ChannelWords {
  uint64_t* red;
  uint64_t* green;
  uint64_t* blue;
};
ChannelWords layOutChannelWords(int blockRows, int blockColumns, std::vector<uint64_t>& words) {
  const std::size_t blocks = static_cast<std::size_t>(blockRows) * blockColumns;
  words.resize(3 * blocks);
  return {words.data(), words.data() + blocks, words.data() + 2 * blocks};
}

// Each block's counts as fields of its channels' words.
void countBlocksInFields(const cv::Mat& colour, int blockSize, int blockRows, int blockColumns,
                         const BinTable& binOfValue, std::vector<uint64_t>& words) {
  const std::array<uint64_t, 256> unitOfValue = unitsOfValues(binOfValue);
  const auto [redWords, greenWords, blueWords] =
      layOutChannelWords(blockRows, blockColumns, words);
  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
      uint64_t blue = 0, green = 0, red = 0;
      for (int r = 0; r < blockSize; ++r) {
        const uint8_t* pixel = colour.ptr<uint8_t>(blockRow * blockSize + r) +
                               static_cast<std::size_t>(3) * blockColumn * blockSize;
        for (int c = 0; c < blockSize; ++c, pixel += 3) {
          blue += unitOfValue[pixel[0]];
          green += unitOfValue[pixel[1]];
          red += unitOfValue[pixel[2]];
        }
      }
      const std::size_t block = static_cast<std::size_t>(blockRow) * blockColumns + blockColumn;
      redWords[block] = red;
      greenWords[block] = green;
      blueWords[block] = blue;
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_COLOUR_COUNTS 1
// The same words, four pixels of a block row a step: their 12 bytes as
// three vectors of four 64-bit lanes, each lane the unit of its byte's bin
// (1 shifted by 5 bins, the bin floor(v * bins / 256) as binOfValue has
// it), added up lane by lane; the three channels' lanes are gathered into
// their words at the end of the block. The pixels left over are counted as
// the portable loop counts them. Whole counts: the same words in any order.
// The units of the four bytes at `p`.
__attribute__((target("avx2"))) inline __m256i unitsOfFour(__m256i binCount, const uint8_t* p) {
  int32_t four;
  std::memcpy(&four, p, sizeof four);
  const __m256i values = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
  const __m256i bin = _mm256_srli_epi64(_mm256_mul_epu32(values, binCount), 8);
  return _mm256_sllv_epi64(_mm256_set1_epi64x(1),
                           _mm256_mul_epu32(bin, _mm256_set1_epi64x(kFieldBits)));
}

__attribute__((target("avx2"))) void countBlocksInFieldsAvx2(
    const cv::Mat& colour, int blockSize, int blockRows, int blockColumns, std::size_t bins,
    const BinTable& binOfValue, std::vector<uint64_t>& words) {
  const std::array<uint64_t, 256> unitOfValue = unitsOfValues(binOfValue);
  const auto [redWords, greenWords, blueWords] =
      layOutChannelWords(blockRows, blockColumns, words);
  const __m256i binCount = _mm256_set1_epi64x(static_cast<long long>(bins));
  const int quads = blockSize / 4;
  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
      // Lanes: blue, green, red, blue; green, red, blue, green; red, blue,
      // green, red.
      __m256i first = _mm256_setzero_si256(), second = first, third = first;
      uint64_t blue = 0, green = 0, red = 0;
      for (int r = 0; r < blockSize; ++r) {
        const uint8_t* pixel = colour.ptr<uint8_t>(blockRow * blockSize + r) +
                               static_cast<std::size_t>(3) * blockColumn * blockSize;
        for (int q = 0; q < quads; ++q, pixel += 12) {
          first = _mm256_add_epi64(first, unitsOfFour(binCount, pixel));
          second = _mm256_add_epi64(second, unitsOfFour(binCount, pixel + 4));
          third = _mm256_add_epi64(third, unitsOfFour(binCount, pixel + 8));
        }
        for (int c = 4 * quads; c < blockSize; ++c, pixel += 3) {
          blue += unitOfValue[pixel[0]];
          green += unitOfValue[pixel[1]];
          red += unitOfValue[pixel[2]];
        }
      }
      alignas(32) uint64_t lanes[12];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), first);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), second);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 8), third);
      const std::size_t block = static_cast<std::size_t>(blockRow) * blockColumns + blockColumn;
      blueWords[block] = blue + lanes[0] + lanes[3] + lanes[6] + lanes[9];
      greenWords[block] = green + lanes[1] + lanes[4] + lanes[7] + lanes[10];
      redWords[block] = red + lanes[2] + lanes[5] + lanes[8] + lanes[11];
    }
  }
}
#endif

#if defined(TL_HAS_AVX2_COLOUR_COUNTS)
// The same for the descriptor's own blocks of five pixels a side, whose
// fifteen bytes a row are four vectors' worth: the three of the general
// loop and the last four bytes again (the red of pixel 3, counted already
// and left out, then pixel 4), whose lanes are those of the third.
__attribute__((target("avx2"))) void countFiveByFiveBlocksAvx2(const cv::Mat& colour,
                                                               int blockRows, int blockColumns,
                                                               std::size_t bins,
                                                               std::vector<uint64_t>& words) {
  constexpr int kSide = 5;
  const auto [redWords, greenWords, blueWords] =
      layOutChannelWords(blockRows, blockColumns, words);
  const __m256i binCount = _mm256_set1_epi64x(static_cast<long long>(bins));
  const __m256i allButFirst = _mm256_setr_epi64x(0, -1, -1, -1);
  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    const uint8_t* rows[kSide];
    for (int r = 0; r < kSide; ++r) rows[r] = colour.ptr<uint8_t>(blockRow * kSide + r);
    for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
      const std::size_t start = static_cast<std::size_t>(3) * blockColumn * kSide;
      __m256i first = _mm256_setzero_si256(), second = first, third = first;
      for (int r = 0; r < kSide; ++r) {
        const uint8_t* pixel = rows[r] + start;
        first = _mm256_add_epi64(first, unitsOfFour(binCount, pixel));
        second = _mm256_add_epi64(second, unitsOfFour(binCount, pixel + 4));
        third = _mm256_add_epi64(third, unitsOfFour(binCount, pixel + 8));
        third = _mm256_add_epi64(third,
                                 _mm256_and_si256(allButFirst, unitsOfFour(binCount, pixel + 11)));
      }
      alignas(32) uint64_t lanes[12];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), first);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), second);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 8), third);
      const std::size_t block = static_cast<std::size_t>(blockRow) * blockColumns + blockColumn;
      blueWords[block] = lanes[0] + lanes[3] + lanes[6] + lanes[9];
      greenWords[block] = lanes[1] + lanes[4] + lanes[7] + lanes[10];
      redWords[block] = lanes[2] + lanes[5] + lanes[8] + lanes[11];
    }
  }
}
#endif

void countFields(const cv::Mat& colour, int blockSize, int blockRows, int blockColumns,
                 std::size_t bins, const BinTable& binOfValue, std::vector<uint64_t>& words) {
#if defined(TL_HAS_AVX2_COLOUR_COUNTS)
  if (cpu::useAvx2() && blockSize == 5) {
    countFiveByFiveBlocksAvx2(colour, blockRows, blockColumns, bins, words);
    return;
  }
  if (cpu::useAvx2() && blockSize >= 4) {
    countBlocksInFieldsAvx2(colour, blockSize, blockRows, blockColumns, bins, binOfValue, words);
    return;
  }
#endif
  countBlocksInFields(colour, blockSize, blockRows, blockColumns, binOfValue, words);
}

// Each word's `bins` counts, lowest field first, one byte each.
inline __attribute__((always_inline)) void takeFieldsOut(const std::vector<uint64_t>& words,
                                                     std::size_t bins, uint8_t* counts) {
  for (const uint64_t word : words) {
    for (std::size_t bin = 0; bin < bins; ++bin)
      *counts++ = static_cast<uint8_t>((word >> (kFieldBits * bin)) & kFieldMask);
  }
}
// The same for the descriptor's own bin count, whose shifts are constants.
template <std::size_t Bins>
inline __attribute__((always_inline)) void takeFieldsOut(const std::vector<uint64_t>& words,
                                                     uint8_t* counts) {
  for (const uint64_t word : words) {
    for (std::size_t bin = 0; bin < Bins; ++bin)
      *counts++ = static_cast<uint8_t>((word >> (kFieldBits * bin)) & kFieldMask);
  }
}

// Appends the fields' counts divided by the largest of them, as
// appendScaledByLargest does with counts one by one. The counts are taken
// out of their fields into bytes first, so that finding the largest and dividing run over a
// plain array, several at a time; a float quotient is correctly rounded
// however many are divided at once, so these are the bits of one by one.
inline __attribute__((always_inline)) void scaleFieldsByLargest(
    const std::vector<uint64_t>& words, std::size_t bins, FeatureVector& out) {
  const std::size_t length = words.size() * bins;
  thread_local std::vector<uint8_t> counts;
  counts.resize(length);
  if (bins == kColourBinCount) {
    takeFieldsOut<static_cast<std::size_t>(kColourBinCount)>(words, counts.data());
  } else {
    takeFieldsOut(words, bins, counts.data());
  }
  uint8_t largestCount = 0;
  for (std::size_t i = 0; i < length; ++i) largestCount = std::max(largestCount, counts[i]);
  const float largest = static_cast<float>(largestCount);
  const std::size_t start = out.size();
  out.resize(start + length);
  float* result = out.data() + start;
  for (std::size_t i = 0; i < length; ++i) result[i] = static_cast<float>(counts[i]) / largest;
}

void appendFieldsScaledByLargestPortable(const std::vector<uint64_t>& words, std::size_t bins,
                                         FeatureVector& out) {
  scaleFieldsByLargest(words, bins, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_COLOUR 1
// The same compiled for AVX2 processors: the same steps, with twice the
// values in each of the compiler's vector steps.
__attribute__((target("avx2"))) void appendFieldsScaledByLargestAvx2(
    const std::vector<uint64_t>& words, std::size_t bins, FeatureVector& out) {
  scaleFieldsByLargest(words, bins, out);
}
#endif

void appendFieldsScaledByLargest(const std::vector<uint64_t>& words, std::size_t bins,
                                 FeatureVector& out) {
#if defined(TL_HAS_AVX2_COLOUR)
  if (cpu::useAvx2()) {
    appendFieldsScaledByLargestAvx2(words, bins, out);
    return;
  }
#endif
  appendFieldsScaledByLargestPortable(words, bins, out);
}

template <typename Count>
void describeBlocks(const cv::Mat& colour, int blockSize, int blockRows, int blockColumns,
                    std::size_t bins, const BinTable& binOfValue, FeatureVector& out) {
  thread_local std::vector<Count> counts;
  countBlocks(colour, blockSize, blockRows, blockColumns, bins, binOfValue, counts);
  appendScaledByLargest(counts, out);
}

}  // namespace

void computeColourHistogram(const cv::Mat& colour, int blockSize, int binCount,
                            FeatureVector& out) {
  if (colour.dims != 2 || colour.type() != CV_8UC3 || blockSize <= 0 || binCount <= 0) return;
  // Only whole blocks are described: a last partial row or column is left out.
  const int blockRows = colour.rows / blockSize;
  const int blockColumns = colour.cols / blockSize;
  if (blockRows == 0 || blockColumns == 0) return;

  // Uniform bins over [0, 256): the histogram's bin of byte v is
  // floor(v * binCount / 256), which integer division gives exactly.
  BinTable binOfValue;
  for (int v = 0; v < 256; ++v) {
    binOfValue[static_cast<std::size_t>(v)] =
        static_cast<int>(static_cast<int64_t>(v) * binCount / 256);
  }

  // Whole counts, as the library's histogram keeps them: small blocks in
  // bit fields, blocks of at most 255 pixels in bytes.
  const std::size_t bins = static_cast<std::size_t>(binCount);
  if (fitsFields(blockSize, bins)) {
    thread_local std::vector<uint64_t> words;
    countFields(colour, blockSize, blockRows, blockColumns, bins, binOfValue, words);
    appendFieldsScaledByLargest(words, bins, out);
  } else if (static_cast<int64_t>(blockSize) * blockSize <= 255) {
    describeBlocks<uint8_t>(colour, blockSize, blockRows, blockColumns, bins, binOfValue, out);
  } else {
    describeBlocks<int64_t>(colour, blockSize, blockRows, blockColumns, bins, binOfValue, out);
  }
}

}  // namespace tl
