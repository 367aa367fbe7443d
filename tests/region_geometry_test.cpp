/*
 * Pins the arithmetic that turns a lamp's place into boxes and the copying of a box's pixels out
 * of a photograph. The box tests compare computed rectangles with fixed ones, for a 640 by 480
 * photograph whose far edges are clamped to 639 and 479. The copy tests build a photograph with
 * position-dependent pixels, run the copy through a helper that also checks standard output, then
 * look at both the returned notice and the destination.
 */
#include "tl/core/region_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace tl {
namespace {

struct HousingCase {
  LampColour lampColour;
  cv::Rect lampBox;
  cv::Rect expected;
};

// The far edge stops at the last column or row, not one past it: the red lamp at x 630 gives 626 +
// 13 = 639, the one at y 470 gives 468 + 11 = 479.
TEST(RegionGeometry, HousingBoxRoundsHalvesToEvenAndClampsEachEdge) {
  const HousingCase cases[] = {
      {LampColour::Red, {100, 50, 10, 12}, {94, 44, 24, 52}},     // 51.6 -> 52
      {LampColour::Green, {100, 200, 11, 9}, {94, 169, 22, 47}},  // 94.5 -> 94
      {LampColour::Green, {300, 400, 15, 15}, {292, 358, 30, 64}},  // 292.5, 64.5
      {LampColour::Red, {2, 3, 10, 10}, {0, 0, 17, 41}},          // cut at top-left
      {LampColour::Green, {300, 10, 10, 10}, {295, 0, 20, 25}},   // cut at the top
      {LampColour::Red, {630, 100, 8, 8}, {626, 96, 13, 34}},     // stops at column 639
      {LampColour::Red, {300, 470, 5, 5}, {298, 468, 10, 11}},    // stops at row 479
  };
  for (const HousingCase& c : cases) {
    EXPECT_EQ(computeHousingBox(c.lampColour, c.lampBox, 640, 480), c.expected)
        << "lamp box " << c.lampBox << " colour " << colourIndex(c.lampColour);
  }
}

struct LampCase {
  Candidate candidate;
  float scale;
  cv::Rect expected;
};

// Scaled sides lose their fraction, so 10 * 0.75 = 7.5 gives 7. The corner candidate has 639 - 630
// = 9 columns left, so at scale 1.25 its width of 8 * 1.25 = 10 is cut to 9.
TEST(RegionGeometry, LampBoxTruncatesScaledSidesAndClampsToLastColumnAndRow) {
  const Candidate inside{LampColour::Red, 100, 50, 10, 10};
  const Candidate corner{LampColour::Green, 630, 470, 8, 9};
  const LampCase cases[] = {
      {inside, 1.0f, {100, 50, 10, 10}},  {inside, 0.75f, {100, 50, 7, 7}},
      {inside, 1.25f, {100, 50, 12, 12}}, {inside, 1.5f, {100, 50, 15, 15}},
      {inside, 0.5f, {100, 50, 5, 5}},    {inside, 0.25f, {100, 50, 2, 2}},
      {corner, 1.0f, {630, 470, 8, 9}},   {corner, 0.75f, {630, 470, 6, 6}},
      {corner, 1.25f, {630, 470, 9, 9}},  {corner, 1.5f, {630, 470, 9, 9}},
      {corner, 0.5f, {630, 470, 4, 4}},   {corner, 0.25f, {630, 470, 2, 2}},
      // A box reaching above and left of the photograph keeps its far edges.
      {{LampColour::Red, -4, -2, 10, 10}, 1.0f, {0, 0, 6, 8}},
  };
  for (const LampCase& c : cases) {
    EXPECT_EQ(computeLampBox(c.candidate, c.scale, 640, 480), c.expected)
        << "candidate at " << c.candidate.x << "," << c.candidate.y << " scale " << c.scale;
  }
}

// A negative side counts as empty too. The entries near the int limits have scaled sides or far
// edges beyond an int, which must not wrap round into a box with a positive width and height.
TEST(RegionGeometry, BoxesOfCandidatesFarOutsideThePhotographAreEmpty) {
  const Candidate farOff[] = {
      {LampColour::Red, 700, 100, 10, 10},
      {LampColour::Red, -50, 100, 10, 10},
      {LampColour::Red, 2147483000, 2147483000, 2147483000, 2147483000},
      {LampColour::Green, -2147483647, -2147483647, 2147483647, 5},
  };
  for (const Candidate& candidate : farOff) {
    const cv::Rect lampBox = computeLampBox(candidate, 1.5f, 640, 480);
    EXPECT_TRUE(lampBox.width <= 0 || lampBox.height <= 0) << lampBox;
  }
  const cv::Rect housingBox = computeHousingBox(LampColour::Green, {639, 479, 0, 0}, 640, 480);
  EXPECT_TRUE(housingBox.width <= 0 || housingBox.height <= 0) << housingBox;
}

// A photograph whose every pixel tells its own position.
cv::Mat numberedPhotograph(int width, int height) {
  cv::Mat photograph(height, width, CV_8UC3);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      // Blue and green hold the column and row modulo 256, red the column's block of 256 plus one:
      // column 600, row 100 gives (88, 100, 3). Red is thus never 0 at these widths, so no copied
      // pixel looks like the zero fill.
      photograph.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<uchar>(c), static_cast<uchar>(r),
                                                 static_cast<uchar>(c / 256 + 1));
    }
  }
  return photograph;
}

