#include "wide/lazy_hsv.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>

#include "cpu_dispatch.h"
#include "tl/core/adaptive_lamps.h"

namespace {

// Sixteen photographs of 1024 x 1024 pixels hold every one of the 2^24
// colours once; each is read through the lazy HSV in boxes that overlap,
// cross the stretches of a row at odd places and reach the edges.
TEST(LazyHsv, EveryColourHasTheLibrarysHsvBytesAndBrightness) {
  constexpr int kSide = 1024;
  for (int part = 0; part < 16; ++part) {
    SCOPED_TRACE("colours from " + std::to_string(part << 20));
    cv::Mat photograph(kSide, kSide, CV_8UC3);
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        const int colour = (part << 20) | (r << 10) | c;
        photograph.at<cv::Vec3b>(r, c) =
            cv::Vec3b(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
      }
    }
    cv::Mat expected;
    cv::cvtColor(photograph, expected, cv::COLOR_BGR2HSV);
    for (const bool portable : {false, true}) {
      SCOPED_TRACE(portable ? "portable path" : "vector path");
      tl::cpu::forcePortablePath(portable);
      tl::wide::LazyHsv lazy(photograph);
      cv::RNG random(part);
      for (int k = 0; k < 300; ++k) {
        const cv::Rect box(random.uniform(-20, kSide), random.uniform(-20, kSide),
                           random.uniform(1, 90), random.uniform(1, 60));
        const cv::Rect inside = box & cv::Rect(0, 0, kSide, kSide);
        const cv::Mat read = lazy.region(box);
        ASSERT_EQ(read.size(), inside.size());
        if (inside.empty()) continue;
        ASSERT_EQ(cv::countNonZero(read.reshape(1) != expected(inside).reshape(1)), 0)
            << "box " << box;
      }
      // Then the whole photograph, most of it read for the first time.
      ASSERT_EQ(cv::countNonZero(lazy.region(cv::Rect(0, 0, kSide, kSide)).reshape(1) !=
                                 expected.reshape(1)),
                0);
    }
    tl::cpu::forcePortablePath(false);
    cv::Mat value;
    cv::extractChannel(expected, value, 2);
    // A view whose rows are not whole, and the whole, on both paths.
    const cv::Rect view(3, 1, kSide - 10, kSide - 1);
    for (const bool portable : {false, true}) {
      SCOPED_TRACE(portable ? "portable path" : "vector path");
      tl::cpu::forcePortablePath(portable);
      EXPECT_EQ(cv::countNonZero(tl::brightnessOf(photograph) != value), 0);
      EXPECT_EQ(cv::countNonZero(tl::brightnessOf(photograph(view)) != value(view)), 0);
    }
    tl::cpu::forcePortablePath(false);
  }
}

}  // namespace
