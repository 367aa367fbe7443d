#include "tl/core/bilinear_resize.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>

namespace tl {
namespace {

enum class Content { Random, PixelChecker, ChannelNoise, White };

// Content that spreads the values (random), or that sits at the ends of
// the byte range, where the fixed-point roundings show: 0/255 checkerboards
// of whole pixels or of single bytes, and all 255.
void paint(cv::Mat& image, Content content, cv::RNG& rng) {
  switch (content) {
    case Content::Random:
      rng.fill(image, cv::RNG::UNIFORM, 0, 256);
      break;
    case Content::PixelChecker:
      for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
          image.at<cv::Vec3b>(y, x) = cv::Vec3b::all((x + y) % 2 ? 255 : 0);
        }
      }
      break;
    case Content::ChannelNoise:
      rng.fill(image, cv::RNG::UNIFORM, 0, 2);
      image *= 255;
      break;
    case Content::White:
      image.setTo(cv::Scalar::all(255));
      break;
  }
}

std::string describe(cv::Size from, cv::Size to, int content, bool view) {
  return std::to_string(from.width) + "x" + std::to_string(from.height) + " to " +
         std::to_string(to.width) + "x" + std::to_string(to.height) + ", content " +
         std::to_string(content) + (view ? ", view" : ", continuous");
}

void expectSameAsLibrary(const cv::Mat& source, cv::Size size, const std::string& what) {
  cv::Mat expected;
  cv::resize(source, expected, size, 0, 0, cv::INTER_LINEAR);
  cv::Mat actual;
  resizeBilinear(source, actual, size);
  ASSERT_EQ(actual.size(), expected.size()) << what;
  ASSERT_EQ(actual.type(), expected.type()) << what;
  ASSERT_EQ(cv::countNonZero(actual.reshape(1) != expected.reshape(1)), 0) << what;
}

// The patch sizes, single rows and columns, a single pixel, and upscales of
// the small sources, against random source sizes of every shape.
TEST(BilinearResize, SameBytesAsTheLibraryOverSizesAndContents) {
  const cv::Size sizes[] = {{30, 60}, {40, 40}, {1, 1}, {1, 60}, {30, 1},
                            {7, 3},   {64, 64}, {113, 97}, {250, 290}};
  cv::RNG rng(20261221);
  for (const cv::Size size : sizes) {
    for (int i = 0; i < 160; ++i) {
      const cv::Size from(rng.uniform(1, 301), rng.uniform(1, 301));
      const int content = i % 4;
      const bool view = i % 8 >= 4;
      cv::Mat photograph(from.height + 9, from.width + 13, CV_8UC3);
      paint(photograph, static_cast<Content>(content), rng);
      const cv::Mat source = view
                                 ? photograph(cv::Rect(rng.uniform(0, 14), rng.uniform(0, 10),
                                                       from.width, from.height))
                                 : photograph(cv::Rect(cv::Point(), from)).clone();
      ASSERT_EQ(source.isContinuous(), !view || from.height == 1);
      expectSameAsLibrary(source, size, describe(from, size, content, view));
    }
  }
}

// Sizes the library treats apart: an exact halving of both sides averages,
// an equal size copies, and a halving of one side only stays bilinear.
TEST(BilinearResize, SameBytesAsTheLibraryWhereItTakesOtherPaths) {
  cv::RNG rng(7);
  cv::Mat photograph(130, 90, CV_8UC3);
  paint(photograph, Content::Random, rng);
  const cv::Mat source = photograph(cv::Rect(5, 3, 60, 120));
  for (const cv::Size size : {cv::Size(30, 60), cv::Size(60, 120), cv::Size(30, 120),
                              cv::Size(60, 60), cv::Size(20, 40), cv::Size(120, 240)}) {
    expectSameAsLibrary(source, size, describe(source.size(), size, 0, true));
  }
  cv::Mat grey(33, 21, CV_8UC1);
  paint(grey, Content::Random, rng);
  expectSameAsLibrary(grey, cv::Size(40, 40), "one channel");
}

TEST(BilinearResize, WritesOverItsSourceAndReplacesAWrongSizedDestination) {
  cv::RNG rng(11);
  cv::Mat image(47, 23, CV_8UC3);
  paint(image, Content::Random, rng);
  cv::Mat expected;
  cv::resize(image, expected, cv::Size(30, 60), 0, 0, cv::INTER_LINEAR);

  cv::Mat destination(5, 5, CV_8UC1, cv::Scalar(9));
  resizeBilinear(image, destination, cv::Size(30, 60));
  EXPECT_EQ(cv::countNonZero(destination.reshape(1) != expected.reshape(1)), 0);
  const uchar* buffer = destination.data;
  resizeBilinear(image, destination, cv::Size(30, 60));  // the right size: written in place
  EXPECT_EQ(destination.data, buffer);

  resizeBilinear(image, image, cv::Size(30, 60));
  ASSERT_EQ(image.size(), cv::Size(30, 60));
  EXPECT_EQ(cv::countNonZero(image.reshape(1) != expected.reshape(1)), 0);
}

}  // namespace
}  // namespace tl
