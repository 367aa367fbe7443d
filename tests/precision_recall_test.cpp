// Housing scores at every scale, the Detections a threshold on them gives,
// the curves over the threshold and their average precision.
#include "precision_recall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "photograph_details.h"
#include "run_tool.h"
#include "street_scene.h"
#include "temp_dir.h"
#include "tl/core/colour_segmentation.h"
#include "tl/io/classifier_file.h"

namespace tl {
namespace {

const float kNone = std::numeric_limits<float>::quiet_NaN();

CandidateScores ladder(std::initializer_list<float> scores, const cv::Rect& box,
                       int32_t lightType = LightType::RedRound) {
  CandidateScores candidate;
  int k = 0;
  for (float s : scores) {
    // Each scale a little wider, so the Detection tells which one it came from.
    candidate[k] = {s, lightType, cv::Rect(box.x, box.y, box.width + k, box.height)};
    ++k;
  }
  return candidate;
}

TEST(HousingScores, ThresholdPicksTheFirstScaleAboveIt) {
  const std::vector<CandidateScores> scores = {
      ladder({0.5f, 2.0f, kNone, 3.0f, -1.0f, -2.0f}, {10, 10, 20, 43}),
      ladder({kNone, kNone, kNone, kNone, kNone, kNone}, {50, 10, 20, 43}),
      ladder({-0.5f, -0.2f, -3.0f, -3.0f, -3.0f, -3.0f}, {90, 10, 20, 43}, LightType::GreenUpArrow),
  };
  struct Case {
    float threshold;
    std::vector<int> scaleOfEach;  // per Detection in order, with the candidate's x
    std::vector<int> xOfEach;
  };
  const Case cases[] = {
      {0.0f, {0}, {10}},        {1.0f, {1}, {10}},  {2.5f, {3}, {10}},
      {3.0f, {}, {}},           {-0.3f, {0, 1}, {10, 90}}, {-10.0f, {0, 0}, {10, 90}},
  };
  for (const Case& c : cases) {
    const std::vector<ThresholdDetection> found = detectionsAbove(scores, c.threshold);
    ASSERT_EQ(found.size(), c.scaleOfEach.size()) << c.threshold;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].scaleIndex, c.scaleOfEach[i]) << c.threshold;
      EXPECT_EQ(found[i].detection.x, c.xOfEach[i]) << c.threshold;
      EXPECT_EQ(found[i].detection.width, 20 + c.scaleOfEach[i]) << c.threshold;
      EXPECT_GT(found[i].housingScore, c.threshold);
    }
  }
  EXPECT_EQ(detectionsAbove(scores, -0.3f)[1].detection.lightType, LightType::GreenUpArrow);
}

// With the shipped classifier file on a drawn street: the scores recorded
// beside verification give back, at threshold 0, exactly its Detections.
TEST(HousingScores, ThresholdZeroIsTheDetector) {
  const ClassifierFileRead read =
      readClassifierFile(std::string(TL_SOURCE_DIR) + "/demo/parm_for_SVM20141113.bin");
  ASSERT_TRUE(read) << read.reason();
  const ClassifierSet& classifiers = *read;
  const cv::Mat scene = testing::drawStreetScene(
      {640, 360}, {{LampColour::Red, {100, 60}, 14}, {LampColour::Green, {300, 80}, 10},
                   {LampColour::Red, {500, 40}, 22}, {LampColour::Green, {420, 150}, 8}});
  std::vector<Candidate> candidates;
  segmentLampColours(scene, candidates);
  ASSERT_FALSE(candidates.empty());
  HousingScoreRecorder recorder(candidates, classifiers);
  Verification found;
  verifyCandidates(scene, candidates, classifiers, found,
                   [&recorder](const ScaleTrial& trial) { recorder.observe(trial); });
  recorder.completeUntried(scene);
  const std::vector<Detection>& detections = found.detections;
  ASSERT_FALSE(detections.empty());

  std::vector<Detection> atZero;
  for (const ThresholdDetection& d : detectionsAbove(recorder.scores(), 0.0f)) {
    atZero.push_back(d.detection);
  }
  EXPECT_EQ(atZero, detections);
  // The scores recorded are the detector's own housing scores.
  const std::vector<ThresholdDetection> scored = detectionsAbove(recorder.scores(), 0.0f);
  for (std::size_t i = 0; i < scored.size() && i < found.housingScores.size(); ++i) {
    EXPECT_EQ(scored[i].housingScore, found.housingScores[i]) << i;
  }
  // Every scale of every red or green Candidate has been scored.
  for (const CandidateScores& candidate : recorder.scores()) {
    int scored = 0;
    for (const ScaleScore& s : candidate) scored += std::isfinite(s.housingScore) ? 1 : 0;
    EXPECT_GE(scored, 1);
  }
}

