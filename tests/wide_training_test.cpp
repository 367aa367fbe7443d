// tl-train --search wide: which hypotheses teach what, and a whole training
// on generated scenes that the wide search then detects with.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <random>

#include "evaluation.h"
#include "labels.h"
#include "run_tool.h"
#include "temp_dir.h"
#include "tl/core/classic_in_wide.h"
#include "tl/core/wide_detection.h"
#include "tl/io/classifier_file.h"
#include "wide_training.h"

namespace tl {
namespace {

// tl-synth's run for `count` street photographs of 640 x 360 from `seed`
// into `folder`.
testing::ToolResult synthesiseStreets(const std::string& folder, const std::string& seed,
                                      int count) {
  return testing::runTool("tl-synth", {"--out", folder, "--seed", seed, "--count",
                                       std::to_string(count), "--width", "640", "--height", "360"});
}

TEST(WideTraining, HypothesesAreLabelledByOverlapWithTheirColour) {
  const std::vector<LabelledLight> rows = {{"a.jpg", cv::Rect(), "", ""},
                                           {"a.jpg", cv::Rect(100, 100, 20, 40), "red", "round"},
                                           {"a.jpg", cv::Rect(300, 100, 20, 40), "yellow", "unknown"}};
  struct Case {
    LampColour colour;
    cv::Rect box;
    int label;
  } cases[] = {
      {LampColour::Red, cv::Rect(100, 100, 20, 40), 1},     // the red light
      {LampColour::Red, cv::Rect(102, 104, 20, 40), 1},     // IoU 0.72
      {LampColour::Green, cv::Rect(100, 100, 20, 40), -1},  // a green box on a red light is background
      {LampColour::Red, cv::Rect(100, 115, 20, 40), 0},     // IoU 0.45: neither
      {LampColour::Red, cv::Rect(300, 100, 20, 40), 0},     // on the yellow light: neither
      {LampColour::Red, cv::Rect(200, 100, 20, 40), -1},    // nothing there
  };
  for (const Case& c : cases) {
    const HousingHypothesis h{0, c.colour, HousingLayout::ThreeStacked, c.box, c.box};
    EXPECT_EQ(wideHypothesisLabel(h, rows), c.label) << c.box;
  }
}

TEST(WideTraining, NearMissesThatOutscoreAFittingBoxAreTakenAsNegatives) {
  const std::vector<LabelledLight> rows = {{"a.jpg", cv::Rect(100, 100, 20, 40), "red", "round"},
                                           {"a.jpg", cv::Rect(300, 100, 20, 40), "green", "round"},
                                           {"a.jpg", cv::Rect(500, 100, 20, 40), "yellow", "round"}};
  const auto box = [](LampColour colour, int x, int y) {
    return HousingHypothesis{0, colour, HousingLayout::ThreeStacked, cv::Rect(x, y, 20, 40),
                             cv::Rect(x, y, 20, 20)};
  };
  const std::vector<HousingHypothesis> hypotheses = {
      box(LampColour::Red, 100, 100),    // 0: fits the red light
      box(LampColour::Red, 100, 115),    // 1: IoU 0.45 with it
      box(LampColour::Red, 100, 118),    // 2: IoU 0.38
      box(LampColour::Green, 100, 115),  // 3: the other colour on the red light
      box(LampColour::Red, 100, 130),    // 4: IoU 0.2, a plain negative
      box(LampColour::Green, 300, 115),  // 5: IoU 0.45 with the green light, which nothing fits
      box(LampColour::Red, 500, 115),    // 6: IoU 0.45 with the yellow light
  };
  struct Case {
    std::vector<float> scores;
    std::vector<std::size_t> chosen;
    const char* what;
  } cases[] = {
      {{1, 3, 2, 5, 9, 9, 9}, {1}, "the highest near miss beats the fitting box"},
      {{-2, 0.5f, 0.2f, 5, 9, 9, 9}, {1}, "the fitting box itself rejected"},
      {{1, -1, 2, 5, 9, 9, 9}, {2}, "a rejected near miss is no false alarm"},
      {{4, 3, 2, 5, 9, 9, 9}, {}, "the fitting box already wins"},
      {{3, 3, 2, 5, 9, 9, 9}, {}, "a tie is no loss"},
      {{1, -1, -1, 5, 9, 9, 9}, {}, "no near miss accepted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearMissNegatives(hypotheses, c.scores, rows), c.chosen) << c.what;
  }
}

TEST(WideTraining, SampledNearMissesAddEveryBoxThatFallsShortOfAFittedLight) {
  testing::TempDir dir;
  const std::string data = dir / "data";
  const testing::ToolResult synth = synthesiseStreets(data, "12", 3);
  ASSERT_EQ(synth.exitCode, 0) << synth.output;
  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(data + "/labels.csv", rows, error)) << error;
  std::size_t nearMissesSeen = 0;
  for (const PhotographLabels& photograph : groupByPhotograph(rows)) {
    const cv::Mat image = cv::imread(data + "/" + photograph.file, cv::IMREAD_COLOR);
    std::mt19937 plainRandom(5), nearRandom(5);
    const std::vector<HousingHypothesis> hypotheses = findWideCandidates(image).hypotheses;
    const WidePhotographSamples plain =
        collectWidePhotographSamples(image, hypotheses, photograph.rows, 10, plainRandom);
    const WidePhotographSamples withNear =
        collectWidePhotographSamples(image, hypotheses, photograph.rows, 10, nearRandom, true);
    // The near misses, counted here from the hypotheses and the labels.
    std::size_t nearMisses = 0;
    for (const HousingHypothesis& h : hypotheses) {
      if (wideHypothesisLabel(h, photograph.rows) != 0) continue;
      const char* colour = factsOf(h.lampColour).word;
      bool near = false;
      for (const LabelledLight& light : photograph.rows) {
        if (!hasLight(light) || light.colour != colour) continue;
        const double overlap = intersectionOverUnion(h.housingBox, light.box);
        if (overlap <= kWideNegativeOverlap || overlap >= kWidePositiveOverlap) continue;
        for (const HousingHypothesis& other : hypotheses) {
          near = near || (other.lampColour == h.lampColour &&
                          intersectionOverUnion(other.housingBox, light.box) >= kWidePositiveOverlap);
        }
      }
      nearMisses += near ? 1 : 0;
    }
    nearMissesSeen += nearMisses;
    // The same samples first, then one negative for each near miss.
    ASSERT_EQ(withNear.housings.size(), plain.housings.size() + nearMisses) << photograph.file;
    for (std::size_t k = 0; k < withNear.housings.size(); ++k) {
      if (k < plain.housings.size()) {
        EXPECT_EQ(withNear.housings[k].features, plain.housings[k].features);
      } else {
        EXPECT_EQ(withNear.housings[k].label, -1);
      }
    }
  }
  EXPECT_GT(nearMissesSeen, 0u);
}

TEST(WideTraining, AcceptThresholdKeepsTheMostDetectionsAtThePrecision) {
  struct Case {
    std::vector<ValidationDetection> detections;
    double precision;
    float threshold;
    const char* what;
    std::size_t falseGreens = std::numeric_limits<std::size_t>::max();
  } cases[] = {
      {{{3.0f, true}, {2.0f, true}, {1.0f, true}}, 0.9, 0.0f, "all true: everything kept"},
      {{}, 0.9, 0.0f, "no Detection: nothing to move"},
      {{{3.0f, true}, {2.0f, true}, {1.0f, false}, {0.5f, true}}, 0.9, 1.5f,
       "cut below the last true run"},
      // 3 of 4 is enough at 0.75: the lower true one brings the false one
      // in with it.
      {{{0.5f, true}, {3.0f, true}, {1.0f, false}, {2.0f, true}, {0.2f, false}}, 0.75, 0.35f,
       "unsorted input, a later true run pays for a false one"},
      {{{2.0f, true}, {2.0f, false}, {1.0f, true}}, 0.9, 2.0f + 1.0f,
       "a tie is kept or cut whole: none reaches the precision"},
      {{{4.0f, false}, {1.0f, true}}, 0.9, 5.0f, "the surest is false: above every score"},
      // Precise enough at 0.5 all the way down; the false green is one too
      // many, so the cut comes above it.
      {{{3.0f, true, true}, {2.0f, false, true}, {1.0f, true, true}}, 0.5, 2.5f,
       "a false green beyond the allowance", 0},
      {{{3.0f, true, true}, {2.0f, false, true}, {1.0f, true, true}}, 0.5, 0.0f,
       "a false green within the allowance", 1},
      {{{3.0f, true, true}, {2.0f, false, false}, {1.0f, true, true}}, 0.5, 0.0f,
       "a false red is no false green", 0},
      {{{3.0f, false, true}, {1.0f, true, false}}, 0.5, 4.0f,
       "the surest a false green: above every score", 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(acceptThreshold(c.detections, c.precision, c.falseGreens), c.threshold)
        << c.what;
  }
}

TEST(WideTraining, TrainsAFileTheWideSearchFindsItsLightsWith) {
  testing::TempDir dir;
  const std::string data = dir / "data";
  const testing::ToolResult synth = synthesiseStreets(data, "12", 24);
  ASSERT_EQ(synth.exitCode, 0) << synth.output;
  const testing::ToolResult trained = testing::runTool(
      "tl-train", {"--search", "wide", "--data", data, "--negatives", "30", "--hard-negatives", "20"});
  ASSERT_EQ(trained.exitCode, 0) << trained.output;
  // The wide search's own file name by default.
  const ClassifierFileRead read = readClassifierFile(data + "/parm_wide.bin");
  ASSERT_TRUE(read) << read.reason();
  const ClassifierSet& loaded = *read;

  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(data + "/labels.csv", rows, error)) << error;
  int lights = 0, found = 0, detections = 0;
  for (const PhotographLabels& photograph : groupByPhotograph(rows)) {
    const cv::Mat image = cv::imread(data + "/" + photograph.file, cv::IMREAD_COLOR);
    const PhotographDetections result = detectTrafficLightsWide(image, loaded);
    detections += static_cast<int>(result.detections.size());
    for (const LabelledLight& row : photograph.rows) {
      if (!hasLight(row) || (row.colour != "red" && row.colour != "green")) continue;
      ++lights;
      for (const Detection& d : result.detections) {
        if (factsOf(lampColourOf(d.lightType)).word == row.colour &&
            intersectionOverUnion(cv::Rect(d.x, d.y, d.width, d.height), row.box) >= 0.5) {
          ++found;
          break;
        }
      }
    }
  }
  // On the photographs it learnt from, most lights are found and most
  // Detections are lights.
  ASSERT_GT(lights, 20);
  EXPECT_GT(found, lights / 2) << found << " of " << lights;
  EXPECT_GT(2 * found, detections) << found << " found, " << detections << " detections";
}

TEST(WideTraining, ValidationPhotographsSetTheAcceptThresholdAtTheirPrecision) {
  testing::TempDir dir;
  const std::string data = dir / "data", validation = dir / "validation";
  for (const auto& [folder, seed] : {std::pair{data, "12"}, std::pair{validation, "13"}}) {
    const testing::ToolResult synth = synthesiseStreets(folder, seed, 16);
    ASSERT_EQ(synth.exitCode, 0) << synth.output;
  }
  const std::string out = dir / "wide.bin";
  const testing::ToolResult trained =
      testing::runTool("tl-train", {"--search", "wide", "--data", data, "--validation", validation,
                                    "--negatives", "30", "--hard-negatives", "20", "--rounds",
                                    "1", "--out", out});
  ASSERT_EQ(trained.exitCode, 0) << trained.output;
  EXPECT_NE(trained.output.find("accept threshold"), std::string::npos) << trained.output;
  const ClassifierFileRead read = readClassifierFile(out);
  ASSERT_TRUE(read) << read.reason();
  const ClassifierSet& loaded = *read;
  // The rows' bar rides in an entry of no weights after the classifiers.
  ASSERT_EQ(loaded.count, kWideRowBarEntry + 1);
  EXPECT_EQ(loaded.lengths[kWideRowBarEntry], 0);
  EXPECT_GE(rowAcceptBar(loaded), 0.0f);
  EXPECT_EQ(rowAcceptBar(loaded), loaded.biases[kWideRowBarEntry]);

  // With the moved biases, what the search accepts on the validation
  // photographs is at least as precise as asked (or nothing, had no
  // threshold been precise enough), and it still finds lights there.
  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(validation + "/labels.csv", rows, error)) << error;
  std::size_t detections = 0, trueOnes = 0;
  for (const PhotographLabels& photograph : groupByPhotograph(rows)) {
    const cv::Mat image = cv::imread(validation + "/" + photograph.file, cv::IMREAD_COLOR);
    for (const ValidationDetection& d : validationDetections(image, photograph.rows, loaded)) {
      EXPECT_GT(d.score, 0.0f);
      ++detections;
      trueOnes += d.isTrue ? 1 : 0;
    }
  }
  EXPECT_GT(trueOnes, 0u);
  EXPECT_GE(static_cast<double>(trueOnes), kWideValidationPrecision * detections)
      << trueOnes << " of " << detections;
}

// The positives of the round-lamp classifier that a training run reports.
std::size_t roundLampPositives(const std::string& output) {
  const std::string marker = "(round lamp): ";
  const std::size_t at = output.find(marker);
  return at == std::string::npos ? 0 : std::stoul(output.substr(at + marker.size()));
}

// --housings-from with the wide search retrains the shape classifiers only:
// every other entry of the file (the housing classifiers, their biases and
// the rows' bar) stays byte for byte, and with the whole training's lamps
// (their copies drawn alike) the file comes out as trained whole.
TEST(WideTraining, HousingsFromRetrainsOnlyTheShapeClassifiers) {
  testing::TempDir dir;
  const std::string data = dir / "data";
  const testing::ToolResult synth = synthesiseStreets(data, "12", 12);
  ASSERT_EQ(synth.exitCode, 0) << synth.output;
  const std::string whole = dir / "whole.bin";
  const testing::ToolResult trained =
      testing::runTool("tl-train", {"--search", "wide", "--data", data, "--hard-negatives", "10",
                                    "--rounds", "1", "--lamp-jitters", "1", "--lamp-jitter", "0.2",
                                    "--out", whole});
  ASSERT_EQ(trained.exitCode, 0) << trained.output;
  const auto shapesOnly = [&](const std::string& from, const std::string& out,
                              std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--search", "wide", "--data", data, "--housings-from",
                                          from, "--out", out};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return testing::runTool("tl-train", arguments);
  };
  const testing::ToolResult same =
      shapesOnly(whole, dir / "same.bin", {"--lamp-jitters", "1", "--lamp-jitter", "0.2"});
  ASSERT_EQ(same.exitCode, 0) << same.output;
  EXPECT_TRUE(testing::readFile(whole) == testing::readFile(dir / "same.bin"));

