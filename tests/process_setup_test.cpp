/*
 * Checks that the process-wide setup leaves OpenCV with one thread and that the features of a
 * drawn street scene keep their exact bits: they are computed once before the setup and once after
 * it, by the same helper.
 */
#include "tl/app/run/process_setup.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <vector>

#include "feature_compare.h"
#include "street_scene.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/verification.h"

namespace tl {
namespace {

// The features of every Candidate of `scene` at every scale, one after
// another.
FeatureVector everyFeature(const cv::Mat& scene) {
  std::vector<Candidate> candidates;
  segmentLampColours(scene, candidates);
  FeatureVector all;
  ScaleStep step;
  for (const Candidate& candidate : candidates) {
    for (float scale : verificationScales) {
      if (!computeScaleStep(scene, candidate, scale, step)) continue;
      all.insert(all.end(), step.housingFeatures.begin(), step.housingFeatures.end());
      all.insert(all.end(), step.lampFeatures.begin(), step.lampFeatures.end());
    }
  }
  return all;
}

TEST(ProcessSetup, RunsOnOneThreadAndChangesNoFeature) {
  const cv::Mat scene = testing::drawStreetScene(
      {1280, 720}, {{LampColour::Red, {300, 120}, 14}, {LampColour::Green, {900, 200}, 11}});
  const FeatureVector before = everyFeature(scene);
  // Two empty vectors would compare equal, so the scene must yield at least one feature for the
  // last check to mean anything.
  ASSERT_FALSE(before.empty());

  prepareProcessForDetection();
  EXPECT_EQ(cv::getNumThreads(), 1);
  EXPECT_TRUE(testing::sameBits(everyFeature(scene), before));
}

}  // namespace
}  // namespace tl
