#include "tl/core/grey_conversion.h"

#include "cpu_dispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/imgproc.hpp>

namespace tl {
namespace {

// Every 24-bit colour once, in rows as short as the patches' (30 and 40
// pixels), and a few more to fill the last row.
cv::Mat everyColour(int width) {
  const int colours = 1 << 24;
  const int rows = (colours + width - 1) / width;
  cv::Mat image(rows, width, CV_8UC3, cv::Scalar(1, 2, 3));
  uint8_t* pixel = image.ptr<uint8_t>(0);
  for (int colour = 0; colour < colours; ++colour, pixel += 3) {
    pixel[0] = static_cast<uint8_t>(colour);
    pixel[1] = static_cast<uint8_t>(colour >> 8);
    pixel[2] = static_cast<uint8_t>(colour >> 16);
  }
  return image;
}

TEST(GreyConversion, EveryColourAsTheLibraryConvertsItRowByRow) {
  // On both paths; the vector one takes sixteen pixels at a time, so a
  // patch of 1,600 pixels ends on a whole step and one of 1,800 does not.
  for (const bool portable : {false, true}) {
    cpu::forcePortablePath(portable);
    for (int width : {30, 40}) {
      SCOPED_TRACE(std::string(portable ? "portable" : "vector") + " path, rows of " +
                   std::to_string(width));
      const cv::Mat colour = everyColour(width);
      cv::Mat rowByRow;
      cv::cvtColor(colour, rowByRow, cv::COLOR_RGB2GRAY);
      cv::Mat grey;
      convertToGrey(colour, grey);
      ASSERT_EQ(grey.size(), colour.size());
      ASSERT_EQ(grey.type(), CV_8UC1);
      EXPECT_EQ(cv::countNonZero(grey != rowByRow), 0);
      for (const cv::Size patch : {cv::Size(30, 60), cv::Size(40, 40), cv::Size(3, 7)}) {
        SCOPED_TRACE(std::to_string(patch.width) + " x " + std::to_string(patch.height));
        cv::Mat part(patch, CV_8UC3);
        cv::RNG(patch.area()).fill(part, cv::RNG::UNIFORM, 0, 256);
        cv::Mat expected;
        cv::cvtColor(part, expected, cv::COLOR_RGB2GRAY);
        convertToGrey(part, grey);
        EXPECT_EQ(cv::countNonZero(grey != expected), 0);
      }
    }
  }
  cpu::forcePortablePath(false);
}

TEST(GreyConversion, ViewsWithARowStrideAndReusedOutputs) {
  cv::Mat photograph(90, 70, CV_8UC3);
  cv::RNG(3).fill(photograph, cv::RNG::UNIFORM, 0, 256);
  const cv::Mat view = photograph(cv::Rect(11, 7, 40, 40));
  ASSERT_FALSE(view.isContinuous());
  cv::Mat expected;
  cv::cvtColor(view, expected, cv::COLOR_RGB2GRAY);

  cv::Mat grey(3, 5, CV_8UC1, cv::Scalar(9));  // the wrong size: replaced
  convertToGrey(view, grey);
  EXPECT_EQ(cv::countNonZero(grey != expected), 0);
  const uint8_t* buffer = grey.data;
  convertToGrey(view.clone(), grey);  // the right size: written in place
  EXPECT_EQ(grey.data, buffer);
  EXPECT_EQ(cv::countNonZero(grey != expected), 0);
}

}  // namespace
}  // namespace tl