  // A file with a rows' bar, whose housings no training made: only the
  // shape classifiers change, and each lamp's copies, random and scaled,
  // are lamps too.
  ClassifierSet hand = *readClassifierFile(whole);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> weight(-0.01f, 0.01f);
  for (int k = 0; k < kHousingClassifiers; ++k) {
    for (float& w : hand.weights[k]) w = weight(random);
    hand.biases[k] = 0.25f + static_cast<float>(k);
  }
  hand.count = kWideRowBarEntry + 1;
  hand.lengths.push_back(0);
  hand.weights.emplace_back();
  hand.biases.push_back(0.3f);
  const std::string handPath = dir / "hand.bin";
  ASSERT_TRUE(writeClassifierSet(hand, handPath));
  const testing::ToolResult copied = shapesOnly(
      handPath, dir / "copied.bin",
      {"--lamp-jitters", "2", "--lamp-jitter", "0.2", "--lamp-scales", "0.6,1.25"});
  ASSERT_EQ(copied.exitCode, 0) << copied.output;
  EXPECT_EQ(2 * roundLampPositives(copied.output), 5 * roundLampPositives(same.output))
      << copied.output;
  EXPECT_GT(roundLampPositives(same.output), 0u) << same.output;
  const ClassifierFileRead after = readClassifierFile(dir / "copied.bin");
  ASSERT_TRUE(after) << after.reason();
  ASSERT_EQ(after->count, hand.count);
  EXPECT_EQ(after->lengths, hand.lengths);
  const ClassifierFileRead firstRead = readClassifierFile(whole);
  ASSERT_TRUE(firstRead) << firstRead.reason();
  const ClassifierSet& first = *firstRead;
  for (int k = 0; k < hand.count; ++k) {
    if (k >= kHousingClassifiers && k < kClassifierRoles) continue;
    EXPECT_EQ(after->weights[k], hand.weights[k]) << k;
    EXPECT_EQ(after->biases[k], hand.biases[k]) << k;
  }
  // The copies teach the round-lamp classifier something of their own.
  EXPECT_NE(after->weights[ClassifierRole::RoundLamp], first.weights[ClassifierRole::RoundLamp]);

