// tl-stats --search wide: the wide search's ceiling on a drawn scene.
#include <gtest/gtest.h>

#include "labels.h"
#include "street_scene.h"
#include "wide_statistics.h"

namespace tl {
namespace {

TEST(WideStatistics, TheCeilingReachesDrawnHousings) {
  const testing::DrawnLight red{LampColour::Red, {100, 80}, 12};
  const testing::DrawnLight green{LampColour::Green, {300, 80}, 12};
  const cv::Mat scene = testing::drawStreetScene(cv::Size(480, 320), {red, green});
  // The labels use the very boxes of the drawn housings, so the overlap measured is that of the
  // hypotheses and not of inexact labels.
  const std::vector<LabelledLight> rows = {
      {"a.jpg", testing::housingBox(red), "red", "round"},
      {"a.jpg", testing::housingBox(green), "green", "round"},
      {"a.jpg", cv::Rect(400, 250, 20, 40), "green", "round"}};  // nothing drawn there
  WideStatistics statistics;
  addWideStatistics(scene, rows, statistics);
  EXPECT_EQ(statistics.photographs, 1);
  EXPECT_GT(statistics.hypotheses, 0);
  // Not every hypothesis has to be scored, so this is an upper bound and not an equality.
  EXPECT_LE(statistics.hypothesesScored, statistics.hypotheses);
  EXPECT_EQ(statistics.colours[0].lights, 1);
  // Both green rows count as lights, including the one with nothing drawn at its place.
  EXPECT_EQ(statistics.colours[1].lights, 2);
  EXPECT_EQ(statistics.colours[0].reached[1], 1);  // IoU 0.3
  // One of the two green lights is reached: the undrawn one stays in the total and so lowers the
  // ceiling.
  EXPECT_EQ(statistics.colours[1].reached[1], 1);
  EXPECT_EQ(statistics.colours[1].lampInside, 1);
  const std::string text = formatWideStatistics(statistics);
  EXPECT_NE(text.find("wide search: 1 photographs"), std::string::npos) << text;
}

}  // namespace
}  // namespace tl
