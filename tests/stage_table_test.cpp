#include "stage_table.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

LabelledLight light(int x, int y, int w, int h, const char* colour, const char* shape) {
  return {"a.jpg", cv::Rect(x, y, w, h), colour, shape};
}

// A red Candidate at (50, 50, 10, 10) has the housing (45, 45, 20, 43) at
// scale 1.0; the label sits exactly there.
class StageTableTest : public ::testing::Test {
 protected:
  cv::Mat photograph = cv::Mat(200, 300, CV_8UC3, cv::Scalar(0, 0, 0));
  std::vector<LabelledLight> rows = {light(45, 45, 20, 43, "red", "left"),
                                     light(200, 100, 20, 43, "green", "round"),
                                     light(120, 40, 20, 43, "red", "round")};
  DetectionTrace trace{{{LampColour::Red, 50, 50, 10, 10}, {LampColour::Red, 125, 45, 10, 10}},
                       {},
                       {},
                       false,
                       {}};
  StageTable table;
  std::vector<StageCase> cases;
};

TEST_F(StageTableTest, CeilingFoundShapesAndFalseAlarmKinds) {
  const std::vector<Detection> detections = {
      {LightType::RedRound, 45, 45, 20, 43},   // on the red left light, wrong shape
      {LightType::RedUpArrow, 50, 55, 20, 43},  // a second box on it
      {LightType::GreenRound, 10, 150, 20, 43}  // on nothing
  };
  trace.acceptingScale = {0, 2, 3};
  countStages(rows, photograph, detections, trace, table, &cases);

  for (size_t t = 0; t < kStageThresholds.size(); ++t) {
    SCOPED_TRACE(kStageThresholds[t]);
    const ColourStages& red = table.stages[t][0];
    const ColourStages& green = table.stages[t][1];
    EXPECT_EQ(red.lights, 2);
    EXPECT_EQ(red.underCeiling, 2);
    EXPECT_EQ(red.found, 1);
    EXPECT_EQ(red.foundByScale[0], 1);
    EXPECT_EQ(red.shapesKnown, 1);
    EXPECT_EQ(red.shapesRight, 0);
    EXPECT_EQ(red.falseAlarms, 1);
    EXPECT_EQ(red.falseAlarmsByKind[static_cast<int>(FalseAlarmKind::SameColourLight)], 1);
    EXPECT_EQ(red.falseAlarmsByScale[2], 1);
    EXPECT_EQ(green.lights, 1);
    EXPECT_EQ(green.underCeiling, 0);  // no green Candidate
    EXPECT_EQ(green.falseAlarms, 1);
    EXPECT_EQ(green.falseAlarmsByKind[static_cast<int>(FalseAlarmKind::Nothing)], 1);
    EXPECT_EQ(green.falseAlarmsByScale[3], 1);
  }
  // The two false alarms and the red round light, missed under the ceiling.
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_FALSE(cases[0].falseAlarm);
  EXPECT_EQ(cases[0].box, rows[2].box);
  EXPECT_EQ(cases[0].other, cv::Rect(120, 40, 20, 43));  // the Candidate's housing at 1.0
  EXPECT_TRUE(cases[1].falseAlarm);
  EXPECT_EQ(cases[1].other, rows[0].box);
  EXPECT_TRUE(cases[2].falseAlarm);
  EXPECT_EQ(cases[2].colour, 1);
}

TEST_F(StageTableTest, LooserThresholdMatchesAShiftedBox) {
  // (50, 53, 20, 43) overlaps the label by IoU 0.44: a match at 0.3 only.
  const std::vector<Detection> detections = {{LightType::RedLeftArrow, 50, 53, 20, 43}};
  trace.acceptingScale = {1};
  countStages(rows, photograph, detections, trace, table);
  EXPECT_EQ(table.stages[0][0].found, 0);
  EXPECT_EQ(table.stages[0][0].falseAlarms, 1);
  EXPECT_EQ(table.stages[1][0].found, 1);
  EXPECT_EQ(table.stages[1][0].shapesRight, 1);
  EXPECT_EQ(table.stages[1][0].falseAlarms, 0);
}

TEST_F(StageTableTest, WideCeilingIsOverTheHousingsTried) {
  // The wide search's own boxes, not the Candidates' scale steps: the green
  // light is reached by a green box, the red round one by no box.
  trace.wide = true;
  trace.housingsTried = {{LampColour::Green, cv::Rect(201, 101, 20, 43)},
                         {LampColour::Red, cv::Rect(45, 45, 20, 43)},
                         {LampColour::Red, cv::Rect(200, 100, 20, 43)}};  // wrong colour there
  countStages(rows, photograph, {}, trace, table);
  EXPECT_EQ(table.stages[0][0].underCeiling, 1);
  EXPECT_EQ(table.stages[0][1].underCeiling, 1);
}

}  // namespace
}  // namespace tl