// The notice of the copy; the copy itself prints nothing.
RegionNotice copyAndCapture(cv::Mat& destination, const cv::Mat& photograph, int x, int y,
                            int width, int height) {
  ::testing::internal::CaptureStdout();
  const RegionNotice notice = copyRegion(destination, photograph, x, y, width, height);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  return notice;
}

TEST(RegionGeometry, CopyWarnsOnlyWhenTheBoxReachesTheLastColumnAndStillCopies) {
  const cv::Mat photograph = numberedPhotograph(640, 480);

  cv::Mat narrow(20, 39, CV_8UC3, cv::Scalar::all(9));
  EXPECT_EQ(copyAndCapture(narrow, photograph, 600, 100, 39, 20), RegionNotice::None);
  EXPECT_EQ(cv::norm(narrow, photograph(cv::Rect(600, 100, 39, 20)), cv::NORM_INF), 0.0);

  // One column wider than the box before: 600 + 40 = 640 takes in column 639, which is still
  // inside the photograph, so the notice comes with a complete copy.
  cv::Mat wide(20, 40, CV_8UC3, cv::Scalar::all(9));
  EXPECT_EQ(copyAndCapture(wide, photograph, 600, 100, 40, 20), RegionNotice::OutOfBounds);
  EXPECT_EQ(cv::norm(wide, photograph(cv::Rect(600, 100, 40, 20)), cv::NORM_INF), 0.0);
}

TEST(RegionGeometry, CopyIntoAWrongSizedDestinationLeavesItUntouched) {
  const cv::Mat photograph = numberedPhotograph(640, 480);
  cv::Mat destination(34, 13, CV_8UC3, cv::Scalar(1, 2, 3));
  // The destination is one row short of the 35 asked for. It must be neither resized nor partly
  // filled.
  EXPECT_EQ(copyAndCapture(destination, photograph, 10, 10, 13, 35), RegionNotice::SizeMismatch);
  EXPECT_EQ(cv::norm(destination, cv::Mat(34, 13, CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF),
            0.0);
}

TEST(RegionGeometry, CopyOfABoxPastTheEdgesReadsNothingOutsideAndZeroesThere) {
  // A photograph cut out of a larger one: its neighbours in memory are 255,
  // so a read past its edges would show.
  cv::Mat surround(30, 40, CV_8UC3, cv::Scalar::all(255));
  cv::Mat photograph = surround(cv::Rect(10, 10, 16, 12));
  // The sizes and types match, so copyTo writes into the memory shared with the surround. A
  // reallocation would detach the photograph from its 255 border.
  numberedPhotograph(16, 12).copyTo(photograph);

  struct Box {
    int x, y, width, height;
    bool warns;
  };
  const Box boxes[] = {
      {10, 8, 10, 6, true},   // past the bottom-right corner
      {-3, -2, 8, 5, false},  // before the top-left corner: far edges inside
      {-5, 3, 30, 4, true},   // past both sides
      {20, 20, 5, 5, true},   // wholly outside
  };
  for (const Box& box : boxes) {
    // The 77 fill shows that the zeroes outside the photograph are written by the copy and were
    // not there before.
    cv::Mat destination(box.height, box.width, CV_8UC3, cv::Scalar::all(77));
    EXPECT_EQ(copyAndCapture(destination, photograph, box.x, box.y, box.width, box.height),
              box.warns ? RegionNotice::OutOfBounds : RegionNotice::None);
    for (int i = 0; i < box.height; ++i) {
      for (int j = 0; j < box.width; ++j) {
        // Destination pixel (i, j) stands for photograph pixel (y + i, x + j): for the box at (-3,
        // -2), row 2, column 3 is the photograph's first pixel, and what lies before it is zero.
        const int r = box.y + i, c = box.x + j;
        const bool inside = r >= 0 && r < photograph.rows && c >= 0 && c < photograph.cols;
        const cv::Vec3b expected = inside ? photograph.at<cv::Vec3b>(r, c) : cv::Vec3b(0, 0, 0);
        ASSERT_EQ(destination.at<cv::Vec3b>(i, j), expected)
            << "box " << box.x << "," << box.y << " pixel " << i << "," << j;
      }
    }
  }
}

}  // namespace
}  // namespace tl
