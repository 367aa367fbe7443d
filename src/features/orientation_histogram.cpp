#include "tl/orientation_histogram.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tl {
namespace {

constexpr int kOrientationBins = 9;

// Working memory of one thread, kept from call to call: the descriptor runs
// several times per candidate and would otherwise allocate its maps each time.
struct Workspace {
  std::vector<float> magnitudes;   // W x H, index r * W + c
  std::vector<uint8_t> bins;       // W x H, same layout
  std::vector<int> cellRowIds;     // per pixel row: which distinct cell row starts there, or -1
  std::vector<int> cellColumnIds;  // per pixel column: likewise for cell columns
  std::vector<float> cellHistograms;  // 9 sums per distinct cell
  std::vector<const float*> blockCells;  // the cells of the current block, in order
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

// Fills the interior of both maps; the border stays as it was.
void computeGradientMaps(const cv::Mat& grey, float* magnitudes, uint8_t* bins) {
  const int width = grey.cols;
  for (int r = 1; r < grey.rows - 1; ++r) {
    const uint8_t* above = grey.ptr<uint8_t>(r - 1);
    const uint8_t* row = grey.ptr<uint8_t>(r);
    const uint8_t* below = grey.ptr<uint8_t>(r + 1);
    const std::size_t rowStart = static_cast<std::size_t>(r) * width;
    for (int c = 1; c < width - 1; ++c) {
      const int dx = static_cast<int>(row[c + 1]) - static_cast<int>(row[c - 1]);
      const int dy = static_cast<int>(below[c]) - static_cast<int>(above[c]);
      magnitudes[rowStart + c] = gradientMagnitude(dx, dy);
      bins[rowStart + c] = static_cast<uint8_t>(orientationBin(dx, dy));
    }
  }
}

// The outermost rows copy their inner neighbours, then the outermost columns
// do, so each corner ends up with its diagonal neighbour's value.
template <typename Value>
void replicateBorder(Value* map, int width, int height) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  for (std::size_t c = 0; c < w; ++c) {
    map[c] = map[w + c];
    map[(h - 1) * w + c] = map[(h - 2) * w + c];
  }
  for (std::size_t r = 0; r < h; ++r) {
    map[r * w] = map[r * w + 1];
    map[r * w + w - 1] = map[r * w + w - 2];
  }
}

// Marks, along one axis of `extent` pixels, where the cells of the blocks
// start, and numbers those starts in increasing order. Returns their count.
int numberCellStarts(int extent, int blockCount, int blockStride, int cellSize,
                     int cellsPerBlock, std::vector<int>& ids) {
  ids.assign(static_cast<std::size_t>(extent), -1);
  for (int block = 0; block < blockCount; ++block) {
    for (int cell = 0; cell < cellsPerBlock; ++cell) {
      ids[static_cast<std::size_t>(block * blockStride + cell * cellSize)] = 0;
    }
  }
  int count = 0;
  for (int& id : ids) {
    if (id == 0) id = count++;
  }
  return count;
}

// Sums the magnitudes of one cell into its bins, row by row and left to right,
// rounding to single precision after every addition.
void accumulateCell(const float* magnitudes, const uint8_t* bins, int width, int top, int left,
                    int cellSize, float* histogram) {
  for (int bin = 0; bin < kOrientationBins; ++bin) histogram[bin] = 0.0f;
  for (int r = top; r < top + cellSize; ++r) {
    const std::size_t rowStart = static_cast<std::size_t>(r) * width;
    for (int c = left; c < left + cellSize; ++c) {
      float& entry = histogram[bins[rowStart + c]];
      entry = entry + magnitudes[rowStart + c];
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
  if (-0.1763 < t && t < 0.1763) return 4;
  if (0.1763 < t && t < 0.5774) return 5;
  if (0.5774 < t && t < 1.1918) return 6;
  if (1.1918 < t && t < 2.7475) return 7;
  if (t > 2.7475) return 8;
  if (-0.5774 < t && t < -0.1763) return 3;
  if (-1.1918 < t && t < -0.5774) return 2;
  if (-2.7475 < t && t < -1.1918) return 1;
  return 0;  // below -2.7475, minus infinity, not-a-number
}

void computeOrientationHistogram(const cv::Mat& grey, int cellSize, int blockSize,
                                 int blockStride, FeatureVector& out) {
  if (grey.dims != 2 || grey.type() != CV_8UC1) return;
  const int width = grey.cols;
  const int height = grey.rows;
  if (width < 2 || height < 2) return;
  if (cellSize <= 0 || blockSize <= 0 || blockStride <= 0 || blockSize % cellSize != 0) return;
  if (width < blockSize || height < blockSize) return;

  thread_local Workspace workspace;
  const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  workspace.magnitudes.assign(pixelCount, 0.0f);
  workspace.bins.assign(pixelCount, 0);
  float* magnitudes = workspace.magnitudes.data();
  uint8_t* bins = workspace.bins.data();

  computeGradientMaps(grey, magnitudes, bins);
  replicateBorder(magnitudes, width, height);
  replicateBorder(bins, width, height);

  const int blockRows = (height - blockSize) / blockStride + 1;
  const int blockColumns = (width - blockSize) / blockStride + 1;
  const int cellsPerSide = blockSize / cellSize;

  // Neighbouring blocks share cells. A cell's sums depend only on its place,
  // so each distinct cell is summed once and read by every block holding it.
  const int cellRows = numberCellStarts(height, blockRows, blockStride, cellSize, cellsPerSide,
                                        workspace.cellRowIds);
  const int cellColumns = numberCellStarts(width, blockColumns, blockStride, cellSize,
                                           cellsPerSide, workspace.cellColumnIds);
  workspace.cellHistograms.resize(static_cast<std::size_t>(cellRows) * cellColumns *
                                  kOrientationBins);
  for (int top = 0; top < height; ++top) {
    const int cellRow = workspace.cellRowIds[static_cast<std::size_t>(top)];
    if (cellRow < 0) continue;
    for (int left = 0; left < width; ++left) {
      const int cellColumn = workspace.cellColumnIds[static_cast<std::size_t>(left)];
      if (cellColumn < 0) continue;
      float* histogram =
          &workspace.cellHistograms[(static_cast<std::size_t>(cellRow) * cellColumns + cellColumn) *
                                    kOrientationBins];
      accumulateCell(magnitudes, bins, width, top, left, cellSize, histogram);
    }
  }

  const std::size_t blockLength =
      static_cast<std::size_t>(cellsPerSide) * cellsPerSide * kOrientationBins;
  std::size_t written = out.size();
  out.resize(written + static_cast<std::size_t>(blockRows) * blockColumns * blockLength);

  std::vector<const float*>& blockCells = workspace.blockCells;
  for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
    const int y = blockRow * blockStride;
    for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
      const int x = blockColumn * blockStride;
      // The block's cells top-left to bottom-right, row of cells by row of cells.
      blockCells.clear();
      for (int cellTop = y; cellTop < y + blockSize; cellTop += cellSize) {
        const std::size_t cellRow =
            static_cast<std::size_t>(workspace.cellRowIds[static_cast<std::size_t>(cellTop)]);
        for (int cellLeft = x; cellLeft < x + blockSize; cellLeft += cellSize) {
          const std::size_t cellColumn = static_cast<std::size_t>(
              workspace.cellColumnIds[static_cast<std::size_t>(cellLeft)]);
          blockCells.push_back(
              &workspace.cellHistograms[(cellRow * cellColumns + cellColumn) * kOrientationBins]);
        }
      }

      // L2 norm of the block: the float sum takes each exact double square and
      // is rounded back to float; the root and the quotients are in double.
      float sumOfSquares = 0.0f;
      for (const float* cell : blockCells) {
        for (int bin = 0; bin < kOrientationBins; ++bin) {
          const double value = static_cast<double>(cell[bin]);
          sumOfSquares = static_cast<float>(static_cast<double>(sumOfSquares) + value * value);
        }
      }
      const double norm = std::sqrt(static_cast<double>(sumOfSquares) + 0.000001);
      for (const float* cell : blockCells) {
        for (int bin = 0; bin < kOrientationBins; ++bin) {
          out[written++] = static_cast<float>(static_cast<double>(cell[bin]) / norm);
        }
      }
    }
  }
}

}  // namespace tl
