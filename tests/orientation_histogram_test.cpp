#include "tl/core/orientation_histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "feature_compare.h"
#include "features/gradient_table.h"
#include "features/orientation_histogram_paths.h"

namespace tl {
namespace {

using testing::sameBits;

constexpr int kCell = 5;
constexpr int kBlock = 10;
constexpr int kStride = 5;
constexpr int kBlockLength = 36;

FeatureVector describe(const cv::Mat& grey, int cellSize = kCell, int blockSize = kBlock,
                       int blockStride = kStride) {
  FeatureVector out;
  computeOrientationHistogram(grey, cellSize, blockSize, blockStride, out);
  return out;
}

cv::Mat randomPatch(int rows, int cols, int seed) {
  cv::Mat patch(rows, cols, CV_8UC1);
  cv::RNG rng(static_cast<uint64_t>(seed));
  rng.fill(patch, cv::RNG::UNIFORM, 0, 256);
  return patch;
}

// Bin of (dx, dy) found from the angle of the gradient: the direction folded
// into [-90, 90] degrees, placed between the arctangents of the four tangent
// constants. A vertical gradient belongs to bin 8 when the lower pixel is
// brighter and to bin 0 when the upper one is; a flat pixel to bin 0.
int binFromAngle(int dx, int dy) {
  if (dx == 0) return dy > 0 ? 8 : 0;
  const long double pi = std::acos(-1.0L);
  long double angle = std::atan2(static_cast<long double>(dy), static_cast<long double>(dx));
  if (angle > pi / 2) angle -= pi;
  if (angle < -pi / 2) angle += pi;
  const long double edges[] = {-std::atan(2.7475L), -std::atan(1.1918L), -std::atan(0.5774L),
                               -std::atan(0.1763L), std::atan(0.1763L),  std::atan(0.5774L),
                               std::atan(1.1918L),  std::atan(2.7475L)};
  int bin = 0;
  for (long double edge : edges) {
    if (edge < angle) ++bin;
  }
  return bin;
}

TEST(GradientBin, PairsBesideTheTangentConstants) {
  // Each pair is the ratio dy / dx closest to a constant from one side;
  // 97/168 and 87/73 lie between the constant and the exact tangent of 30
  // and 50 degrees, so binning by a rounded angle would move them.
  struct Case {
    int dx, dy, bin;
  };
  const Case cases[] = {
      {244, 43, 4},   {17, 3, 5},     {-244, -43, 4}, {244, -43, 4},  {17, -3, 3},
      {-17, 3, 3},    {168, 97, 5},   {239, 138, 6},  {168, -97, 3},  {-239, 138, 2},
      {73, 87, 6},    {172, 205, 7},  {-73, 87, 2},   {172, -205, 1}, {91, 250, 7},
      {4, 11, 8},     {-91, 250, 1},  {4, -11, 0},    {0, 1, 8},      {0, 255, 8},
      {0, -1, 0},     {0, -255, 0},   {0, 0, 0},      {5, 0, 4},      {-5, 0, 4},
      {255, 255, 6},  {255, -255, 2}, {-1, 255, 0},   {1, 255, 8},    {-255, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dx " + std::to_string(c.dx) + ", dy " + std::to_string(c.dy));
    EXPECT_EQ(binFromAngle(c.dx, c.dy), c.bin);
    EXPECT_EQ(orientationBin(c.dx, c.dy), c.bin);
  }
}

TEST(GradientBin, EveryPairAgreesWithTheAngle) {
  int mismatches = 0;
  for (int dx = -255; dx <= 255; ++dx) {
    for (int dy = -255; dy <= 255; ++dy) {
      if (orientationBin(dx, dy) != binFromAngle(dx, dy)) {
        if (++mismatches <= 5) ADD_FAILURE() << "dx " << dx << ", dy " << dy;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(GradientTable, HoldsThePerPairValuesOfEveryPair) {
  // The descriptor reads the table; the per-pair functions define the values.
  int mismatches = 0;
  for (int dx = -255; dx <= 255; ++dx) {
    for (int dy = -255; dy <= 255; ++dy) {
      const float computed = gradientMagnitude(dx, dy);
      const float tabulated = tabulatedGradientMagnitude(dx, dy);
      const bool sameMagnitude = std::memcmp(&computed, &tabulated, sizeof computed) == 0;
      const bool sameBin = tabulatedOrientationBin(dx, dy) == orientationBin(dx, dy);
      if (!sameMagnitude || !sameBin) {
        if (++mismatches <= 5) ADD_FAILURE() << "dx " << dx << ", dy " << dy;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(GradientMagnitude, KeepsTheSinglePrecisionStepsBits) {
  struct Case {
    int dx, dy;
    float magnitude;
  };
  // (1, 1), (1, 2), (-2, 3) and (1, 17) come out above the correctly rounded
  // root. (0, 1) and (0, 9) are exact only when the scaled difference and the
  // root are rounded to float, (1, 17) and (1, 6) only when the squares and
  // their sum are.
  const Case cases[] = {
      {1, 1, 0x1.6a09e8p+0f},      {1, 2, 0x1.1e377cp+1f},   {-2, 3, 0x1.cd82b6p+1f},
      {1, 17, 0x1.10786p+4f},      {-6, 1, 0x1.854bfcp+2f},  {0, 1, 1.0f},
      {0, -9, 9.0f},               {3, 4, 5.0f},             {255, 0, 255.0f},
      {-255, 255, 0x1.689fdcp+8f}, {0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dx " + std::to_string(c.dx) + ", dy " + std::to_string(c.dy));
    EXPECT_EQ(gradientMagnitude(c.dx, c.dy), c.magnitude);
  }
  const float directRoot = std::sqrt(2.0f);
  EXPECT_NE(gradientMagnitude(1, 1), directRoot);
  EXPECT_NE(gradientMagnitude(-2, 3), std::sqrt(13.0f));
}

// The descriptor as plainly as it can be written: per-pixel gradients from
// the per-pair functions, every cell summed anew for every block that holds
// it, and one block normalised after another.
FeatureVector plainDescriptor(const cv::Mat& grey, int cellSize, int blockSize, int blockStride) {
  const int w = grey.cols;
  const int h = grey.rows;
  std::vector<float> magnitude(static_cast<size_t>(w) * h, 0.0f);
  std::vector<int> bin(magnitude.size(), 0);
  for (int r = 1; r < h - 1; ++r) {
    for (int c = 1; c < w - 1; ++c) {
      const int dx = grey.at<uint8_t>(r, c + 1) - grey.at<uint8_t>(r, c - 1);
      const int dy = grey.at<uint8_t>(r + 1, c) - grey.at<uint8_t>(r - 1, c);
      magnitude[r * w + c] = gradientMagnitude(dx, dy);
      bin[r * w + c] = orientationBin(dx, dy);
    }
  }
  for (int c = 0; c < w; ++c) {
    magnitude[c] = magnitude[w + c];
    bin[c] = bin[w + c];
    magnitude[(h - 1) * w + c] = magnitude[(h - 2) * w + c];
    bin[(h - 1) * w + c] = bin[(h - 2) * w + c];
  }
  for (int r = 0; r < h; ++r) {
    magnitude[r * w] = magnitude[r * w + 1];
    bin[r * w] = bin[r * w + 1];
    magnitude[r * w + w - 1] = magnitude[r * w + w - 2];
    bin[r * w + w - 1] = bin[r * w + w - 2];
  }
  FeatureVector out;
  for (int y = 0; y <= h - blockSize; y += blockStride) {
    for (int x = 0; x <= w - blockSize; x += blockStride) {
      std::vector<float> block;
      for (int top = y; top < y + blockSize; top += cellSize) {
        for (int left = x; left < x + blockSize; left += cellSize) {
          float cell[9] = {};
          for (int r = top; r < top + cellSize; ++r) {
            for (int c = left; c < left + cellSize; ++c) {
              cell[bin[r * w + c]] = cell[bin[r * w + c]] + magnitude[r * w + c];
            }
          }
          block.insert(block.end(), cell, cell + 9);
        }
      }
      float sum = 0.0f;
      for (float v : block) sum = static_cast<float>(sum + static_cast<double>(v) * v);
      const double norm = std::sqrt(static_cast<double>(sum) + 0.000001);
      for (float v : block) out.push_back(static_cast<float>(v / norm));
    }
  }
  return out;
}

// Patches that bring the extremes: no gradient at all, the largest
// differences in every direction, lone gradients at the borders and corners.
std::vector<std::pair<std::string, cv::Mat>> extremePatches(int rows, int cols) {
  std::vector<std::pair<std::string, cv::Mat>> patches;
  patches.emplace_back("black", cv::Mat(rows, cols, CV_8UC1, cv::Scalar(0)));
  patches.emplace_back("white", cv::Mat(rows, cols, CV_8UC1, cv::Scalar(255)));
  for (int period : {1, 2, 3}) {
    cv::Mat board(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        board.at<uint8_t>(r, c) = ((r / period + c / period) % 2) ? 255 : 0;
      }
    }
    patches.emplace_back("checkerboard of " + std::to_string(period), board);
    patches.emplace_back("inverted checkerboard of " + std::to_string(period), 255 - board);
  }
  cv::Mat stripes(rows, cols, CV_8UC1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) stripes.at<uint8_t>(r, c) = (c % 2) ? 255 : 0;
  }
  patches.emplace_back("columns", stripes);
  patches.emplace_back("rows", cv::Mat(stripes.t()).clone());
  const cv::Point places[] = {{0, 0},           {cols - 1, 0},    {0, rows - 1},
                              {cols - 1, rows - 1}, {1, 1},       {cols / 2, rows / 2},
                              {cols - 2, rows / 3}, {cols / 3, rows - 2}};
  for (const cv::Point& place : places) {
    if (place.x >= cols || place.y >= rows) continue;
    cv::Mat dark(rows, cols, CV_8UC1, cv::Scalar(0));
    dark.at<uint8_t>(place) = 255;
    const std::string where = std::to_string(place.x) + ", " + std::to_string(place.y);
    patches.emplace_back("bright pixel at " + where, dark);
    patches.emplace_back("dark pixel at " + where, 255 - dark);
  }
  return patches;
}

TEST(OrientationHistogram, BothInstructionSetsAgreeWithThePlainForm) {
  // Sizes and strides give block counts that are and are not multiples of
  // the number of blocks normalised side by side, rows narrower than and as
  // wide as one vector of pixels, and cells that are not 5 x 5; the
  // two-valued patches bring the largest differences, the blurred ones the
  // smallest.
  struct Case {
    int rows, cols, cellSize, blockSize, blockStride;
  };
  const Case cases[] = {
      {60, 30, 5, 10, 5}, {40, 40, 5, 10, 5}, {40, 40, 5, 10, 1}, {23, 37, 5, 10, 3},
      {10, 10, 5, 10, 5}, {12, 50, 2, 4, 2},  {9, 9, 3, 3, 1},    {31, 17, 4, 8, 6},
      {2, 2, 1, 1, 1},    {3, 11, 1, 2, 1},   {11, 9, 3, 6, 2},   {16, 18, 6, 6, 4},
      {25, 61, 5, 15, 5}, {120, 60, 5, 10, 5}, {24, 48, 8, 16, 8}, {9, 30, 3, 6, 3},
      {7, 100, 7, 7, 7},
  };
  const cpu::InstructionSet sets[] = {cpu::InstructionSet::Portable, cpu::InstructionSet::Avx2};
  int seed = 40;
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, cv::Mat>> patches = extremePatches(c.rows, c.cols);
    const cv::Mat noise = randomPatch(c.rows, c.cols, ++seed);
    cv::Mat twoValued;
    cv::threshold(noise, twoValued, 127, 255, cv::THRESH_BINARY);
    cv::Mat blurred;
    cv::GaussianBlur(noise, blurred, cv::Size(5, 5), 2.0);
    patches.emplace_back("noise", noise);
    patches.emplace_back("two-valued noise", twoValued);
    patches.emplace_back("blurred noise", blurred);
    for (const auto& [name, patch] : patches) {
      SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + ", cell " +
                   std::to_string(c.cellSize) + ", block " + std::to_string(c.blockSize) +
                   ", stride " + std::to_string(c.blockStride) + ": " + name);
      const FeatureVector expected =
          plainDescriptor(patch, c.cellSize, c.blockSize, c.blockStride);
      for (const cpu::InstructionSet set : sets) {
        SCOPED_TRACE(set == cpu::InstructionSet::Avx2 ? "AVX2" : "portable");
        FeatureVector values;
        orientation::computeOrientationHistogramWith(set, patch, c.cellSize, c.blockSize,
                                                     c.blockStride, values);
        EXPECT_TRUE(sameBits(values, expected));
      }
      EXPECT_TRUE(sameBits(describe(patch, c.cellSize, c.blockSize, c.blockStride), expected));
    }
  }
}

#if defined(TL_HAS_AVX2_ORIENTATION)
TEST(GradientTable, VectorRowsGiveTheTableValuesOfEveryPair) {
  if (cpu::supportedInstructionSet() != cpu::InstructionSet::Avx2) {
    GTEST_SKIP() << "this processor has no AVX2";
  }
  // A row of 10 pixels has eight interior ones; the first gets every pair
  // (dx, dy) in turn and the others whatever differences their neighbours
  // make, all checked against the table.
  cv::RNG rng(5);
  uint8_t above[10], row[10], below[10];
  float magnitudes[10];
  uint8_t bins[10];
  int mismatches = 0;
  for (int dx = -255; dx <= 255; ++dx) {
    for (int dy = -255; dy <= 255; ++dy) {
      for (int i = 0; i < 10; ++i) {
        above[i] = static_cast<uint8_t>(rng.uniform(0, 256));
        row[i] = static_cast<uint8_t>(rng.uniform(0, 256));
        below[i] = static_cast<uint8_t>(rng.uniform(0, 256));
      }
      row[0] = static_cast<uint8_t>(dx < 0 ? -dx : 0);
      row[2] = static_cast<uint8_t>(dx < 0 ? 0 : dx);
      above[1] = static_cast<uint8_t>(dy < 0 ? -dy : 0);
      below[1] = static_cast<uint8_t>(dy < 0 ? 0 : dy);
      ASSERT_TRUE(orientation::gradientRowAvx2(above, row, below, 10, magnitudes, bins));
      for (int c = 1; c <= 8; ++c) {
        const int pixelDx = row[c + 1] - row[c - 1];
        const int pixelDy = below[c] - above[c];
        const float expected = tabulatedGradientMagnitude(pixelDx, pixelDy);
        const bool same = std::memcmp(&magnitudes[c], &expected, sizeof expected) == 0 &&
                          bins[c] == tabulatedOrientationBin(pixelDx, pixelDy);
        if (!same && ++mismatches <= 5) {
          ADD_FAILURE() << "dx " << pixelDx << ", dy " << pixelDy;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}
#endif

TEST(OrientationHistogram, UniformPatchGivesOnlyZeros) {
  const FeatureVector values = describe(cv::Mat(60, 30, CV_8UC1, cv::Scalar(137)));
  EXPECT_TRUE(sameBits(values, FeatureVector(1980, 0.0f)));
}

TEST(OrientationHistogram, StepEdgesLandInTheirBlocks) {
  const float halfRoot2 = 0.70710677f;
  cv::Mat darkLeft(60, 30, CV_8UC1, cv::Scalar(0));
  darkLeft.colRange(15, 30).setTo(255);
  cv::Mat darkTop(60, 30, CV_8UC1, cv::Scalar(0));
  darkTop.rowRange(30, 60).setTo(255);
  cv::Mat brightTop(60, 30, CV_8UC1, cv::Scalar(255));
  brightTop.rowRange(30, 60).setTo(0);

  struct Mark {
    int across;  // block column for an edge between columns, block row for one between rows
    float value;
    std::vector<int> positions;
  };
  struct Case {
    const char* name;
    cv::Mat patch;
    bool edgeBetweenColumns;
    std::vector<Mark> marks;
  };
  const Case cases[] = {
      {"dark left, bright right: bin 4",
       darkLeft,
       true,
       {{1, halfRoot2, {13, 31}}, {2, 0.5f, {4, 13, 22, 31}}, {3, halfRoot2, {4, 22}}}},
      {"dark top, bright bottom: bin 8",
       darkTop,
       false,
       {{4, halfRoot2, {26, 35}}, {5, 0.5f, {8, 17, 26, 35}}, {6, halfRoot2, {8, 17}}}},
      {"bright top, dark bottom: bin 0",
       brightTop,
       false,
       {{4, halfRoot2, {18, 27}}, {5, 0.5f, {0, 9, 18, 27}}, {6, halfRoot2, {0, 9}}}},
  };
  const int blockRows = 11;
  const int blockColumns = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeatureVector expected(1980, 0.0f);
    for (int row = 0; row < blockRows; ++row) {
      for (int column = 0; column < blockColumns; ++column) {
        const int across = c.edgeBetweenColumns ? column : row;
        for (const Mark& mark : c.marks) {
          if (mark.across != across) continue;
          for (int position : mark.positions) {
            expected[(row * blockColumns + column) * kBlockLength + position] = mark.value;
          }
        }
      }
    }
    EXPECT_TRUE(sameBits(describe(c.patch), expected));
  }
}

TEST(OrientationHistogram, BorderPixelsRepeatTheirInnerNeighbours) {
  // One bright pixel next to a corner gives three interior gradients of
  // magnitude 255: one vertical in each direction and one horizontal. In the
  // corner cell the border copies add the vertical gradient nearer the corner
  // three more times (its row, its column and the corner pixel itself), and
  // the other vertical gradient once more, so that cell's sums are 4, 2 and 1
  // times 255. Without the copies, or without the corner, the ratios change.
  struct Case {
    const char* name;
    cv::Point brightPixel;
    int cellOffset;
    int fourTimesBin, twiceBin;
  };
  const Case cases[] = {
      {"top-left corner", {1, 2}, 0, 8, 0},
      {"bottom-right corner", {8, 7}, 27, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat patch(10, 10, CV_8UC1, cv::Scalar(0));
    patch.at<uint8_t>(c.brightPixel) = 255;
    const FeatureVector values = describe(patch);
    ASSERT_EQ(values.size(), static_cast<size_t>(kBlockLength));

    const float once = values[c.cellOffset + 4];
    EXPECT_FLOAT_EQ(once, static_cast<float>(1.0 / std::sqrt(21.0)));
    EXPECT_EQ(values[c.cellOffset + c.twiceBin], 2.0f * once);
    EXPECT_EQ(values[c.cellOffset + c.fourTimesBin], 4.0f * once);
    for (int position = 0; position < kBlockLength; ++position) {
      const int bin = position - c.cellOffset;
      if (bin == 4 || bin == c.twiceBin || bin == c.fourTimesBin) continue;
      EXPECT_EQ(values[position], 0.0f) << "position " << position;
    }
  }
}

TEST(OrientationHistogram, OutputLengthFollowsTheBlockGrid) {
  struct Case {
    int rows, cols, cellSize, blockSize, blockStride;
    size_t length;
  };
  const Case cases[] = {
      {60, 30, 5, 10, 5, 1980},  // housing patch
      {40, 40, 5, 10, 5, 1764},  // lamp patch
      {10, 10, 5, 10, 5, 36},    {14, 19, 5, 10, 5, 72},
      {40, 40, 5, 10, 3, 121 * 36}, {40, 40, 2, 10, 5, 49 * 225},
      {2, 2, 1, 1, 1, 4 * 9},    {2, 3, 1, 2, 1, 2 * 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + ", cell " +
                 std::to_string(c.cellSize) + ", block " + std::to_string(c.blockSize) +
                 ", stride " + std::to_string(c.blockStride));
    const FeatureVector values =
        describe(randomPatch(c.rows, c.cols, c.rows * 100 + c.cols), c.cellSize, c.blockSize,
                 c.blockStride);
    ASSERT_EQ(values.size(), c.length);
    // Every block with any gradient comes out with unit length.
    const size_t blockLength = values.size() / ((c.rows - c.blockSize) / c.blockStride + 1) /
                               ((c.cols - c.blockSize) / c.blockStride + 1);
    for (size_t start = 0; start < values.size(); start += blockLength) {
      double squares = 0.0;
      for (size_t i = start; i < start + blockLength; ++i) squares += double(values[i]) * values[i];
      if (squares != 0.0) {
        EXPECT_NEAR(squares, 1.0, 1e-5) << "block at " << start;
      }
    }
  }
}

TEST(OrientationHistogram, BlocksAtOnePlaceAgreeWhateverTheStride) {
  // Cells shared between blocks are summed once; whichever blocks share
  // them, a block's values depend only on where it stands.
  const cv::Mat patch = randomPatch(40, 40, 7);
  const FeatureVector everyPlace = describe(patch, kCell, kBlock, 1);
  const int places = 40 - kBlock + 1;
  for (int stride : {2, 3, 5, 7, 10}) {
    SCOPED_TRACE("stride " + std::to_string(stride));
    const FeatureVector values = describe(patch, kCell, kBlock, stride);
    const int blocks = (40 - kBlock) / stride + 1;
    FeatureVector expected;
    for (int row = 0; row < blocks; ++row) {
      for (int column = 0; column < blocks; ++column) {
        const auto first =
            everyPlace.begin() + ((row * stride) * places + column * stride) * kBlockLength;
        expected.insert(expected.end(), first, first + kBlockLength);
      }
    }
    EXPECT_TRUE(sameBits(values, expected));
  }
}

TEST(OrientationHistogram, OneBlockKeepsEveryRoundingStep) {
  // A 10 x 10 patch of mixed gradients; the values were worked out apart from
  // this code, rounding every step as described: float cell sums, the float
  // sum of exact squares, the double norm and double quotients.
  cv::Mat patch(10, 10, CV_8UC1);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) {
      patch.at<uint8_t>(r, c) = static_cast<uint8_t>((r * r * 4 + c * 13 + r * c * 3 + 5) % 256);
    }
  }
  const FeatureVector expected = {
      0.0f, 0.0f, 0.0f, 0.0f,
      0.0f, 0.0f, 0x1.17b464p-3f, 0x1.2bd578p-2f,
      0.0f, 0x1.15a55ep-3f, 0.0f, 0.0f,
      0.0f, 0.0f, 0.0f, 0x1.a849fcp-3f,
      0x1.9770e2p-2f, 0.0f, 0.0f, 0x1.223eccp-2f,
      0.0f, 0.0f, 0.0f, 0.0f,
      0x1.48a3b4p-2f, 0x1.f7c38cp-2f, 0.0f, 0.0f,
      0x1.f40864p-3f, 0x1.e850ccp-4f, 0.0f, 0.0f,
      0x1.c5f224p-3f, 0x1.136fcp-3f, 0x1.52fcf4p-2f, 0.0f,
  };
  EXPECT_TRUE(sameBits(describe(patch), expected));
}

TEST(OrientationHistogram, FaintBlockShowsTheNormsSmallConstant) {
  // One pixel a single grey level above its neighbours: four gradients of
  // magnitude 1 in three cells, a norm of sqrt(4 + 0.000001), and values two
  // units in the last place below 0.5.
  cv::Mat patch(10, 10, CV_8UC1, cv::Scalar(0));
  patch.at<uint8_t>(5, 5) = 1;
  FeatureVector expected(kBlockLength, 0.0f);
  for (int position : {9 + 8, 18 + 4, 27 + 0, 27 + 4}) expected[position] = 0x1.fffffcp-2f;
  EXPECT_TRUE(sameBits(describe(patch), expected));
}

TEST(OrientationHistogram, AppendsBehindExistingValuesAndReadsViewsByRowStride) {
  const cv::Mat photograph = randomPatch(80, 70, 3);
  const cv::Mat view = photograph(cv::Rect(13, 9, 30, 60));
  ASSERT_FALSE(view.isContinuous());
  const FeatureVector alone = describe(view.clone());

  FeatureVector out = {1.5f, -2.0f, 3.25f};
  computeOrientationHistogram(view, kCell, kBlock, kStride, out);
  FeatureVector expected = {1.5f, -2.0f, 3.25f};
  expected.insert(expected.end(), alone.begin(), alone.end());
  EXPECT_TRUE(sameBits(out, expected));
}

TEST(OrientationHistogram, ArgumentsOutsideTheDesignAppendNothing) {
  struct Case {
    const char* name;
    cv::Mat patch;
    int cellSize, blockSize, blockStride;
  };
  const cv::Mat lamp = randomPatch(40, 40, 11);
  const Case cases[] = {
      {"narrower than a block", randomPatch(40, 9, 1), 5, 10, 5},
      {"lower than a block", randomPatch(9, 40, 2), 5, 10, 5},
      {"one pixel wide", randomPatch(40, 1, 3), 1, 1, 1},
      {"one pixel high", randomPatch(1, 40, 4), 1, 1, 1},
      {"empty", cv::Mat(), 5, 10, 5},
      {"block not a multiple of the cell", lamp, 4, 10, 5},
      {"zero cell", lamp, 0, 10, 5},
      {"negative block", lamp, 5, -10, 5},
      {"zero stride", lamp, 5, 10, 0},
      {"negative stride", lamp, 5, 10, -5},
      {"three channels", cv::Mat(40, 40, CV_8UC3, cv::Scalar(1, 2, 3)), 5, 10, 5},
      {"float pixels", cv::Mat(40, 40, CV_32FC1, cv::Scalar(0.5)), 5, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeatureVector out = {4.0f};
    computeOrientationHistogram(c.patch, c.cellSize, c.blockSize, c.blockStride, out);
    EXPECT_TRUE(sameBits(out, FeatureVector{4.0f}));
  }
}

TEST(OrientationHistogram, ConcurrentCallsGiveTheSameValues) {
  const std::vector<cv::Mat> patches = {randomPatch(60, 30, 21), randomPatch(40, 40, 22),
                                        randomPatch(60, 30, 23), randomPatch(40, 40, 24)};
  std::vector<FeatureVector> expected;
  for (const cv::Mat& patch : patches) expected.push_back(describe(patch));

  std::vector<std::vector<FeatureVector>> results(patches.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < patches.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread alternates sizes so that its working memory is resized.
      for (int round = 0; round < 50; ++round) {
        results[t].push_back(describe(patches[(t + round) % patches.size()]));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < patches.size(); ++t) {
    for (size_t round = 0; round < results[t].size(); ++round) {
      ASSERT_TRUE(sameBits(results[t][round], expected[(t + round) % patches.size()]))
          << "thread " << t << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace tl
