/*
 * Calls detectTrafficLights without a photograph and then without a classifier file, checking the
 * return value, the printed text and the caller's detections.
 */
#include "tl/pipeline.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(Pipeline, AbsentPhotographIsReportedAndLeavesDetectionsAlone) {
  // One entry is there beforehand, so clearing or appending would change the size checked below.
  std::vector<Detection> detections = {{5, 1, 2, 3, 4}};
  testing::internal::CaptureStdout();
  const bool processed = detectTrafficLights(cv::Mat(), detections, "no-such-classifier-file.bin");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "load image error!\n");
  EXPECT_FALSE(processed);
  ASSERT_EQ(detections.size(), 1u);
}

TEST(Pipeline, MissingClassifierFileGivesFalseAndNoDetections) {
  std::vector<Detection> detections;
  cv::Mat photograph(48, 64, CV_8UC3, cv::Scalar(0, 0, 255));
  testing::internal::CaptureStdout();
  // Nothing is printed here, so the false result is the caller's only sign of failure.
  EXPECT_FALSE(detectTrafficLights(photograph, detections, "no-such-classifier-file.bin"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(detections.empty());
}

}  // namespace
}  // namespace tl
