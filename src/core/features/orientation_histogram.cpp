#include "tl/core/orientation_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "features/gradient_table.h"
#include "features/orientation_histogram_paths.h"

namespace tl {
namespace {

using cpu::InstructionSet;

// Central differences of 8-bit pixels lie in -255..255.
constexpr int kLargestDifference = 255;
constexpr std::ptrdiff_t kDifferenceRange = 2 * kLargestDifference + 1;

// Magnitude and bin of every pair (dx, dy), filled once by gradientMagnitude
// and orientationBin themselves, so a look-up gives exactly their bits. The
// entry of (dx, dy) sits dy * kDifferenceRange + dx places from the centre.
class GradientTable {
 public:
  GradientTable()
      : magnitudes_(static_cast<std::size_t>(kDifferenceRange * kDifferenceRange)),
        bins_(magnitudes_.size()) {
    std::size_t index = 0;
    for (int dy = -kLargestDifference; dy <= kLargestDifference; ++dy) {
      for (int dx = -kLargestDifference; dx <= kLargestDifference; ++dx, ++index) {
        magnitudes_[index] = gradientMagnitude(dx, dy);
        bins_[index] = static_cast<uint8_t>(orientationBin(dx, dy));
      }
    }
  }

  static std::ptrdiff_t offset(int dx, int dy) { return dy * kDifferenceRange + dx; }
  const float* centreMagnitude() const { return magnitudes_.data() + kCentre; }
  const uint8_t* centreBin() const { return bins_.data() + kCentre; }

