/*
 * Tests the path from a photograph to lamp Candidates stage by stage: the score of a single pixel,
 * the red and green masks, the closing that bridges small gaps, and segmentLampColours, which runs
 * them all and appends to a list. Fast versions are held against plain ones: masks against direct
 * lampScore results for every 24-bit colour, the in-place closing against the one that makes a new
 * mask, and the search around marked pixels against a search of whole masks. A pixel is marked
 * only when its score is strictly above kLampScoreThreshold.
 */
#include "tl/core/colour_segmentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "cpu_dispatch.h"
#include "tl/core/candidate_extraction.h"

namespace tl {

// GoogleTest finds this by argument-dependent lookup when it prints a Candidate in a failed check,
// so it has to stay in Candidate's namespace and outside the unnamed one.
void PrintTo(const Candidate& c, std::ostream* out) {
  *out << "{" << colourIndex(c.lampColour) << ", " << c.x << ", " << c.y << ", " << c.width << ", "
       << c.height << "}";
}

namespace {

// One colour in OpenCV's blue, green, red order, with the masks it must appear in and the scores
// it must get.
struct LampPixel {
  std::string name;
  int b, g, r;
  bool red, green;
  double redScore, greenScore;  // NaN where the value is not pinned down
};

// NaN compares unequal to everything, the threshold included, so such a score passes by both the
// exact and the approximate check.
constexpr double kAny = NAN;

TEST(LampColourTests, ClassifyPixelsAroundTheThresholds) {
  const std::vector<LampPixel> cases = {
      {"R 48", 0, 0, 48, true, false, 76.1424, kAny},
      {"R 47", 0, 0, 47, false, false, 74.5561, kAny},
      {"G 33", 0, 33, 0, false, true, kAny, 77.3322},
      {"G 32", 0, 32, 0, false, false, kAny, 74.9888},
      {"white", 255, 255, 255, false, false, 5.9415, 6.4005},
      {"black", 0, 0, 0, false, false, 0.0, 0.0},
      {"dark grey", 40, 40, 40, false, false, kAny, kAny},
      {"mid grey", 128, 128, 128, false, false, kAny, kAny},
      {"light grey", 200, 200, 200, false, false, kAny, kAny},
      {"pure red", 0, 0, 255, true, false, 404.5065, kAny},
      {"pure blue", 255, 0, 0, false, true, kAny, 224.5275},
      {"blue-green", 255, 100, 0, false, true, kAny, kAny},
      // Exactly on the threshold in double precision in the written order;
      // a fused multiply-add or another order moves some of them across.
      {"red score exactly 75 (60,2,74)", 60, 2, 74, false, false, 75.0, kAny},
      {"red score exactly 75 (202,26,148)", 202, 26, 148, false, false, 75.0, kAny},
      {"green score exactly 75 (48,44,22)", 48, 44, 22, false, false, kAny, 75.0},
  };
  // One row with one column per case, so column i of each mask answers for cases[i].
  cv::Mat photograph(1, static_cast<int>(cases.size()), CV_8UC3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    photograph.at<cv::Vec3b>(0, static_cast<int>(i)) =
        cv::Vec3b(static_cast<uchar>(cases[i].b), static_cast<uchar>(cases[i].g),
                  static_cast<uchar>(cases[i].r));
  }
  const LampMasks masks = markLampPixels(photograph);
  const cv::Mat& redMask = masks[colourIndex(LampColour::Red)];
  const cv::Mat& greenMask = masks[colourIndex(LampColour::Green)];
  ASSERT_EQ(redMask.size(), photograph.size());
  ASSERT_EQ(greenMask.size(), photograph.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LampPixel& c = cases[i];
    SCOPED_TRACE(c.name);
    const int column = static_cast<int>(i);
    // The test is strict: red 48 scores 76.14 and is marked, red 47 scores 74.56 and is not, and a
    // score of exactly 75 stays unmarked too.
    EXPECT_EQ(redMask.at<uchar>(0, column), c.red ? 255 : 0);
    EXPECT_EQ(greenMask.at<uchar>(0, column), c.green ? 255 : 0);
    const double red = lampScore(LampColour::Red, c.b, c.g, c.r);
    const double green = lampScore(LampColour::Green, c.b, c.g, c.r);
    // A threshold score must come out exact; the others to the digits given.
    if (c.redScore == kLampScoreThreshold) {
      // No tolerance here: the smallest rounding error upwards would mark a pixel that has to stay
      // unmarked.
      EXPECT_EQ(red, kLampScoreThreshold);
    } else if (!std::isnan(c.redScore)) {
      EXPECT_NEAR(red, c.redScore, 1e-4);
    }
    if (c.greenScore == kLampScoreThreshold) {
      EXPECT_EQ(green, kLampScoreThreshold);
    } else if (!std::isnan(c.greenScore)) {
      EXPECT_NEAR(green, c.greenScore, 1e-4);
    }
  }
}

// Every 24-bit colour once: the table-driven masks must equal the direct
// scores bit for bit, and no colour may be both red and green.
void expectEveryColourMarkedByItsScores() {
  // 4096 x 4096 is 2^24 pixels, one for each colour.
  cv::Mat photograph(4096, 4096, CV_8UC3);
  for (int row = 0; row < photograph.rows; ++row) {
    uchar* pixel = photograph.ptr<uchar>(row);
    for (int column = 0; column < photograph.cols; ++column, pixel += 3) {
      // The pixel's running number is its colour, with blue in the top byte and red in the lowest.
      // Row 1, column 0 is number 4096, which is blue 0, green 16, red 0.
      const int colour = row * photograph.cols + column;
      pixel[0] = static_cast<uchar>(colour >> 16);
      pixel[1] = static_cast<uchar>(colour >> 8);
      pixel[2] = static_cast<uchar>(colour);
    }
  }
  const LampMasks masks = markLampPixels(photograph);
  const cv::Mat& redMask = masks[colourIndex(LampColour::Red)];
  const cv::Mat& greenMask = masks[colourIndex(LampColour::Green)];

  // Differences are counted and checked once at the end, since a check per pixel would mean over
  // 16 million of them and could flood the output.
  long mismatches = 0, overlaps = 0, reds = 0, greens = 0;
  for (int row = 0; row < photograph.rows; ++row) {
    const uchar* pixel = photograph.ptr<uchar>(row);
    const uchar* red = redMask.ptr<uchar>(row);
    const uchar* green = greenMask.ptr<uchar>(row);
    for (int column = 0; column < photograph.cols; ++column, pixel += 3) {
      const bool isRed =
          lampScore(LampColour::Red, pixel[0], pixel[1], pixel[2]) > kLampScoreThreshold;
      const bool isGreen =
          lampScore(LampColour::Green, pixel[0], pixel[1], pixel[2]) > kLampScoreThreshold;
      if (red[column] != (isRed ? 255 : 0) || green[column] != (isGreen ? 255 : 0)) ++mismatches;
      if (red[column] != 0 && green[column] != 0) ++overlaps;
      reds += isRed;
      greens += isGreen;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(overlaps, 0);
  // Without these two checks, masks and scores that are both empty would pass as agreeing.
  EXPECT_GT(reds, 0);
  EXPECT_GT(greens, 0);

  // The one-colour marking that the detector uses gives the same masks,
  // also with ten more columns, so that every colour goes through the
  // many-pixels-at-a-time path (which leaves a row's last pixels to the
  // plain loop).
  cv::Mat padded(photograph.rows, photograph.cols + 10, CV_8UC3, cv::Scalar(0, 0, 255));
  // The ten columns to the right stay pure red, so the end of each row is known.
  photograph.copyTo(padded.colRange(0, photograph.cols));
  for (const cv::Mat* input : {&photograph, &padded}) {
    cv::Mat redOnly, greenOnly;
    const cv::Rect redBox = markLampPixelsOfColour(*input, LampColour::Red, redOnly);
    const cv::Rect greenBox = markLampPixelsOfColour(*input, LampColour::Green, greenOnly);
    // The returned box must be the tightest one around the marked pixels, because the later stages
    // look only near it.
    EXPECT_EQ(redBox, cv::boundingRect(redOnly));
    EXPECT_EQ(greenBox, cv::boundingRect(greenOnly));
    const cv::Range columns(0, photograph.cols);
    // Comparing two masks gives a nonzero pixel wherever they differ, so a count of 0 means they
    // are equal. The padding columns are left out because the reference masks lack them.
    EXPECT_EQ(cv::countNonZero(redOnly.colRange(columns) != redMask), 0) << input->cols;
    EXPECT_EQ(cv::countNonZero(greenOnly.colRange(columns) != greenMask), 0) << input->cols;
    // The padding must be red throughout: 10 * 4096 pixels for the padded input, and none for the
    // photograph itself.
    EXPECT_EQ(cv::countNonZero(redOnly.colRange(photograph.cols, input->cols)),
              (input->cols - photograph.cols) * photograph.rows);
  }
}

// Every 24-bit colour once, on the vector paths and on the portable code.
TEST(LampColourTests, AllColoursMatchTheScoresAndNeverBothMasks) {
  expectEveryColourMarkedByItsScores();
}
TEST(LampColourTests, AllColoursMatchTheScoresOnThePortablePath) {
  // The helper uses only EXPECT checks, which do not leave the function, so a failed one still
  // reaches the line that switches the portable path off again for later tests.
  cpu::forcePortablePath(true);
  expectEveryColourMarkedByItsScores();
  cpu::forcePortablePath(false);
}

TEST(LampColourTests, ReadsPhotographsThroughTheirRowStride) {
  cv::Mat whole(40, 60, CV_8UC3);
  cv::randu(whole, cv::Scalar::all(0), cv::Scalar::all(256));
  // A row of the view holds 93 bytes, but the next row starts 180 bytes on. Code that took rows as
  // adjacent would read pixels outside the view and differ from the packed clone.
  const cv::Mat view = whole(cv::Rect(7, 5, 31, 23));
  const LampMasks ofView = markLampPixels(view);
  const LampMasks ofCopy = markLampPixels(view.clone());
  int marked = 0;
  for (int colour = 0; colour < kLitColourCount; ++colour) {
    EXPECT_EQ(cv::countNonZero(ofView[colour] != ofCopy[colour]), 0) << colour;
    marked += cv::countNonZero(ofCopy[colour]);
  }
  // Two empty masks would agree as well, so some pixels must have been marked.
  EXPECT_GT(marked, 0);
}

// Two marked pixels away from the border, `gap` unmarked pixels apart.
TEST(LampMaskClosing, JoinsGapsOfUpToFourPixels) {
  struct Gap {
    int gap;
    bool vertical;
    bool joined;
  };
  const std::vector<Gap> cases = {
      {4, false, true}, {5, false, false}, {4, true, true}, {5, true, false}, {1, false, true}};
  for (const Gap& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gap " << c.gap << (c.vertical ? " vertical" : ""));
    cv::Mat raw = cv::Mat::zeros(40, 40, CV_8UC1);
    const cv::Point first(15, 15);
    // The second pixel sits at 16 + gap: for gap 4 it is at 20, with 16 to 19 unmarked between
    // them.
    const cv::Point second = c.vertical ? cv::Point(15, 16 + c.gap) : cv::Point(16 + c.gap, 15);
    raw.at<uchar>(first) = 255;
    raw.at<uchar>(second) = 255;
    const cv::Mat rawBefore = raw.clone();

    const cv::Mat closed = closeLampMask(raw);
    EXPECT_EQ(cv::countNonZero(raw != rawBefore), 0) << "the raw mask must stay as it was";
    ASSERT_EQ(closed.size(), raw.size());
    EXPECT_EQ(closed.at<uchar>(first), 255);
    EXPECT_EQ(closed.at<uchar>(second), 255);
    // The exact count shows that the closing fills the gap and nothing else: 2 + 4 = 6 pixels for
    // gap 4, and just the original 2 for gap 5.
    EXPECT_EQ(cv::countNonZero(closed), c.joined ? 2 + c.gap : 2);
    for (int step = 1; step <= c.gap; ++step) {
      const cv::Point between = c.vertical ? cv::Point(15, 15 + step) : cv::Point(15 + step, 15);
      EXPECT_EQ(closed.at<uchar>(between), c.joined ? 255 : 0);
    }
  }
}

// Random blobs and speckle, touching every border: the closing written
// over the mask must be the one that makes a new mask, bit for bit.
TEST(LampMaskClosing, InPlaceGivesTheSameMask) {
  cv::RNG random(17);
  for (const cv::Size size :
       {cv::Size(1, 1), cv::Size(7, 3), cv::Size(97, 61), cv::Size(640, 480)}) {
    SCOPED_TRACE(size);
    cv::Mat mask(size, CV_8UC1);
    random.fill(mask, cv::RNG::UNIFORM, 0, 256);
    // Values from 201 up become marked, roughly a fifth of the pixels.
    cv::threshold(mask, mask, 200, 255, cv::THRESH_BINARY);
    for (int i = 0; i < 20; ++i) {
      // Corners may lie up to 10 pixels outside the top and left, and rectangles may run past the
      // right and bottom, so blobs get cut by the borders. Every third rectangle erases instead of
      // marking.
      const cv::Point corner(random.uniform(-10, size.width), random.uniform(-10, size.height));
      cv::rectangle(mask, cv::Rect(corner, cv::Size(random.uniform(1, 30), random.uniform(1, 30))),
                    cv::Scalar(i % 3 ? 255 : 0), cv::FILLED);
    }
    // Has to come before the in-place call, which overwrites its input.
    const cv::Mat expected = closeLampMask(mask);
    closeLampMaskInPlace(mask);
    EXPECT_EQ(cv::countNonZero(mask != expected), 0);
  }
}

// OpenCV clips the box to the photograph, so callers may pass one that hangs over an edge.
void paint(cv::Mat& photograph, const cv::Rect& box, const cv::Scalar& bgr) {
  cv::rectangle(photograph, box, bgr, cv::FILLED);
}

TEST(SegmentLampColours, ListsRedCandidatesBeforeGreenOnes) {
  const cv::Scalar red(0, 0, 255), green(60, 200, 0);
  cv::Mat photograph(120, 160, CV_8UC3, cv::Scalar(90, 90, 90));
  paint(photograph, {10, 10, 12, 12}, green);
  paint(photograph, {50, 10, 10, 15}, red);
  paint(photograph, {100, 60, 14, 14}, green);
  paint(photograph, {20, 80, 16, 16}, red);
  paint(photograph, {120, 100, 4, 4}, red);  // too small to be a lamp
  // Two green bars 3 pixels apart: the closing makes them one lamp.
  paint(photograph, {130, 20, 9, 12}, green);
  paint(photograph, {142, 20, 9, 12}, green);

  // An entry with a colour value of neither lamp, to show that the list is appended to and its
  // contents are kept.
  std::vector<Candidate> candidates = {{LampColour{7}, 0, 0, 1, 1}};
  segmentLampColours(photograph, candidates);
  // Within a colour, the lamp further down comes first: the reds start at rows 80 and 10, the
  // greens at 60, 20 and 10. The joined bars run from column 130 to 150, a width of 21, and the 4
  // x 4 red square is missing.
  const std::vector<Candidate> expected = {
      {LampColour{7}, 0, 0, 1, 1},  // what the list held
      {LampColour::Red, 20, 80, 16, 16},
      {LampColour::Red, 50, 10, 10, 15},  // red, last scanned first
      {LampColour::Green, 100, 60, 14, 14},
      {LampColour::Green, 130, 20, 21, 12},
      {LampColour::Green, 10, 10, 12, 12},  // then green
  };
  EXPECT_EQ(candidates, expected);
}

// The detector closes and searches only the part of each mask around its
// marked pixels. Against closing and searching whole masks, on photographs
// with lamps, rings, near gaps and speckle anywhere, the photograph's edges
// and corners included: the same Candidates in the same order.
TEST(SegmentLampColours, SearchingAroundTheMarkedPixelsGivesTheWholeMasksCandidates) {
  // A fixed seed, so a failing trial number can be run again.
  std::mt19937 random(11);
  const cv::Scalar colours[2] = {cv::Scalar(0, 0, 255), cv::Scalar(60, 200, 0)};
  for (int trial = 0; trial < 300; ++trial) {
    const int width = 12 + static_cast<int>(random() % 110);
    const int height = 12 + static_cast<int>(random() % 90);
    cv::Mat photograph(height, width, CV_8UC3, cv::Scalar(90, 90, 90));
    // From 0 to 6 shapes; with none the photograph is plain grey and both lists must be empty.
    const int shapes = static_cast<int>(random() % 7);
    for (int k = 0; k < shapes; ++k) {
      const cv::Scalar& colour = colours[random() % 2];
      // Positions start at -4, and sizes go up to 20, so shapes can cross any edge.
      const cv::Point at(static_cast<int>(random() % width) - 4,
                         static_cast<int>(random() % height) - 4);
      const cv::Size size(3 + static_cast<int>(random() % 18), 3 + static_cast<int>(random() % 18));
      switch (random() % 3) {
        case 0:
          paint(photograph, cv::Rect(at, size), colour);
          break;
        case 1:
          // The point is the centre here and the size gives the half axes, so rings can be about
          // twice as wide as the painted boxes.
          cv::ellipse(photograph, at, size, 0, 0, 360, colour, 2);
          break;  // a ring
        default:
          // A single pixel of speckle. The position can be negative, and at() has no range check
          // in release builds, hence the clamp.
          photograph.at<cv::Vec3b>(std::clamp(at.y, 0, height - 1),
                                   std::clamp(at.x, 0, width - 1)) =
              cv::Vec3b(static_cast<uchar>(colour[0]), static_cast<uchar>(colour[1]),
                        static_cast<uchar>(colour[2]));
      }
    }
    std::vector<Candidate> expected;
    // The plain reference: whole masks are closed and searched, and both colours append to one
    // list in kLampColours order, which the detector's list must share.
    for (const LampColourFacts& lamp : kLampColours) {
      const LampColour colour = lamp.colour;
      cv::Mat mask;
      const cv::Rect marked = markLampPixelsOfColour(photograph, colour, mask);
      EXPECT_EQ(marked, cv::boundingRect(mask)) << "trial " << trial;
      cv::Mat closed = closeLampMask(mask);
      extractCandidates(closed, colour, expected);
    }
    std::vector<Candidate> candidates;
    segmentLampColours(photograph, candidates);
    EXPECT_EQ(candidates, expected) << "trial " << trial << ", " << width << " x " << height;
  }
}

TEST(SegmentLampColours, PhotographsWithoutLampColoursGiveNothing) {
  cv::Mat greys(90, 120, CV_8UC3);
  for (int row = 0; row < greys.rows; ++row) {
    for (int column = 0; column < greys.cols; ++column) {
      greys.at<cv::Vec3b>(row, column) =
          cv::Vec3b::all(static_cast<uchar>((row * 7 + column) % 256));
    }
  }
  // Warm and cool tones just short of either test, as lamp-sized patches.
  cv::Mat tones(60, 80, CV_8UC3, cv::Scalar(90, 90, 90));
  paint(tones, {10, 10, 20, 20}, cv::Scalar(150, 180, 210));
  // This tone scores exactly 75 for red, and the next one exactly 75 for green, so neither is
  // above the threshold.
  paint(tones, {40, 10, 20, 20}, cv::Scalar(60, 2, 74));
  paint(tones, {10, 35, 20, 20}, cv::Scalar(48, 44, 22));
  // The two small colour photographs are pure red and do get marked pixels, so it is their size
  // that must rule them out. The single-channel one must give nothing, although it is large
  // enough.
  const std::vector<cv::Mat> photographs = {
      greys,
      tones,
      cv::Mat(),
      cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 255)),
      cv::Mat(2, 50, CV_8UC3, cv::Scalar(0, 0, 255)),
      cv::Mat(30, 30, CV_8UC1, cv::Scalar(255)),
  };
  for (const cv::Mat& photograph : photographs) {
    std::vector<Candidate> candidates;
    segmentLampColours(photograph, candidates);
    EXPECT_TRUE(candidates.empty()) << photograph.rows << "x" << photograph.cols;
  }
}

}  // namespace
}  // namespace tl
