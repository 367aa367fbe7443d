/*
 * Checks how detections are scored against hand-labelled lights, from single box pairs up to the
 * tallies of a whole photograph. The small builders at the top make labels and detections, which
 * go either through matchDetections, to see which index wins, or through countPhotograph, which
 * fills an EvaluationCounts. The tallies and the confusion table are then compared with numbers
 * worked out by hand. A match is decided by box overlap, and colour and shape then settle where it
 * is counted. The last two tests cover the word and number conversions, the grouping of label rows
 * and the timing summary.
 */
#include <gtest/gtest.h>

#include "evaluation.h"
#include "light_types.h"

namespace tl {
namespace {

// The file name is fixed because the tests pass countPhotograph the rows of one photograph at a
// time.
LabelledLight light(cv::Rect box, const char* colour, const char* shape) {
  return {"a.jpg", box, colour, shape};
}

Detection detection(int32_t type, cv::Rect box) {
  return {type, box.x, box.y, box.width, box.height};
}

// Uses EXPECT rather than ASSERT, so one wrong tally still lets the other two be reported, each
// labelled with `what`.
void expectTally(const Tally& t, int64_t trueDetections, int64_t misses, int64_t falseAlarms,
                 const std::string& what) {
  EXPECT_EQ(t.trueDetections, trueDetections) << what;
  EXPECT_EQ(t.misses, misses) << what;
  EXPECT_EQ(t.falseAlarms, falseAlarms) << what;
}

// Summing every cell lets a test check one cell for 1 and the total for 1, which together rule out
// a stray entry elsewhere, provided no cell is negative.
int64_t confusionTotal(const EvaluationCounts& c) {
  int64_t total = 0;
  for (const auto& row : c.confusion)
    for (int64_t n : row) total += n;
  return total;
}

// The even width matters: a box 10 wide at the same corner covers exactly half, which the
// threshold test needs.
const cv::Rect kHousing(100, 100, 20, 43);  // area 860

TEST(EvalMatching, OverlapThresholdIsInclusiveAtOneHalf) {
  struct Case {
    cv::Rect detected;
    bool matches;
  };
  // Overlap is intersection over union. For the box at 102,104 the shared part is 18 x 39 = 702,
  // and the union is 860 + 860 - 702 = 1018, about 0.69.
  const Case cases[] = {
      {{100, 100, 10, 43}, true},   // 430 / 860 = 0.5 exactly
      {{100, 100, 9, 43}, false},   // 387 / 860
      {{100, 100, 40, 43}, true},   // 860 / 1720 = 0.5 exactly
      {{100, 100, 41, 43}, false},  // 860 / 1763
      {{102, 104, 20, 43}, true},   // 702 / 1018
      {{110, 100, 20, 43}, false},  // 430 / 1290
  };
  for (const Case& c : cases) {
    EvaluationCounts counts;
    countPhotograph({light(kHousing, "red", "round")}, {detection(LightType::RedRound, c.detected)},
                    counts);
    const std::string what = "detected box " + std::to_string(c.detected.x) + "," +
                             std::to_string(c.detected.y) + " " + std::to_string(c.detected.width) +
                             "x" + std::to_string(c.detected.height);
    if (c.matches) {
      expectTally(counts.overall, 1, 0, 0, what);
    } else {
      // A pair below the threshold counts twice: the light is missed and the detection is a false
      // alarm.
      expectTally(counts.overall, 0, 1, 1, what);
    }
  }
}

TEST(EvalMatching, SecondDetectionOnOneLightIsAFalseAlarm) {
  // The closer Detection comes second in the list and still wins the light.
  const std::vector<Detection> detections = {
      detection(LightType::GreenLeftArrow, {103, 104, 20, 43}),
      detection(LightType::GreenUpArrow, {100, 101, 20, 43}),
  };
  // Both boxes pass the threshold: the first shares 17 x 39 = 663 of 1057, about 0.63, the second
  // 20 x 42 = 840 of 880, about 0.95. So list order alone would pick the wrong one.
  const std::vector<LightMatch> matches = matchDetections({kHousing}, detections);
  // Must stop here on failure, since the next line indexes the first match.
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].detection, 1);

