// The classifier file shipped in demo/ is usable and finds the lights of the
// demo photographs it was not trained on.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "evaluation.h"
#include "labels.h"
#include "stage_table.h"
#include "tl/core/classic_in_wide.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/detection.h"
#include "tl/io/classifier_file.h"
#include "tl/io/classifier_file_name.h"

namespace tl {
namespace {

const std::string kDemoFolder = std::string(TL_SOURCE_DIR) + "/demo";

// Lamps too small for the colour stage are in the demo photographs as on
// real streets; what the file can be asked is to find the lights the colour
// stage reaches, with boxes that overlap their housings (the detector's box
// has one aspect, housings many, hence IoU 0.3), and little else.
TEST(DefaultClassifier, LoadsAndFindsTheDemoLights) {
  const std::string classifierPath = kDemoFolder + "/" + kClassifierFileName;
  const ClassifierFileRead read = readClassifierFile(classifierPath);
  ASSERT_TRUE(read) << read.reason();
  const ClassifierSet& set = *read;

  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(kDemoFolder + "/test data/labels.csv", rows, error)) << error;
  StageTable table;
  for (const PhotographLabels& photograph : groupByPhotograph(rows)) {
    const cv::Mat image = cv::imread(kDemoFolder + "/test data/" + photograph.file);
    ASSERT_FALSE(image.empty()) << photograph.file;
    DetectionTrace trace;
    segmentLampColours(image, trace.candidates);
    countStages(photograph.rows, image, detectTrafficLights(image, set).detections, trace, table);
  }
  const std::array<ColourStages, kColourCount>& loose = table.stages[1];
  int64_t reachable = 0, found = 0, falseAlarms = 0;
  for (const ColourStages& colour : loose) {
    EXPECT_GT(colour.found, 0) << "no light of one colour found";
    reachable += colour.underCeiling;
    found += colour.found;
    falseAlarms += colour.falseAlarms;
  }
  // On 300 held-out generated scenes the file finds 0.96 of the reachable
  // lights at IoU 0.3 with precision 0.82 (docs/classifier-files.md).
  ASSERT_GE(reachable, 8);
  EXPECT_GE(found, reachable * 8 / 10) << found << " of " << reachable;
  EXPECT_GE(found, (found + falseAlarms) * 80 / 100) << falseAlarms << " false alarms";
}

// The wide file adds the lights the classic search finds with the classic
// file it carries; that must be the shipped one, so a new classic file means
// scripts/make-wide-classifier.sh --shapes-only.
TEST(DefaultClassifier, TheWideFileCarriesTheShippedClassicFile) {
  const ClassifierFileRead classic = readClassifierFile(kDemoFolder + "/" + kClassifierFileName);
  const ClassifierFileRead wide = readClassifierFile(kDemoFolder + "/" + kWideClassifierFileName);
  ASSERT_TRUE(classic) << classic.reason();
  ASSERT_TRUE(wide) << wide.reason();
  const std::optional<ClassifierSet> carried = classicPartOf(*wide);
  ASSERT_TRUE(carried.has_value());
  for (int role = 0; role < kClassifierRoles; ++role) {
    const std::size_t k = static_cast<std::size_t>(role);
    EXPECT_EQ(carried->biases[k], classic->biases[k]) << kClassifierRoleNames[role];
    EXPECT_EQ(carried->weights[k], classic->weights[k]) << kClassifierRoleNames[role];
  }
}

}  // namespace
}  // namespace tl