TEST(PrecisionRecall, AveragePrecisionIsTheAreaUnderTheEnvelope) {
  struct Case {
    std::vector<std::pair<double, double>> points;  // (recall, precision)
    std::optional<double> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{1.0, 1.0}}, 1.0},
      {{{0.5, 1.0}, {1.0, 0.5}}, 0.75},
      {{{1.0, 0.5}, {0.5, 1.0}}, 0.75},                // any order
      {{{0.2, 0.5}, {0.4, 1.0}}, 0.4},                 // lower precision raised to the best after it
      {{{0.5, 0.8}, {0.5, 0.4}, {0.5, 0.6}}, 0.4},     // one recall, best precision
      {{{0.0, 1.0}, {0.25, 1.0}, {0.25, 0.5}, {0.75, 0.5}}, 0.25 + 0.25},
  };
  for (const Case& c : cases) {
    const std::optional<double> ap = averagePrecision(c.points);
    ASSERT_EQ(ap.has_value(), c.expected.has_value());
    if (ap) {
      EXPECT_DOUBLE_EQ(*ap, *c.expected);
    }
  }
}

// One photograph: a red light found at score 1.0, a false alarm at 0.5 and a
// green light whose Candidate scores only -1.0.
EvaluatedPhotograph smallOutcome() {
  EvaluatedPhotograph outcome;
  outcome.file = "a.png";
  outcome.rows = {{"a.png", {10, 10, 20, 43}, "red", "round"},
                  {"a.png", {100, 10, 20, 43}, "green", "left"},
                  {"a.png", {200, 10, 20, 43}, "yellow", "round"}};
  outcome.housingScores = {
      ladder({1.0f, kNone, kNone, kNone, kNone, kNone}, {10, 10, 20, 43}),
      ladder({0.5f, kNone, kNone, kNone, kNone, kNone}, {300, 10, 20, 43}),
      ladder({-1.0f, kNone, kNone, kNone, kNone, kNone}, {100, 10, 20, 43}, LightType::GreenLeftArrow),
      ladder({2.0f, kNone, kNone, kNone, kNone, kNone}, {200, 10, 20, 43}),
  };
  for (const ThresholdDetection& d : detectionsAbove(outcome.housingScores, 0.0f)) {
    outcome.detections.push_back(d.detection);
  }
  return outcome;
}

TEST(PrecisionRecall, SweepCountsEveryThresholdAsTheEvaluationDoes) {
  const PrecisionRecallCurves curves = sweepPrecisionRecall({smallOutcome()});
  ASSERT_FALSE(curves.points.empty());
  for (std::size_t i = 1; i < curves.points.size(); ++i) {
    EXPECT_GT(curves.points[i - 1].threshold, curves.points[i].threshold);
  }
  const CurvePoint& shipped = curves.points[curves.operatingPoint];
  EXPECT_EQ(shipped.threshold, 0.0f);
  EXPECT_EQ(shipped.byColour[0].trueDetections, 1);
  EXPECT_EQ(shipped.byColour[0].falseAlarms, 1);
  EXPECT_EQ(shipped.byColour[1].misses, 1);
  // The lowest threshold finds the green light too.
  EXPECT_EQ(curves.points.back().byColour[1].trueDetections, 1);
  // Red: precision 1 at recall 1 once the false alarm is cut off.
  ASSERT_TRUE(curves.averagePrecision[0]);
  EXPECT_DOUBLE_EQ(*curves.averagePrecision[0], 1.0);
  ASSERT_TRUE(curves.averagePrecision[1]);
  EXPECT_DOUBLE_EQ(*curves.averagePrecision[1], 1.0);
  ASSERT_TRUE(curves.overallAveragePrecision);
  // Overall: the mean of the colours', as COCO averages its categories.
  EXPECT_DOUBLE_EQ(*curves.overallAveragePrecision, 1.0);
  EXPECT_EQ(curves.highestThreshold, curves.points.front().threshold);
  EXPECT_LT(curves.lowestThreshold, -1.0f);
  EXPECT_EQ(curves.rankedDetections, 4u);
}