  EvaluationCounts counts;
  countPhotograph({light(kHousing, "green", "up")}, detections, counts);
  expectTally(counts.overall, 1, 0, 1, "overall");
  expectTally(counts.byColour[1], 1, 0, 1, "green");
  expectTally(counts.byShape[2], 1, 0, 0, "up");
  expectTally(counts.byShape[1], 0, 0, 1, "left: the false alarm's detected shape");
  // Light type numbers start at 1, hence the minus 1. The row is the labelled type and the column
  // the detected one.
  EXPECT_EQ(counts.confusion[LightType::GreenUpArrow - 1][LightType::GreenUpArrow - 1], 1);
  // The false alarm has no labelled light to pair with, so it adds nothing to the confusion table.
  EXPECT_EQ(confusionTotal(counts), 1);
}

TEST(EvalMatching, WrongColourIsAMissAndAFalseAlarm) {
  EvaluationCounts counts;
  countPhotograph({light(kHousing, "red", "left")},
                  {detection(LightType::GreenLeftArrow, kHousing)}, counts);
  expectTally(counts.overall, 0, 1, 1, "overall");
  expectTally(counts.byColour[0], 0, 1, 0, "red");
  expectTally(counts.byColour[1], 0, 0, 1, "green");
  // Label and detection share this shape, so the miss and the false alarm both land here, while
  // the colour tallies split them.
  expectTally(counts.byShape[1], 0, 1, 1, "left");
  expectTally(counts.byLightType[LightType::RedLeftArrow - 1], 0, 1, 0, "red left arrow");
  expectTally(counts.byLightType[LightType::GreenLeftArrow - 1], 0, 0, 1, "green left arrow");
  // The boxes did match, so the pair is still recorded in the table although it scores as an
  // error.
  EXPECT_EQ(counts.confusion[LightType::RedLeftArrow - 1][LightType::GreenLeftArrow - 1], 1);
  EXPECT_EQ(confusionTotal(counts), 1);
}

TEST(EvalMatching, WrongShapeIsStillATrueDetection) {
  EvaluationCounts counts;
  countPhotograph({light(kHousing, "red", "round")},
                  {detection(LightType::RedRightArrow, kHousing)}, counts);
  // Colour alone decides a true detection. The shape error shows only in the confusion table.
  expectTally(counts.overall, 1, 0, 0, "overall");
  expectTally(counts.byColour[0], 1, 0, 0, "red");
  expectTally(counts.byShape[0], 1, 0, 0, "round, the labelled shape");
  expectTally(counts.byShape[3], 0, 0, 0, "right");
  expectTally(counts.byLightType[LightType::RedRound - 1], 1, 0, 0, "red round, the labelled type");
  expectTally(counts.byLightType[LightType::RedRightArrow - 1], 0, 0, 0, "red right arrow");
  EXPECT_EQ(counts.confusion[LightType::RedRound - 1][LightType::RedRightArrow - 1], 1);
  EXPECT_EQ(confusionTotal(counts), 1);
}

TEST(EvalMatching, PhotographWithoutLights) {
  // An empty box with empty words is the row of a photograph that has no lights, so it must not
  // count as a miss.
  const std::vector<LabelledLight> rows = {{"b.jpg", cv::Rect(), "", ""}};
  EvaluationCounts quiet;
  countPhotograph(rows, {}, quiet);
  expectTally(quiet.overall, 0, 0, 0, "nothing found");

  EvaluationCounts alarmed;
  countPhotograph(
      rows,
      {detection(LightType::RedRound, kHousing), detection(LightType::GreenRound, {0, 0, 10, 21})},
      alarmed);
  expectTally(alarmed.overall, 0, 0, 2, "overall");
  expectTally(alarmed.byColour[0], 0, 0, 1, "red");
  expectTally(alarmed.byColour[1], 0, 0, 1, "green");
  expectTally(alarmed.byShape[0], 0, 0, 2, "round");
}

TEST(EvalMatching, LightsOfOtherColoursAreNeitherMissedNorFalseAlarms) {
  for (const char* colour : {"unknown", "yellow", "off"}) {
    EvaluationCounts matched;
    countPhotograph({light(kHousing, colour, "unknown")},
                    {detection(LightType::RedRound, kHousing),
                     detection(LightType::RedRound, {400, 300, 20, 43})},
                    matched);
    // The first detection is absorbed by the ignored light, leaving one false alarm out of two.
    expectTally(matched.overall, 0, 0, 1, std::string(colour) + ": only the far one is false");
    EXPECT_EQ(matched.ignoredMatches, 1) << colour;
    EXPECT_EQ(confusionTotal(matched), 0) << colour;

    EvaluationCounts unmatched;
    countPhotograph({light(kHousing, colour, "round")}, {}, unmatched);
    expectTally(unmatched.overall, 0, 0, 0, std::string(colour) + " unmatched");
  }
}

