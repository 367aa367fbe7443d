// The classifier file shipped in demo/ is usable and finds the lights of the
// demo photographs it was not trained on.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "evaluation.h"
#include "labels.h"
#include "tl/app/names.h"
#include "tl/core/detection.h"
#include "tl/io/classifier_file.h"

namespace tl {
namespace {

const std::string kDemoFolder = std::string(TL_SOURCE_DIR) + "/demo";

TEST(DefaultClassifier, LoadsAndFindsTheDemoLights) {
  const std::string classifierPath = kDemoFolder + "/" + kClassifierFileName;
  ClassifierSet set;
  ASSERT_EQ(readClassifierFile(set, classifierPath), ClassifierFileStatus::Usable);

  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(kDemoFolder + "/test data/labels.csv", rows, error)) << error;
  EvaluationCounts counts;
  for (const PhotographLabels& photograph : groupByPhotograph(rows)) {
    const cv::Mat image = cv::imread(kDemoFolder + "/test data/" + photograph.file);
    ASSERT_FALSE(image.empty()) << photograph.file;
    countPhotograph(photograph.rows, detectTrafficLights(image, set).detections, counts);
  }
  ASSERT_GT(counts.overall.trueDetections + counts.overall.misses, 10);
  EXPECT_GE(recallOf(counts.overall).value_or(0.0), 0.8);
  EXPECT_GE(precisionOf(counts.overall).value_or(0.0), 0.9);
}

}  // namespace
}  // namespace tl
