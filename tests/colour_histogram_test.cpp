/*
 * Checks computeColourHistogram, which splits a three-channel 8-bit patch into square blocks,
 * counts each channel of a block into uniform bins and divides the counts by the largest one in
 * the patch. The tests build the expected vector either by hand or from cv::calcHist, then compare
 * it with the result through sameBits. Both use one layout: the red part, then green, then blue,
 * each holding its blocks row by row with the bins of a block side by side. OpenCV keeps pixels as
 * blue, green, red, so the channel order is turned round wherever expected values are built.
 */
#include "tl/core/colour_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "cpu_dispatch.h"
#include "feature_compare.h"

namespace tl {
namespace {

using testing::sameBits;

// Starts from an empty vector, because computeColourHistogram appends; the result therefore holds
// this patch's values alone.
FeatureVector colourHistogram(const cv::Mat& patch, int blockSize, int binCount) {
  FeatureVector values;
  computeColourHistogram(patch, blockSize, binCount, values);
  return values;
}

constexpr int kBlock = 5;
constexpr int kBins = 10;
constexpr int kChannelLength = 720;  // 72 blocks of the 30 x 60 housing patch, 10 bins each

// The library's own 1-D histogram of one 8-bit plane: binCount uniform bins
// over [0, 256).
std::vector<float> libraryHistogram(const cv::Mat& plane, int binCount) {
  const int channels[] = {0};
  const int sizes[] = {binCount};
  // calcHist leaves the upper bound out of the range, so it has to be 256 for the value 255 to be
  // counted.
  const float range[] = {0.0f, 256.0f};
  const float* ranges[] = {range};
  cv::Mat histogram;
  cv::calcHist(&plane, 1, channels, cv::Mat(), histogram, 1, sizes, ranges, true, false);
  return std::vector<float>(histogram.begin<float>(), histogram.end<float>());
}

// The plane has a single pixel, so one bin holds 1 and the others 0; the position of the maximum
// is the bin of the value.
int libraryBin(int value, int binCount) {
  const std::vector<float> counts =
      libraryHistogram(cv::Mat(1, 1, CV_8UC1, cv::Scalar(value)), binCount);
  return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

TEST(ColourHistogram, AppendsAfterWhatTheVectorHolds) {
  cv::Mat patch(60, 30, CV_8UC3);
  cv::randu(patch, 0, 256);
  // The 7 and -1 must come through unchanged: scaling by the largest count applies to the appended
  // values, not to what was there before.
  FeatureVector values = {7.0f, -1.0f};
  computeColourHistogram(patch, kBlock, kBins, values);
  FeatureVector expected = {7.0f, -1.0f};
  const FeatureVector alone = colourHistogram(patch, kBlock, kBins);
  expected.insert(expected.end(), alone.begin(), alone.end());
  ASSERT_EQ(alone.size(), 3u * kChannelLength);
  EXPECT_TRUE(sameBits(values, expected));
}

TEST(ColourHistogram, SingleColourPatchCountsEveryBlockInOneBinPerChannel) {
  const cv::Mat patch(60, 30, CV_8UC3, cv::Scalar(0, 128, 255));  // blue, green, red
  // Each block has all 25 pixels of a channel in one bin, and 25 is also the largest count, so
  // that bin becomes 25 / 25 = 1. The bin is value * 10 / 256 rounded down: 128 gives 5, and 255
  // gives 9.
  FeatureVector expected(3 * kChannelLength, 0.0f);
  for (int block = 0; block < 72; ++block) {
    expected[block * kBins + 9] = 1.0f;                       // red 255
    expected[kChannelLength + block * kBins + 5] = 1.0f;      // green 128
    expected[2 * kChannelLength + block * kBins + 0] = 1.0f;  // blue 0
  }
  EXPECT_TRUE(sameBits(colourHistogram(patch, kBlock, kBins), expected));
}

TEST(ColourHistogram, ValuesOnEitherSideOfABinEdge) {
  struct Case {
    int value, bin;
  };
  // With 10 bins an edge falls every 25.6 values. So 25 is in bin 0 (250 / 256) and 26 in bin 1
  // (260 / 256); 230 gives 2300 / 256 = 8.98, bin 8, and 231 gives 9.02, bin 9.
  const Case cases[] = {{0, 0}, {25, 0}, {26, 1}, {127, 4}, {128, 5}, {230, 8}, {231, 9}, {255, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    const cv::Mat patch(5, 5, CV_8UC3, cv::Scalar(c.value, c.value, c.value));
    FeatureVector expected(30, 0.0f);
    for (int channel = 0; channel < 3; ++channel) expected[channel * kBins + c.bin] = 1.0f;
    EXPECT_TRUE(sameBits(colourHistogram(patch, kBlock, kBins), expected));
  }
}

TEST(ColourHistogram, EveryByteLandsInTheLibraryHistogramsBin) {
  // One block per pixel, a different byte in each, and a different byte in
  // each channel of a pixel: each block's one count shows the bin it chose.
  cv::Mat patch(16, 16, CV_8UC3);
  // All three channels run through every byte value once; for the third this holds because 7 is
  // odd, so v * 7 + 3 does not repeat modulo 256.
  for (int v = 0; v < 256; ++v) {
    patch.at<cv::Vec3b>(v / 16, v % 16) =
        cv::Vec3b(static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                  static_cast<uint8_t>((v * 7 + 3) % 256));
  }
  // 16 and 256 divide the byte range evenly; 3, 7, 10 and 100 put bin edges between whole values,
  // where rounding decides the bin.
  for (int binCount : {10, 3, 7, 16, 100, 256}) {
    SCOPED_TRACE("bins " + std::to_string(binCount));
    std::vector<int> binOf(256);
    for (int v = 0; v < 256; ++v) binOf[v] = libraryBin(v, binCount);
    if (binCount == 10) {
      for (int v = 0; v < 256; ++v) EXPECT_EQ(binOf[v], v * 10 / 256) << "value " << v;
    }
    const size_t channelLength = 256 * static_cast<size_t>(binCount);
    FeatureVector expected(3 * channelLength, 0.0f);
    for (int v = 0; v < 256; ++v) {
      const cv::Vec3b pixel = patch.at<cv::Vec3b>(v / 16, v % 16);
      // Blocks of one pixel are numbered row by row, 16 to a row, so the pixel at (v / 16, v % 16)
      // is block v and its bins start at v * binCount.
      const size_t block = static_cast<size_t>(v) * binCount;
      expected[block + binOf[pixel[2]]] = 1.0f;
      expected[channelLength + block + binOf[pixel[1]]] = 1.0f;
      expected[2 * channelLength + block + binOf[pixel[0]]] = 1.0f;
    }
    EXPECT_TRUE(sameBits(colourHistogram(patch, 1, binCount), expected));
  }
}

TEST(ColourHistogram, RandomPatchMatchesBlockHistogramsOverTheirLargestCount) {
  // The housing patch, and blocks of every size the bit fields take (the
  // vector counting's four-pixel steps with and without pixels left over),
  // with partial blocks at the right and the bottom left out.
  struct Case {
    cv::Size size;
    int blockSize;
    int bins;
  };
  // The second case, 23 x 41 in blocks of 4, has 5 x 10 whole blocks and leaves 3 columns and 1
  // row over.
  const Case cases[] = {{{30, 60}, kBlock, kBins}, {{23, 41}, 4, 7}, {{26, 19}, 5, 12},
                        {{17, 13}, 3, 10},        {{9, 9}, 1, 4},   {{34, 21}, 2, 9}};
  int seed = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height) +
                 ", blocks of " + std::to_string(c.blockSize));
    cv::Mat patch(c.size, CV_8UC3);
    // A fixed seed for each case, counting up from 5, gives the same patches on every run.
    cv::RNG(seed++).fill(patch, cv::RNG::UNIFORM, 0, 256);
    const int blockRows = c.size.height / c.blockSize;
    const int blockColumns = c.size.width / c.blockSize;
    const float pixels = static_cast<float>(c.blockSize * c.blockSize);

    // counts[channel][block * bins + bin], channels red, green, blue.
    std::vector<std::vector<float>> counts(3);
    for (int blockRow = 0; blockRow < blockRows; ++blockRow) {
      for (int blockColumn = 0; blockColumn < blockColumns; ++blockColumn) {
        std::vector<cv::Mat> planes;
        cv::split(patch(cv::Rect(blockColumn * c.blockSize, blockRow * c.blockSize, c.blockSize,
                                 c.blockSize)),
                  planes);
        for (int channel = 0; channel < 3; ++channel) {
          // split returns blue, green, red; 2 - channel makes channel 0 red, as in the expected
          // layout.
          const std::vector<float> block = libraryHistogram(planes[2 - channel], c.bins);
          float total = 0.0f;
          for (float count : block) total += count;
          EXPECT_EQ(total, pixels) << "block " << blockRow << "," << blockColumn;
          counts[channel].insert(counts[channel].end(), block.begin(), block.end());
        }
      }
    }
    // One maximum serves all blocks and channels. Every case has at least one whole block, so it
    // is at least 1 and the division below is defined.
    float largest = 0.0f;
    for (const std::vector<float>& channel : counts) {
      largest = std::max(largest, *std::max_element(channel.begin(), channel.end()));
    }
    FeatureVector expected;
    for (const std::vector<float>& channel : counts) {
      for (float count : channel) expected.push_back(count / largest);
    }
    for (const bool portable : {false, true}) {
      SCOPED_TRACE(portable ? "portable path" : "vector path");
      // The choice of path outlasts this call, so it is set back after the loop; otherwise later
      // tests in the same process would run with the last choice.
      cpu::forcePortablePath(portable);
      EXPECT_TRUE(sameBits(colourHistogram(patch, c.blockSize, c.bins), expected));
    }
    cpu::forcePortablePath(false);
  }
}

TEST(ColourHistogram, LargeBlocksAgreeWithTheLibraryHistograms) {
  // Blocks of up to 31 pixels and up to 12 bins are counted in bit fields,
  // blocks of up to 255 pixels in bytes, larger ones in wider integers. A
  // block of one colour puts all its pixels into one bin: 25 and 36, 225
  // and 256 counts are on either side of those limits, 12 and 13 bins too.
  cv::Mat patch(64, 48, CV_8UC3);
  cv::RNG(17).fill(patch, cv::RNG::UNIFORM, 0, 256);
  // The square starts at the origin and is larger than the largest block, 16, so the first block
  // of every layout has one colour and puts blockSize * blockSize pixels into one bin.
  patch(cv::Rect(0, 0, 32, 32)).setTo(cv::Scalar(7, 77, 177));
  struct Layout {
    int blockSize, bins;
  };
  for (const Layout layout : {Layout{1, 10}, Layout{5, 10}, Layout{5, 12}, Layout{5, 13},
                              Layout{6, 10}, Layout{15, 10}, Layout{16, 10}, Layout{4, 1}}) {
    const int blockSize = layout.blockSize, bins = layout.bins;
    SCOPED_TRACE("block " + std::to_string(blockSize) + ", bins " + std::to_string(bins));
    std::vector<std::vector<float>> counts(3);  // red, green, blue
    // Stops at the last block that fits: with blocks of 5 the 48 columns give 9 blocks and 3
    // columns are left out.
    for (int y = 0; y + blockSize <= patch.rows; y += blockSize) {
      for (int x = 0; x + blockSize <= patch.cols; x += blockSize) {
        std::vector<cv::Mat> planes;
        cv::split(patch(cv::Rect(x, y, blockSize, blockSize)), planes);
        for (int channel = 0; channel < 3; ++channel) {
          const std::vector<float> block = libraryHistogram(planes[2 - channel], bins);
          counts[channel].insert(counts[channel].end(), block.begin(), block.end());
        }
      }
    }
    float largest = 0.0f;
    for (const std::vector<float>& channel : counts) {
      largest = std::max(largest, *std::max_element(channel.begin(), channel.end()));
    }
    EXPECT_EQ(largest, static_cast<float>(blockSize * blockSize));
    FeatureVector expected;
    for (const std::vector<float>& channel : counts) {
      for (float count : channel) expected.push_back(count / largest);
    }
    EXPECT_TRUE(sameBits(colourHistogram(patch, blockSize, bins), expected));
  }
}

TEST(ColourHistogram, DividesByTheLargestCountOfTheWholePatch) {
  // Every block spreads each channel over bins 0, 2, 4, 6 and 8, five pixels
  // each; only the blue of block (3, 2) is one value, a count of 25.
  cv::Mat patch(60, 30, CV_8UC3);
  for (int r = 0; r < 60; ++r) {
    // The five rows of a block take 0, 52, 104, 156 and 208, which times 10 / 256 fall into bins
    // 0, 2, 4, 6 and 8.
    const uint8_t value = static_cast<uint8_t>(52 * (r % 5));
    patch.row(r).setTo(cv::Scalar(value, value, value));
  }
  // This also sets green and red to 0, so the loop below writes their row pattern back and leaves
  // blue at 200, bin 7 (2000 / 256 = 7.8).
  patch(cv::Rect(2 * kBlock, 3 * kBlock, kBlock, kBlock)).setTo(cv::Scalar(200, 0, 0));
  // The patch is 6 blocks wide, so block row 3, column 2 is number 20.
  const int oddBlock = 3 * 6 + 2;
  for (int r = 0; r < kBlock; ++r) {
    for (int c = 0; c < kBlock; ++c) {
      cv::Vec3b& pixel = patch.at<cv::Vec3b>(3 * kBlock + r, 2 * kBlock + c);
      pixel[1] = pixel[2] = static_cast<uint8_t>(52 * r);
    }
  }

  FeatureVector expected(3 * kChannelLength, 0.0f);
  for (int channel = 0; channel < 3; ++channel) {
    for (int block = 0; block < 72; ++block) {
      const size_t start = static_cast<size_t>(channel) * kChannelLength + block * kBins;
      if (channel == 2 && block == oddBlock) {
        expected[start + 7] = 1.0f;
        continue;
      }
      // 5 / 25 = 0.2, also in red and green, whose own largest count is 5: scaling by channel or
      // by block would give 1 here.
      for (int bin : {0, 2, 4, 6, 8}) expected[start + bin] = 0.2f;
    }
  }
  EXPECT_TRUE(sameBits(colourHistogram(patch, kBlock, kBins), expected));
}

TEST(ColourHistogram, PartialBlocksAreLeftOut) {
  cv::Mat photograph(70, 50, CV_8UC3);
  cv::RNG(9).fill(photograph, cv::RNG::UNIFORM, 0, 256);
  // The view shares the photograph's memory, so its rows lie 150 bytes apart though they are 102
  // bytes long; the clone below has its rows packed. Equal results show that neither the row step
  // nor the rim of 4 columns and 3 rows matters.
  const cv::Mat view = photograph(cv::Rect(7, 4, 34, 63));  // 6 x 12 whole blocks and a rim
  const FeatureVector wholeBlocks =
      colourHistogram(photograph(cv::Rect(7, 4, 30, 60)).clone(), kBlock, kBins);
  ASSERT_EQ(wholeBlocks.size(), 2160u);
  EXPECT_TRUE(sameBits(colourHistogram(view, kBlock, kBins), wholeBlocks));
}

TEST(ColourHistogram, NoWholeBlockOrBadArgumentsGiveAnEmptyResult) {
  struct Case {
    const char* name;
    cv::Mat patch;
    int blockSize, binCount;
  };
  // A patch that is valid with blocks of 5 and 10 bins, so in the cases using it the block size or
  // bin count alone is the cause of the empty result.
  const cv::Mat housing(60, 30, CV_8UC3, cv::Scalar(1, 2, 3));
  const Case cases[] = {
      {"empty patch", cv::Mat(), 5, 10},
      {"smaller than a block", cv::Mat(4, 30, CV_8UC3, cv::Scalar(1, 2, 3)), 5, 10},
      {"zero block", housing, 0, 10},
      {"negative block", housing, -5, 10},
      {"zero bins", housing, 5, 0},
      {"negative bins", housing, 5, -10},
      {"one channel", cv::Mat(60, 30, CV_8UC1, cv::Scalar(1)), 5, 10},
      {"four channels", cv::Mat(60, 30, CV_8UC4, cv::Scalar(1, 2, 3, 4)), 5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeatureVector values = {0.5f};  // what was there stays, nothing is appended
    computeColourHistogram(c.patch, c.blockSize, c.binCount, values);
    EXPECT_EQ(values, FeatureVector{0.5f});
  }
}

}  // namespace
}  // namespace tl