 private:
  static constexpr std::ptrdiff_t kCentre =
      kLargestDifference * kDifferenceRange + kLargestDifference;
  std::vector<float> magnitudes_;
  std::vector<uint8_t> bins_;
};

// Built on first use; the initialisation of a local static is thread-safe.
const GradientTable& gradientTable() {
  static const GradientTable table;
  return table;
}

// Working memory of one thread, kept from call to call: the descriptor runs
// several times per candidate and would otherwise allocate its maps each time.
struct Workspace {
  std::vector<float> magnitudes;      // W x H, index r * W + c
  std::vector<uint8_t> bins;          // W x H, same layout
  std::vector<int> cellRowIds;        // per pixel row: which distinct cell row starts there, or -1
  std::vector<int> cellColumnIds;     // per pixel column: likewise for cell columns
  std::vector<int> cellTops;          // pixel row of each distinct cell row
  std::vector<int> cellLefts;         // pixel column of each distinct cell column
  std::vector<float> cellHistograms;  // 9 sums per distinct cell
};

// dy / dx rounded to single precision; a zero dx gives the infinities and the
// not-a-number that IEEE division would, without dividing by zero.
float gradientTangent(int dx, int dy) {
  if (dx == 0) {
    if (dy > 0) return std::numeric_limits<float>::infinity();
    if (dy < 0) return -std::numeric_limits<float>::infinity();
    return std::numeric_limits<float>::quiet_NaN();
  }
  return static_cast<float>(dy) / static_cast<float>(dx);
}

// Fills the interior of both maps from the gradient table, or computes the
// same values eight at a time; the border stays as it was.
void computeGradientMaps(const cv::Mat& grey, InstructionSet instructions, float* magnitudes,
                         uint8_t* bins) {
  const int width = grey.cols;
  for (int r = 1; r < grey.rows - 1; ++r) {
    const uint8_t* above = grey.ptr<uint8_t>(r - 1);
    const uint8_t* row = grey.ptr<uint8_t>(r);
    const uint8_t* below = grey.ptr<uint8_t>(r + 1);
    float* magnitudeRow = magnitudes + static_cast<std::size_t>(r) * width;
    uint8_t* binRow = bins + static_cast<std::size_t>(r) * width;
#if defined(TL_HAS_AVX2_ORIENTATION)
    if (instructions == InstructionSet::Avx2 &&
        orientation::gradientRowAvx2(above, row, below, width, magnitudeRow, binRow)) {
      continue;
    }
#endif
    // The table is built on first use, so a run on the vector path never
    // builds it.
    const GradientTable& table = gradientTable();
    const float* magnitudeOf = table.centreMagnitude();
    const uint8_t* binOf = table.centreBin();
    for (int c = 1; c < width - 1; ++c) {
      const int dx = static_cast<int>(row[c + 1]) - static_cast<int>(row[c - 1]);
      const int dy = static_cast<int>(below[c]) - static_cast<int>(above[c]);
      const std::ptrdiff_t entry = GradientTable::offset(dx, dy);
      magnitudeRow[c] = magnitudeOf[entry];
      binRow[c] = binOf[entry];
    }
  }
}

// The outermost rows copy their inner neighbours, then the outermost columns
// do, so each corner ends up with its diagonal neighbour's value.
template <typename Value>
void replicateBorder(Value* map, int width, int height) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  std::copy(map + w, map + 2 * w, map);
  std::copy(map + (h - 2) * w, map + (h - 1) * w, map + (h - 1) * w);
  for (std::size_t r = 0; r < h; ++r) {
    map[r * w] = map[r * w + 1];
    map[r * w + w - 1] = map[r * w + w - 2];
  }
}

// Marks, along one axis of `extent` pixels, where the cells of the blocks
// start, and numbers those starts in increasing order. `starts` gets their
// positions. Returns their count.
int numberCellStarts(int extent, int blockCount, int blockStride, int cellSize, int cellsPerBlock,
                     std::vector<int>& ids, std::vector<int>& starts) {
  ids.assign(static_cast<std::size_t>(extent), -1);
  for (int block = 0; block < blockCount; ++block) {
    for (int cell = 0; cell < cellsPerBlock; ++cell) {
      ids[static_cast<std::size_t>(block * blockStride + cell * cellSize)] = 0;
    }
  }
  starts.clear();
  for (int position = 0; position < extent; ++position) {
    int& id = ids[static_cast<std::size_t>(position)];
    if (id < 0) continue;
    id = static_cast<int>(starts.size());
    starts.push_back(position);
  }
  return static_cast<int>(starts.size());
}

// Sums the magnitudes of the cells whose tops are at pixel row `top` and
// whose left edges are `lefts` into their bins, 9 per cell side by side.
// Within each cell the pixels are added row by row and left to right, each
// sum rounded to single precision after every addition. The cells take
// their pixels in turn, so that additions to one cell's bins do not queue
// behind each other.
void accumulateCellRow(const float* magnitudes, const uint8_t* bins, int width, int top,
                       const std::vector<int>& lefts, int cellSize, float* histograms) {
  const std::size_t cellCount = lefts.size();
  std::fill(histograms, histograms + cellCount * kOrientationBins, 0.0f);
  for (int r = top; r < top + cellSize; ++r) {
    const float* magnitudeRow = magnitudes + static_cast<std::size_t>(r) * width;
    const uint8_t* binRow = bins + static_cast<std::size_t>(r) * width;
    for (int c = 0; c < cellSize; ++c) {
      for (std::size_t cell = 0; cell < cellCount; ++cell) {
        const int column = lefts[cell] + c;
        float& entry = histograms[cell * kOrientationBins + binRow[column]];
        entry = entry + magnitudeRow[column];
      }
    }
  }
}

// Sums of squares of `blockCount` block vectors of `length` values each,
// stored one after another. Each sum is a chain of float roundings in the
// value order; the chains of `Lanes` blocks are advanced side by side so that
// they overlap instead of each waiting on its own previous step.
template <int Lanes>
void sumSquaresSideBySide(const float* blocks, std::size_t length, float* sums) {
  float lanes[Lanes] = {};
  for (std::size_t j = 0; j < length; ++j) {
    for (int b = 0; b < Lanes; ++b) {
      const double value = static_cast<double>(blocks[static_cast<std::size_t>(b) * length + j]);
      lanes[b] = static_cast<float>(static_cast<double>(lanes[b]) + value * value);
    }
  }
  std::copy(lanes, lanes + Lanes, sums);
}

// L2 norm of each block: the float sum takes each exact double square and is
// rounded back to float; the root and the quotients are in double.
void normaliseBlocks(float* blocks, std::size_t blockCount, std::size_t length,
                     InstructionSet instructions) {
#if defined(TL_HAS_AVX2_ORIENTATION)
  if (instructions == InstructionSet::Avx2 && length < (std::size_t{1} << 26)) {
    thread_local std::vector<float> sums;
    sums.resize(blockCount);
    orientation::sumSquaresAvx2(blocks, blockCount, length, sums.data());
    orientation::divideByNormsAvx2(blocks, blockCount, length, sums.data());
    return;
  }
#endif
  constexpr std::size_t kLanes = 8;
  float sums[kLanes];
  for (std::size_t first = 0; first < blockCount; first += kLanes) {
    const std::size_t count = std::min(kLanes, blockCount - first);
    float* group = blocks + first * length;
    if (count == kLanes) {
      sumSquaresSideBySide<kLanes>(group, length, sums);
    } else {
      for (std::size_t b = 0; b < count; ++b)
        sumSquaresSideBySide<1>(group + b * length, length, sums + b);
    }
    for (std::size_t b = 0; b < count; ++b) {
      const double norm = std::sqrt(static_cast<double>(sums[b]) + 0.000001);
      float* values = group + b * length;
      for (std::size_t j = 0; j < length; ++j) {
        values[j] = static_cast<float>(static_cast<double>(values[j]) / norm);
      }
    }
  }
}

}  // namespace