// The ranked average precision takes the Detections above one threshold
// best first: a false alarm ranked above a true detection costs precision,
// a Detection on a yellow light counts neither way, and a second one on a
// light is false.
TEST(PrecisionRecall, RankedAveragePrecisionCountsAsCocoDoes) {
  EvaluatedPhotograph outcome;
  outcome.rows = {{"a.png", {10, 10, 20, 43}, "red", "round"},
                  {"a.png", {100, 10, 20, 43}, "red", "left"},
                  {"a.png", {200, 10, 20, 43}, "yellow", "round"}};
  outcome.housingScores = {
      ladder({0.9f, kNone, kNone, kNone, kNone, kNone}, {10, 10, 20, 43}),
      ladder({1.5f, kNone, kNone, kNone, kNone, kNone}, {400, 10, 20, 43}),   // false alarm
      ladder({2.0f, kNone, kNone, kNone, kNone, kNone}, {200, 10, 20, 43}),   // on the yellow light
      ladder({0.2f, kNone, kNone, kNone, kNone, kNone}, {11, 10, 20, 43}),    // again the first light
      ladder({-0.5f, kNone, kNone, kNone, kNone, kNone}, {100, 10, 20, 43}),
  };
  // Ranked: 1.5 false, 0.9 true (recall 1/2, precision 1/2), 0.2 false,
  // -0.5 true (recall 1, precision 2/4).
  EXPECT_DOUBLE_EQ(*rankedAveragePrecision({outcome}, -1.0f, colourIndex(LampColour::Red)), 0.5);
  // Above 0 the last light is never found: recall 1/2 at precision 1/2.
  EXPECT_DOUBLE_EQ(*rankedAveragePrecision({outcome}, 0.0f, colourIndex(LampColour::Red)), 0.25);
  EXPECT_FALSE(rankedAveragePrecision({outcome}, -1.0f, colourIndex(LampColour::Green)));
}

TEST(PrecisionRecall, DetailsTellEachLightAndDetection) {
  EvaluatedPhotograph outcome = smallOutcome();
  outcome.detections.push_back({LightType::GreenRound, 10, 10, 20, 43});  // no score recorded
  const nlohmann::ordered_json details = photographDetailsJson(outcome);
  EXPECT_EQ(details["file"], "a.png");
  // The found red light; the green one missed; the false alarm; the yellow
  // light's Detection ignored. Scores only while they match the Detections.
  EXPECT_EQ(details["true_detections"].size(), 1u);
  EXPECT_EQ(details["true_detections"][0]["light"]["box"], nlohmann::ordered_json({10, 10, 20, 43}));
  EXPECT_EQ(details["true_detections"][0]["detection"]["light_type"], "red_round");
  EXPECT_TRUE(details["true_detections"][0]["detection"]["score"].is_null());
  EXPECT_EQ(details["misses"], nlohmann::ordered_json::parse(
                                   R"([{"box": [100, 10, 20, 43], "colour": "green", "shape": "left"}])"));
  ASSERT_EQ(details["false_alarms"].size(), 2u);
  EXPECT_EQ(details["false_alarms"][0]["box"], nlohmann::ordered_json({300, 10, 20, 43}));
  EXPECT_EQ(details["false_alarms"][1]["light_type"], "green_round");
  EXPECT_EQ(details["ignored"].size(), 1u);

  const nlohmann::ordered_json scored = photographDetailsJson(smallOutcome());
  EXPECT_EQ(scored["true_detections"][0]["detection"]["score"], 1.0);
}

