#include "tl/colour_histogram.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tl {

FeatureVector computeColourHistogram(const cv::Mat& colour, int blockSize, int binCount) {
  FeatureVector result;
  if (colour.dims != 2 || colour.type() != CV_8UC3 || blockSize <= 0 || binCount <= 0) {
    return result;
  }
  // Only whole blocks are described: a last partial row or column is left out.
  const int blockRows = colour.rows / blockSize;
  const int blockColumns = colour.cols / blockSize;
  if (blockRows == 0 || blockColumns == 0) return result;

  // Uniform bins over [0, 256): the histogram's bin of byte v is
  // floor(v * binCount / 256), which integer division gives exactly.
  std::array<int, 256> binOfValue;
  for (int v = 0; v < 256; ++v) {
    binOfValue[static_cast<std::size_t>(v)] =
        static_cast<int>(static_cast<int64_t>(v) * binCount / 256);
  }

  const std::size_t bins = static_cast<std::size_t>(binCount);
  const std::size_t channelLength =
      static_cast<std::size_t>(blockRows) * static_cast<std::size_t>(blockColumns) * bins;
  result.assign(3 * channelLength, 0.0f);

  // Whole counts per block, as the library's histogram keeps them, turned
  // into floats once the block is done.
  std::vector<int64_t> counts(3 * bins);
  int64_t* redCounts = counts.data();
  int64_t* greenCounts = redCounts + bins;
  int64_t* blueCounts = greenCounts + bins;

  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
      std::fill(counts.begin(), counts.end(), 0);
      for (int r = 0; r < blockSize; ++r) {
        const uint8_t* pixel = colour.ptr<uint8_t>(blockRow * blockSize + r) +
                               static_cast<std::size_t>(3) * blockColumn * blockSize;
        for (int c = 0; c < blockSize; ++c, pixel += 3) {
          ++blueCounts[binOfValue[pixel[0]]];
          ++greenCounts[binOfValue[pixel[1]]];
          ++redCounts[binOfValue[pixel[2]]];
        }
      }
      // Red sequence first, then green, then blue; blocks in reading order.
      const std::size_t blockStart =
          (static_cast<std::size_t>(blockRow) * blockColumns + blockColumn) * bins;
      for (std::size_t k = 0; k < bins; ++k) {
        result[blockStart + k] = static_cast<float>(redCounts[k]);
        result[channelLength + blockStart + k] = static_cast<float>(greenCounts[k]);
        result[2 * channelLength + blockStart + k] = static_cast<float>(blueCounts[k]);
      }
    }
  }

  // Every block puts blockSize^2 >= 1 counts into each channel, so the
  // largest count of the whole result is at least 1.
  const float largest = *std::max_element(result.begin(), result.end());
  for (float& value : result) value = value / largest;
  return result;
}

}  // namespace tl