TEST(EvalMatching, UnknownShapeCountsByColourOnly) {
  EvaluationCounts counts;
  // The second light lies far from the only detection, so it supplies the miss, while the first
  // supplies the true detection.
  countPhotograph(
      {light(kHousing, "green", "unknown"), light({300, 50, 20, 43}, "green", "unknown")},
      {detection(LightType::GreenRound, kHousing)}, counts);
  expectTally(counts.overall, 1, 1, 0, "overall");
  expectTally(counts.byColour[1], 1, 1, 0, "green");
  // Neither the hit nor the miss has a shape to be filed under, not even that of the detection.
  for (int s = 0; s < kShapeCount; ++s) expectTally(counts.byShape[s], 0, 0, 0, kShapeNames[s]);
  EXPECT_EQ(confusionTotal(counts), 0);
}

TEST(EvalMatching, EqualOverlapsGoToTheEarlierLight) {
  // One Detection exactly between two lights of equal overlap.
  const std::vector<cv::Rect> lights = {{0, 0, 20, 40}, {0, 10, 20, 40}};
  const std::vector<Detection> detections = {detection(LightType::RedRound, {0, 5, 20, 40})};
  const std::vector<LightMatch> matches = matchDetections(lights, detections);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].light, 0);
  EXPECT_EQ(matches[0].detection, 0);
}

TEST(EvalMatching, LightTypeWords) {
  struct Case {
    const char* colour;
    const char* shape;
    int32_t type;
  };
  const Case cases[] = {
      {"red", "round", LightType::RedRound},          {"red", "left", LightType::RedLeftArrow},
      {"red", "right", LightType::RedRightArrow},     {"red", "up", LightType::RedUpArrow},
      {"green", "round", LightType::GreenRound},      {"green", "left", LightType::GreenLeftArrow},
      {"green", "right", LightType::GreenRightArrow}, {"green", "up", LightType::GreenUpArrow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lightTypeOf(c.colour, c.shape), c.type);
    EXPECT_EQ(colourOfLightType(c.type), c.colour);
    EXPECT_EQ(shapeOfLightType(c.type), c.shape);
  }
  // Zero means no light type, given when either the colour or the shape is outside the eight pairs
  // above.
  EXPECT_EQ(lightTypeOf("yellow", "round"), 0);
  EXPECT_EQ(lightTypeOf("red", "unknown"), 0);
  // Numbers just outside the range give empty words instead of failing.
  EXPECT_EQ(colourOfLightType(0), "");
  EXPECT_EQ(shapeOfLightType(9), "");
}

TEST(EvalMatching, GroupsRowsByPhotographAndSummarisesTimes) {
  // The rows of b.jpg are deliberately split by a.jpg: grouping must join rows that are not
  // adjacent and keep the order of first appearance, not the alphabetical one.
  const std::vector<PhotographLabels> photographs = groupByPhotograph({
      {"b.jpg", kHousing, "red", "round"},
      {"a.jpg", cv::Rect(), "", ""},
      {"b.jpg", kHousing, "green", "up"},
  });
  ASSERT_EQ(photographs.size(), 2u);
  EXPECT_EQ(photographs[0].file, "b.jpg");
  EXPECT_EQ(photographs[0].rows.size(), 2u);
  EXPECT_EQ(photographs[1].file, "a.jpg");

  // The times are unsorted on purpose: in order they are 1, 4, 10, so the median is 4, whereas the
  // middle element as given is 1.
  EXPECT_DOUBLE_EQ(summariseTimes({4.0, 1.0, 10.0}).median, 4.0);
  EXPECT_DOUBLE_EQ(summariseTimes({4.0, 1.0, 10.0}).mean, 5.0);
  // With an even count the median is the mean of the middle two: (2 + 4) / 2 = 3.
  EXPECT_DOUBLE_EQ(summariseTimes({4.0, 1.0, 10.0, 2.0}).median, 3.0);
  // No times at all gives 0, not the NaN of dividing zero by zero.
  EXPECT_DOUBLE_EQ(summariseTimes({}).mean, 0.0);
}

}  // namespace
}  // namespace tl