TEST(PrecisionRecall, ToolWritesCurvesPlotAndDetails) {
  testing::TempDir dir;
  const std::vector<testing::DrawnLight> lights = {{LampColour::Red, {100, 60}, 14},
                                                   {LampColour::Green, {300, 80}, 12}};
  ASSERT_TRUE(cv::imwrite(dir / "a.png", testing::drawStreetScene({480, 270}, lights)));
  std::string labels = "file,x,y,width,height,colour,shape\n";
  for (const testing::DrawnLight& light : lights) {
    const cv::Rect box = testing::housingBox(light);
    labels += "a.png," + std::to_string(box.x) + "," + std::to_string(box.y) + "," +
              std::to_string(box.width) + "," + std::to_string(box.height) + "," +
              (light.lampColour == LampColour::Red ? "red" : "green") + ",round\n";
  }
  testing::writeFile(dir / "labels.csv", labels);
  const testing::ToolResult result = testing::runTool(
      "tl-eval", {"--data", dir.path().string(), "--classifier",
                  std::string(TL_SOURCE_DIR) + "/demo/parm_for_SVM20141113.bin", "--json",
                  dir / "eval.json", "--plot", dir / "curve.png", "--crops", dir / "new/crops"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The crops folder did not exist: it is made, with a montage of what was missed or false.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "new/crops"));
  EXPECT_NE(result.output.find("average precision"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("tl-eval: 1 of 1 photographs (100%)"), std::string::npos)
      << result.output;
  const cv::Mat plot = cv::imread(dir / "curve.png");
  EXPECT_EQ(plot.size(), cv::Size(900, 700));
  const nlohmann::json json = nlohmann::json::parse(testing::readFile(dir / "eval.json"));
  EXPECT_EQ(json["precision_recall"]["iou"], 0.5);
  EXPECT_FALSE(json["precision_recall"]["points"].empty());
  ASSERT_EQ(json["photograph_details"].size(), 1u);
  const std::size_t found = json["photograph_details"][0]["true_detections"].size();
  EXPECT_EQ(found + json["photograph_details"][0]["misses"].size(), 2u);
  EXPECT_EQ(static_cast<int64_t>(found), json["overall"]["true_detections"].get<int64_t>());
  if (found < 2) {
    bool missedMontage = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "new/crops")) {
      missedMontage |= entry.path().filename().string().rfind("missed-", 0) == 0;
    }
    EXPECT_TRUE(missedMontage);
  }
}

// A photograph name in labels.csv that is not UTF-8 is written with its
// invalid bytes replaced, said once, and the document stays valid JSON.
TEST(PrecisionRecall, ToolWritesNamesThatAreNotUtf8Replaced) {
  testing::TempDir dir;
  const std::string latin1 = "caf\xe9.png";
  ASSERT_TRUE(cv::imwrite(dir / latin1, testing::drawStreetScene({480, 270}, {})));
  testing::writeFile(dir / "labels.csv", "file,x,y,width,height,colour,shape\n" + latin1 +
                                             ",,,,,,\nmissing\xff.png,,,,,,\n");
  const testing::ToolResult result = testing::runTool(
      "tl-eval", {"--data", dir.path().string(), "--classifier",
                  std::string(TL_SOURCE_DIR) + "/demo/parm_for_SVM20141113.bin", "--json",
                  dir / "eval.json"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string said = "a photograph name is not UTF-8";
  const std::size_t first = result.output.find(said);
  EXPECT_NE(first, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(said, first + 1), std::string::npos) << result.output;
  const nlohmann::json json = nlohmann::json::parse(testing::readFile(dir / "eval.json"));
  EXPECT_EQ(json["photograph_details"][0]["file"], "caf\xef\xbf\xbd.png");
  EXPECT_EQ(json["unreadable_files"][0], "missing\xef\xbf\xbd.png");
}

}  // namespace
}  // namespace tl