float gradientMagnitude(int dx, int dy) {
  // One float per step: every intermediate is rounded to single precision.
  const float x = static_cast<float>(dx) / 255.0f;
  const float y = static_cast<float>(dy) / 255.0f;
  const float xSquared = x * x;
  const float ySquared = y * y;
  const float sum = xSquared + ySquared;
  const float root = std::sqrt(sum);
  return root * 255.0f;
}

int orientationBin(int dx, int dy) {
  // None of the constants is a float, so the widened tangent never equals one.
  const double t = static_cast<double>(gradientTangent(dx, dy));
  const double* edge = orientation::kBinEdgeTangents;  // -2.7475 ... 2.7475
  if (edge[3] < t && t < edge[4]) return 4;
  if (edge[4] < t && t < edge[5]) return 5;
  if (edge[5] < t && t < edge[6]) return 6;
  if (edge[6] < t && t < edge[7]) return 7;
  if (t > edge[7]) return 8;
  if (edge[2] < t && t < edge[3]) return 3;
  if (edge[1] < t && t < edge[2]) return 2;
  if (edge[0] < t && t < edge[1]) return 1;
  return 0;  // below -2.7475, minus infinity, not-a-number
}

float tabulatedGradientMagnitude(int dx, int dy) {
  return gradientTable().centreMagnitude()[GradientTable::offset(dx, dy)];
}

int tabulatedOrientationBin(int dx, int dy) {
  return gradientTable().centreBin()[GradientTable::offset(dx, dy)];
}

