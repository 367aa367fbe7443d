/*
 * Holds the lamp finder's spot search and its small closing to OpenCV's results. For whole masks,
 * one helper rebuilds the spots from contours and another runs findBrightSpots on the same input,
 * then compares box, area, peak and marked pixels index by index, so the order of the spots counts
 * too. Hand-made blocks with known answers cover the size limit and the marking threshold, and
 * closeSmallMask is compared pixel by pixel with a 3 x 3 closing.
 */
#include "wide/bright_spots.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace {

using tl::wide::BrightSpot;
using tl::wide::SpotList;

// What the lamp finder took the spots to be before it cut masks into runs:
// the library's outer outlines, each filled and cut back to the mask, in
// the order the library lists them.
struct OutlineSpot {
  cv::Rect box;
  // Has the size of box; 255 where the spot has a pixel, 0 elsewhere.
  cv::Mat pixels;
  int area;
  int peak;
};

// RETR_EXTERNAL lists no outline that lies in another's hole, so whatever is set in there counts
// towards the surrounding spot. A 20 x 20 ring (76 pixels) around a 12 x 12 ring (44) and two
// single pixels is one spot of area 122.
std::vector<OutlineSpot> outlineSpots(const cv::Mat& mask, const cv::Mat& topHat) {
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(mask.clone(), outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<OutlineSpot> spots;
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    OutlineSpot spot;
    spot.box = cv::boundingRect(outlines[i]);
    spot.pixels = cv::Mat::zeros(spot.box.size(), CV_8UC1);
    // The negative offset moves the outline from mask coordinates into the box-sized image.
    cv::drawContours(spot.pixels, outlines, static_cast<int>(i), cv::Scalar(255), cv::FILLED,
                     cv::LINE_8, cv::noArray(), 0, -spot.box.tl());
    // Filling paints the holes as well; the mask takes their unset pixels out again and leaves the
    // set ones.
    spot.pixels &= mask(spot.box);
    spot.area = cv::countNonZero(spot.pixels);
    double peak = 0.0;
    // Only the spot's own pixels count, so a brighter value in an unset part of the box cannot
    // become the peak.
    cv::minMaxLoc(topHat(spot.box), nullptr, &peak, nullptr, nullptr, spot.pixels);
    spot.peak = static_cast<int>(peak);
    spots.push_back(spot);
  }
  return spots;
}

void expectSameSpots(const cv::Mat& mask, const cv::Mat& topHat) {
  const std::vector<OutlineSpot> expected = outlineSpots(mask, topHat);
  // Unequal steps of opposite sign make a forgotten offset or swapped axes show in the boxes.
  const cv::Point offset(7, -3);
  SpotList found;
  tl::wide::findBrightSpots(mask, topHat, offset, 0, found);
  // Stops this helper before it indexes past the shorter list; the caller goes on with its next
  // case.
  ASSERT_EQ(found.spots.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("spot " + std::to_string(i));
    const BrightSpot& spot = found.spots[i];
    EXPECT_EQ(spot.box, expected[i].box + offset);
    EXPECT_EQ(spot.area, expected[i].area);
    EXPECT_EQ(spot.peak, expected[i].peak);
    // Threshold 0 marks every pixel of the spot.
    const cv::Mat pixels = tl::wide::markSpotAbove(found, spot, topHat, offset, 0);
    EXPECT_EQ(cv::countNonZero(pixels != expected[i].pixels), 0);
  }
}