  // --classic-from: the same file, carrying another file's five
  // classifiers after its own and an added rows' bar entry.
  const testing::ToolResult carried = shapesOnly(
      whole, dir / "carried.bin",
      {"--lamp-jitters", "1", "--lamp-jitter", "0.2", "--classic-from", handPath});
  ASSERT_EQ(carried.exitCode, 0) << carried.output;
  const ClassifierFileRead carriedRead = readClassifierFile(dir / "carried.bin");
  ASSERT_TRUE(carriedRead) << carriedRead.reason();
  ASSERT_EQ(carriedRead->count, kWideClassicEntry + kClassifierRoles);
  for (int k = 0; k < kClassifierRoles; ++k) {
    EXPECT_EQ(carriedRead->weights[k], first.weights[k]) << k;
    EXPECT_EQ(carriedRead->biases[k], first.biases[k]) << k;
  }
  const std::optional<ClassifierSet> carriedClassic = classicPartOf(*carriedRead);
  ASSERT_TRUE(carriedClassic.has_value());
  for (int k = 0; k < kClassifierRoles; ++k) {
    EXPECT_EQ(carriedClassic->weights[k], hand.weights[k]) << k;
  }
  const testing::ToolResult classicMissing =
      shapesOnly(whole, dir / "x.bin", {"--classic-from", dir / "none.bin"});
  EXPECT_EQ(classicMissing.exitCode, 1);
  EXPECT_NE(classicMissing.output.find("--classic-from"), std::string::npos)
      << classicMissing.output;
  const testing::ToolResult classicOnClassic = testing::runTool(
      "tl-train", {"--data", data, "--classic-from", whole, "--out", dir / "x.bin"});
  EXPECT_EQ(classicOnClassic.exitCode, 2);
  EXPECT_NE(classicOnClassic.output.find("--classic-from"), std::string::npos)
      << classicOnClassic.output;

  // A file that cannot be read is named before any work, and nothing is
  // written; validation photographs would choose housings.
  const testing::ToolResult missing = shapesOnly(dir / "none.bin", dir / "x.bin", {});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("none.bin"), std::string::npos) << missing.output;
  const testing::ToolResult validating = shapesOnly(whole, dir / "x.bin", {"--validation", data});
  EXPECT_EQ(validating.exitCode, 2);
  EXPECT_NE(validating.output.find("--housings-from"), std::string::npos) << validating.output;
  // Lamp squares are the wide search's: the classic training takes no scales.
  const testing::ToolResult classic = testing::runTool(
      "tl-train", {"--data", data, "--lamp-scales", "0.6", "--out", dir / "x.bin"});
  EXPECT_EQ(classic.exitCode, 2);
  EXPECT_NE(classic.output.find("--lamp-scales"), std::string::npos) << classic.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
}

}  // namespace
}  // namespace tl