namespace orientation {

void computeOrientationHistogramWith(InstructionSet instructions, const cv::Mat& grey, int cellSize,
                                     int blockSize, int blockStride, FeatureVector& out) {
  if (cpu::supportedInstructionSet() != InstructionSet::Avx2)
    instructions = InstructionSet::Portable;
  if (grey.dims != 2 || grey.type() != CV_8UC1) return;
  const int width = grey.cols;
  const int height = grey.rows;
  if (width < 2 || height < 2) return;
  if (cellSize <= 0 || blockSize <= 0 || blockStride <= 0 || blockSize % cellSize != 0) return;
  if (width < blockSize || height < blockSize) return;

  const int blockRows = (height - blockSize) / blockStride + 1;
  const int blockColumns = (width - blockSize) / blockStride + 1;
  const int cellsPerSide = blockSize / cellSize;
  const std::size_t first = out.size();
  const std::size_t blockLength =
      static_cast<std::size_t>(cellsPerSide) * cellsPerSide * kOrientationBins;
  const std::size_t blockCount = static_cast<std::size_t>(blockRows) * blockColumns;

#if defined(TL_HAS_AVX2_ORIENTATION)
  // Cells a stride apart tile the patch; eight of them fill a vector.
  const int tiledCellColumns = blockColumns + cellsPerSide - 1;
  if (instructions == InstructionSet::Avx2 && blockStride == cellSize && cellSize >= 2 &&
      cellSize <= 8 && width > 2 && height > 2 && tiledCellColumns % 8 == 0) {
    out.resize(first + blockCount * blockLength);
    orientation::describeTiledCellsAvx2(grey.ptr<uint8_t>(0), grey.step[0], width, height,
                                        cellSize, cellsPerSide, blockRows, blockColumns,
                                        out.data() + first);
    return;
  }
#endif

  thread_local Workspace workspace;
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // With an interior, the gradients and then the border copies write every
  // pixel; without one, every pixel keeps the initial 0.
  if (width > 2 && height > 2) {
    workspace.magnitudes.resize(pixelCount);
    workspace.bins.resize(pixelCount);
  } else {
    workspace.magnitudes.assign(pixelCount, 0.0f);
    workspace.bins.assign(pixelCount, 0);
  }
  float* magnitudes = workspace.magnitudes.data();
  uint8_t* bins = workspace.bins.data();

  computeGradientMaps(grey, instructions, magnitudes, bins);
  replicateBorder(magnitudes, width, height);
  replicateBorder(bins, width, height);

  // Neighbouring blocks share cells. A cell's sums depend only on its place,
  // so each distinct cell is summed once and read by every block holding it.
  const int cellRows = numberCellStarts(height, blockRows, blockStride, cellSize, cellsPerSide,
                                        workspace.cellRowIds, workspace.cellTops);
  const int cellColumns = numberCellStarts(width, blockColumns, blockStride, cellSize, cellsPerSide,
                                           workspace.cellColumnIds, workspace.cellLefts);
  const std::size_t cellRowLength = static_cast<std::size_t>(cellColumns) * kOrientationBins;
  workspace.cellHistograms.resize(static_cast<std::size_t>(cellRows) * cellRowLength);
  for (int cellRow = 0; cellRow < cellRows; ++cellRow) {
    accumulateCellRow(magnitudes, bins, width,
                      workspace.cellTops[static_cast<std::size_t>(cellRow)], workspace.cellLefts,
                      cellSize,
                      &workspace.cellHistograms[static_cast<std::size_t>(cellRow) * cellRowLength]);
  }

  // Each block's cells, top-left to bottom-right, row of cells by row of
  // cells, go straight into their place in `out` and are normalised there.
  out.resize(first + blockCount * blockLength);
  float* next = out.data() + first;
  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    const int y = blockRow * blockStride;
    for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
      const int x = blockColumn * blockStride;
      for (int cellTop = y; cellTop < y + blockSize; cellTop += cellSize) {
        const std::size_t cellRow =
            static_cast<std::size_t>(workspace.cellRowIds[static_cast<std::size_t>(cellTop)]);
        for (int cellLeft = x; cellLeft < x + blockSize; cellLeft += cellSize) {
          const std::size_t cellColumn =
              static_cast<std::size_t>(workspace.cellColumnIds[static_cast<std::size_t>(cellLeft)]);
          const float* cell =
              &workspace.cellHistograms[(cellRow * cellColumns + cellColumn) * kOrientationBins];
          std::memcpy(next, cell, sizeof(float) * kOrientationBins);
          next += kOrientationBins;
        }
      }
    }
  }
  normaliseBlocks(out.data() + first, blockCount, blockLength, instructions);
}

}  // namespace orientation

void computeOrientationHistogram(const cv::Mat& grey, int cellSize, int blockSize, int blockStride,
                                 FeatureVector& out) {
  orientation::computeOrientationHistogramWith(cpu::activeInstructionSet(), grey, cellSize,
                                               blockSize, blockStride, out);
}

}  // namespace tl