TEST(BrightSpots, AgreeWithTheLibrarysFilledOuterOutlines) {
  // Rings with spots in their holes (and rings in those), spots touching
  // only at corners, spots on every edge, and random masks from sparse to
  // dense, where holes within holes are common.
  cv::Mat shapes = cv::Mat::zeros(40, 50, CV_8UC1);
  cv::rectangle(shapes, cv::Rect(2, 2, 20, 20), cv::Scalar(255), 1);
  cv::rectangle(shapes, cv::Rect(6, 6, 12, 12), cv::Scalar(255), 1);
  shapes.at<uchar>(11, 11) = 255;
  shapes.at<uchar>(4, 4) = 255;
  // Diagonal neighbours join, so these three pixels are one spot with the box (30, 25), 2 wide and
  // 3 high.
  shapes.at<uchar>(25, 30) = shapes.at<uchar>(26, 31) = shapes.at<uchar>(27, 30) = 255;
  shapes.at<uchar>(0, 49) = shapes.at<uchar>(39, 0) = shapes.at<uchar>(39, 49) = 255;
  cv::rectangle(shapes, cv::Rect(30, 0, 10, 8), cv::Scalar(255), 1);
  cv::circle(shapes, cv::Point(40, 30), 6, cv::Scalar(255), 1);
  cv::Mat topHat(shapes.size(), CV_8UC1);
  cv::randu(topHat, 0, 256);
  {
    SCOPED_TRACE("drawn shapes");
    expectSameSpots(shapes, topHat);
  }
  for (const int percent : {3, 20, 45, 60, 100}) {
    SCOPED_TRACE("random, " + std::to_string(percent) + " % set");
    cv::Mat noise(61, 83, CV_8UC1);
    cv::randu(noise, 0, 100);
    // The noise runs from 0 to 99, so 100 percent sets every pixel and gives one spot as large as
    // the image.
    const cv::Mat mask = noise < percent;
    cv::Mat hat(mask.size(), CV_8UC1);
    cv::randu(hat, 0, 256);
    expectSameSpots(mask, hat);
  }
  SCOPED_TRACE("empty");
  expectSameSpots(cv::Mat::zeros(5, 9, CV_8UC1), cv::Mat::zeros(5, 9, CV_8UC1));
}

TEST(BrightSpots, SmallSpotsLeaveAndMarksFollowTheThreshold) {
  cv::Mat mask = cv::Mat::zeros(12, 12, CV_8UC1);
  mask(cv::Rect(1, 1, 2, 2)) = 255;  // longer side 2
  mask(cv::Rect(5, 5, 4, 3)) = 255;  // longer side 4
  cv::Mat topHat = cv::Mat::zeros(mask.size(), CV_8UC1);
  topHat(cv::Rect(5, 5, 2, 3)) = 40;
  topHat(cv::Rect(7, 5, 2, 3)) = 90;
  SpotList found;
  tl::wide::findBrightSpots(mask, topHat, cv::Point(), 3, found);
  ASSERT_EQ(found.spots.size(), 1u);
  const BrightSpot& spot = found.spots[0];
  EXPECT_EQ(spot.box, cv::Rect(5, 5, 4, 3));
  EXPECT_EQ(spot.area, 12);
  EXPECT_EQ(spot.peak, 90);
  // 50 lies between the two halves' values. The mark is in box coordinates, so image columns 7 and
  // 8 become columns 2 and 3.
  const cv::Mat above = tl::wide::markSpotAbove(found, spot, topHat, cv::Point(), 50);
  cv::Mat expected = cv::Mat::zeros(3, 4, CV_8UC1);
  expected(cv::Rect(2, 0, 2, 3)) = 255;
  EXPECT_EQ(cv::countNonZero(above != expected), 0);
}

TEST(BrightSpots, SmallClosingIsTheLibrarysClosing) {
  // Single rows and columns, a single pixel, and boxes of spots' sizes,
  // sparse to full.
  const cv::Size sizes[] = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {5, 3}, {17, 11}, {40, 26}};
  int seed = 0;
  for (const cv::Size size : sizes) {
    for (const int percent : {10, 50, 85}) {
      SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                   std::to_string(percent) + " % set");
      // A seed of its own for each case keeps its mask the same when other draws change.
      cv::RNG random(++seed);
      cv::Mat noise(size, CV_8UC1);
      random.fill(noise, cv::RNG::UNIFORM, 0, 100);
      cv::Mat mask = noise < percent;
      cv::Mat expected;
      // Must come before closeSmallMask, which changes the mask in place. By default OpenCV lets
      // pixels beyond the border have no influence, which matters most in the one-pixel-wide
      // sizes.
      cv::morphologyEx(mask, expected, cv::MORPH_CLOSE,
                       cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
      tl::wide::closeSmallMask(mask);
      EXPECT_EQ(cv::countNonZero(mask != expected), 0);
    }
  }
}

}  // namespace
