// tl-eval's step-by-step detection finds what tl-detect's detection finds.
#include "traced_detection.h"

#include <gtest/gtest.h>

#include "classifier_sets.h"
#include "street_scene.h"
#include "temp_dir.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/detection.h"
#include "tl/io/classifier_file.h"

namespace tl {
namespace {

TEST(TracedDetection, FindsTheDetectionsOfTheCoreAndTellsHowItGotThere) {
  const cv::Mat photograph = testing::drawStreetScene(
      {640, 360}, {{LampColour::Red, {180, 60}, 16}, {LampColour::Green, {420, 90}, 16}});
  testing::TempDir dir;
  // The first set accepts whatever it is shown; the second has random weights, so its answers
  // depend on the picture.
  for (const ClassifierSet& set :
       {testing::constantClassifierSet(1.0f), testing::randomClassifierSet(3)}) {
    // Both rounds overwrite the same file, so it must be written before tracedDetection is given
    // its path.
    ASSERT_TRUE(writeClassifierSet(set, dir / "classifiers.bin"));
    std::vector<Detection> detections;
    DetectionTrace trace;
    ASSERT_TRUE(tracedDetection(dir / "classifiers.bin")(photograph, detections, trace));

    // The core gets the set from memory, the traced run from the file.
    EXPECT_EQ(detections, detectTrafficLights(photograph, set).detections);
    std::vector<Candidate> candidates;
    segmentLampColours(photograph, candidates);
    EXPECT_EQ(trace.candidates, candidates);
    EXPECT_EQ(trace.acceptingScale.size(), detections.size());
    // Unlike acceptingScale, this has an entry for rejected candidates too.
    EXPECT_EQ(trace.housingScores.size(), candidates.size());
  }
  std::vector<Detection> detections;
  DetectionTrace trace;
  // A missing classifier file is a failure, not an empty result.
  EXPECT_FALSE(tracedDetection(dir / "absent.bin")(photograph, detections, trace));
}

}  // namespace
}  // namespace tl
