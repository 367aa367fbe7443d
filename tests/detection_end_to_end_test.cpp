// tl-detect on a drawn street with one red and one green light and a
// classifier file that accepts every housing as round.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "classifier_sets.h"
#include "detect_run.h"
#include "street_scene.h"
#include "tl/app/run/names.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/region_geometry.h"
#include "tl/io/classifier_file.h"

namespace tl {
namespace {

// The timing line's figures vary from run to run; everything else must not.
// Each figure, up to the "s" that follows it, becomes "#".
std::string withoutTimes(std::string output) {
  for (const std::string label : {"total time: ", "argv time:"}) {
    for (size_t at = output.find(label); at != std::string::npos; at = output.find(label, at + 1)) {
      const size_t start = at + label.size();
      const size_t end = output.find('s', start);
      if (end == std::string::npos) break;
      output.replace(start, end - start, "#");
    }
  }
  return output;
}

// Mean (blue, green, red) of the top edge of `box` on `image`, 3 pixels thick.
cv::Scalar topEdgeColour(const cv::Mat& image, const cv::Rect& box) {
  return cv::mean(image(cv::Rect(box.x, box.y - 1, box.width, 3)));
}

TEST(DetectionEndToEnd, ReportsAndDrawsARedAndAGreenLightTheSameOnEveryRun) {
  const std::vector<testing::DrawnLight> lights = {{LampColour::Red, {180, 60}, 16},
                                                   {LampColour::Green, {420, 90}, 16}};
  const cv::Mat photograph = testing::drawStreetScene({640, 360}, lights);

  // The lit lamps are the scene's only Candidates, red first.
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  ASSERT_EQ(candidates.size(), 2u);
  std::vector<cv::Rect> housingBoxes;
  for (size_t i = 0; i < 2; ++i) {
    const cv::Rect lamp = testing::litLampBox(lights[i]);
    ASSERT_EQ(candidates[i],
              (Candidate{lights[i].lampColour, lamp.x, lamp.y, lamp.width, lamp.height}));
    housingBoxes.push_back(
        computeHousingBox(lights[i].lampColour, lamp, photograph.cols, photograph.rows));
  }

  testing::DetectFolder folder;
  folder.addPhotograph("street.jpg", photograph, ".png");  // lossless: exact lamp colours
  ASSERT_TRUE(
      writeClassifierSet(testing::constantClassifierSet(1.0f), folder.file(kClassifierFileName)));

  char expectedLights[200];
  std::snprintf(expectedLights, sizeof expectedLights,
                "\t red round; position x: %d, position y: %d; \n"
                "\t green round; position x: %d, position y: %d; \n",
                housingBoxes[0].x, housingBoxes[0].y, housingBoxes[1].x, housingBoxes[1].y);
  const std::string expectedReport =
      "current frame:street.jpg; total time: #s, argv time:#s \n" + std::string(expectedLights);

  const testing::DetectRun first = testing::runDetect(folder.path());
  ASSERT_EQ(first.exitStatus, 0) << first.output << first.errors;
  EXPECT_EQ(withoutTimes(first.output), expectedReport + "detection complete. \n");
  EXPECT_EQ(withoutTimes(folder.report()), expectedReport);

  const cv::Mat copy = folder.savedCopy("street.jpg");
  ASSERT_EQ(copy.size(), photograph.size());
  const cv::Scalar redEdge = topEdgeColour(copy, housingBoxes[0]);
  const cv::Scalar greenEdge = topEdgeColour(copy, housingBoxes[1]);
  EXPECT_GT(redEdge[2], 180);
  EXPECT_LT(redEdge[1], 80);
  EXPECT_GT(greenEdge[1], 180);
  EXPECT_LT(greenEdge[2], 80);

  const testing::DetectRun second = testing::runDetect(folder.path());
  ASSERT_EQ(second.exitStatus, 0) << second.output << second.errors;
  EXPECT_EQ(withoutTimes(second.output), withoutTimes(first.output));
}

}  // namespace
}  // namespace tl
