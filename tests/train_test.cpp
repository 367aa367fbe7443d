#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "claimed_size.h"
#include "labels.h"
#include "light_types.h"
#include "linear_training.h"
#include "run_tool.h"
#include "stage_table.h"
#include "temp_dir.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/detection.h"
#include "tl/core/region_geometry.h"
#include "tl/core/verification.h"
#include "tl/io/classifier_file.h"
#include "train_samples.h"

namespace tl {
namespace {

// A small generated training folder of `count` 640 x 480 street scenes.
testing::ToolResult synthesiseScenes(const std::string& out, const char* seed, const char* count) {
  return testing::runTool("tl-synth", {"--out", out, "--seed", seed, "--count", count, "--width",
                                       "640", "--height", "480"});
}

// A red, a green and a yellow light side by side, 20 x 43 housings, and
// the row of a photograph without lights.
const std::vector<LabelledLight> kLights = {
    {"a.jpg", cv::Rect(), "", ""},
    {"a.jpg", cv::Rect(100, 100, 20, 43), "red", "round"},
    {"a.jpg", cv::Rect(300, 100, 20, 43), "green", "left"},
    {"a.jpg", cv::Rect(500, 100, 20, 43), "yellow", "unknown"},
};

TEST(TrainSamples, HousingBoxesAreLabelledByOverlap) {
  struct Case {
    const char* what;
    cv::Rect box;
    LampColour lampColour;
    HousingRole role;
    int light;
  };
  // A horizontal shift of d pixels leaves an IoU of (20 - d) / (20 + d).
  const Case cases[] = {
      {"same box, same colour", {100, 100, 20, 43}, LampColour::Red, HousingRole::Positive, 1},
      {"green light, green lamp", {300, 100, 20, 43}, LampColour::Green, HousingRole::Positive, 2},
      {"IoU 0.54 is enough", {106, 100, 20, 43}, LampColour::Red, HousingRole::Positive, 1},
      {"IoU 0.48 is left out", {107, 100, 20, 43}, LampColour::Red, HousingRole::Ignored, -1},
      {"other colour's light", {300, 100, 20, 43}, LampColour::Red, HousingRole::Ignored, -1},
      {"a yellow light", {500, 100, 20, 43}, LampColour::Red, HousingRole::Ignored, -1},
      {"IoU 0.33 is left out too", {110, 100, 20, 43}, LampColour::Red, HousingRole::Ignored, -1},
      {"IoU 0.29 is a box on a light, not its housing",
       {111, 100, 20, 43},
       LampColour::Red,
       HousingRole::Negative,
       -1},
      {"slight touch of a light", {119, 142, 20, 43}, LampColour::Green, HousingRole::Negative, -1},
      {"edge to edge is no overlap",
       {120, 100, 20, 43},
       LampColour::Red,
       HousingRole::Negative,
       -1},
      {"far from every light", {10, 300, 20, 43}, LampColour::Green, HousingRole::Negative, -1},
  };
  const SamplingRules rules;
  for (const Case& c : cases) {
    const HousingMatch match = matchHousing(c.box, c.lampColour, kLights, rules);
    EXPECT_EQ(match.role, c.role) << c.what;
    EXPECT_EQ(match.light, c.light) << c.what;
  }
  EXPECT_EQ(matchHousing(cv::Rect(0, 0, 20, 43), LampColour::Red, {}, rules).role,
            HousingRole::Negative);
}

TEST(TrainSamples, LooserNegativeRuleAndBestOfTwoLights) {
  SamplingRules loose;
  loose.negativeOverlap = 0.2;
  // IoU 1/3 with the red light stays out, 0.11 becomes a negative.
  EXPECT_EQ(matchHousing({110, 100, 20, 43}, LampColour::Red, kLights, loose).role,
            HousingRole::Ignored);
  EXPECT_EQ(matchHousing({116, 100, 20, 43}, LampColour::Red, kLights, loose).role,
            HousingRole::Negative);

  // Two red lights overlap the box: the closer one is the match.
  const std::vector<LabelledLight> pair = {
      {"b.jpg", cv::Rect(100, 100, 20, 43), "red", "round"},
      {"b.jpg", cv::Rect(104, 100, 20, 43), "red", "up"},
  };
  const HousingMatch match =
      matchHousing({103, 100, 20, 43}, LampColour::Red, pair, SamplingRules{});
  EXPECT_EQ(match.role, HousingRole::Positive);
  EXPECT_EQ(match.light, 1);
}

TEST(TrainSamples, ShapeLabelsFollowTheCascade) {
  // Classifiers that answer exactly as their training labels say must lead
  // the cascade (round, then left arrow, then up arrow, else right) back to
  // every shape, and every lamp that reaches a classifier must be in its
  // training set.
  const Shape decidedBy[] = {Shape::Round, Shape::LeftArrow, Shape::UpArrow};
  for (const Shape shape : {Shape::Round, Shape::LeftArrow, Shape::UpArrow, Shape::RightArrow}) {
    Shape decided = Shape::RightArrow;
    for (int k = ClassifierRole::RoundLamp; k <= ClassifierRole::UpArrowLamp; ++k) {
      const int label = shapeClassifierLabel(k, shape);
      ASSERT_NE(label, 0) << "shape " << static_cast<int>(shape) << " reaches classifier " << k;
      if (label > 0) {
        decided = decidedBy[k - ClassifierRole::RoundLamp];
        break;
      }
    }
    EXPECT_EQ(decided, shape);
  }
  // Lamps the cascade never shows a classifier stay out of its set.
  EXPECT_EQ(shapeClassifierLabel(ClassifierRole::LeftArrowLamp, Shape::Round), 0);
  EXPECT_EQ(shapeClassifierLabel(ClassifierRole::UpArrowLamp, Shape::Round), 0);
  EXPECT_EQ(shapeClassifierLabel(ClassifierRole::UpArrowLamp, Shape::LeftArrow), 0);
  // A lamp of unknown shape makes no lamp sample at all.
  EXPECT_FALSE(shapeOfWord("unknown").has_value());
  EXPECT_EQ(shapeOfWord("up"), Shape::UpArrow);
}

TEST(TrainSamples, ChosenIndicesAreRepeatableSortedAndUniform) {
  std::mt19937 first(7), second(7);
  const std::vector<std::size_t> a = chooseIndices(100, 10, first);
  EXPECT_EQ(a, chooseIndices(100, 10, second));
  ASSERT_EQ(a.size(), 10u);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  EXPECT_EQ(std::set<std::size_t>(a.begin(), a.end()).size(), 10u);
  EXPECT_LT(a.back(), 100u);

  std::mt19937 random(1);
  EXPECT_EQ(chooseIndices(3, 5, random), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(chooseIndices(0, 5, random).empty());

  // 3000 choices of 10 out of 100: each index about 300 times.
  std::vector<int> hits(100, 0);
  for (int trial = 0; trial < 3000; ++trial) {
    for (const std::size_t i : chooseIndices(100, 10, random)) ++hits[i];
  }
  for (int i = 0; i < 100; ++i) {
    EXPECT_GT(hits[i], 220) << i;
    EXPECT_LT(hits[i], 380) << i;
  }
}

// Three red blobs and no lights: 18 negative scale steps, 2 kept at first.
TEST(TrainSamples, HardNegativesAreTheUnkeptOnesTheClassifierAccepts) {
  cv::Mat photograph(120, 200, CV_8UC3, cv::Scalar(0, 0, 0));
  for (int i = 0; i < 3; ++i) {
    cv::rectangle(photograph, cv::Rect(20 + 60 * i, 50, 12, 12), cv::Scalar(0, 0, 255),
                  cv::FILLED);
  }
  SamplingRules rules;
  rules.negativesPerColour = 2;
  std::mt19937 random(5);
  PhotographSamples samples = collectPhotographSamples(photograph, {}, rules, random);
  ASSERT_EQ(samples.candidates, 3u);
  ASSERT_EQ(samples.negativesFound, 18u);
  ASSERT_EQ(samples.housings.size(), 2u);
  const std::vector<std::size_t> firstKept = samples.keptNegatives[0];

  SamplingRules keepAll;
  keepAll.negativesPerColour = 18;
  const PhotographSamples all = collectPhotographSamples(photograph, {}, keepAll, random);
  ASSERT_EQ(all.housings.size(), 18u);

  // Housing classifiers that reject everything find nothing hard.
  ClassifierSet housings;
  housings.weights.assign(2, std::vector<float>(kHousingFeatureLength, 0.0f));
  housings.biases = {-2.0f, -2.0f};
  HardNegativeSearch search;
  search.classifiers = &housings;
  search.perColour = 3;
  EXPECT_EQ(mineHardNegatives(photograph, {}, rules, search, samples), 0u);
  EXPECT_EQ(samples.keptNegatives[0], firstKept);

  // Accepting everything: the cascade stops at each Candidate's first scale
  // step (indices 0, 6 and 12), so only those not kept yet are hard.
  housings.biases = {1.0f, 1.0f};
  std::vector<std::size_t> expected;
  for (const std::size_t i : {0u, 6u, 12u}) {
    if (std::find(firstKept.begin(), firstKept.end(), i) == firstKept.end()) expected.push_back(i);
  }
  ASSERT_EQ(mineHardNegatives(photograph, {}, rules, search, samples), expected.size());
  ASSERT_EQ(samples.housings.size(), 2 + expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_EQ(samples.housings[2 + j].label, -1);
    EXPECT_TRUE(samples.housings[2 + j].features == all.housings[expected[j]].features) << j;
  }
  std::vector<std::size_t> keptNow = firstKept;
  keptNow.insert(keptNow.end(), expected.begin(), expected.end());
  std::sort(keptNow.begin(), keptNow.end());
  EXPECT_EQ(samples.keptNegatives[0], keptNow);
}

// Two red blobs: the first one visited labelled where its housing at scale 1.5 lies, so
// that its first scale step (1.0) covers part of the light and the cascade,
// accepting it, would hide the right box; the second labelled off its
// housings, so that none of its steps reaches the light.
TEST(TrainSamples, WrongScaleBoxesOfACandidateOnALightBecomeNegatives) {
  cv::Mat photograph(200, 320, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::rectangle(photograph, cv::Rect(60, 60, 12, 12), cv::Scalar(0, 0, 255), cv::FILLED);
  cv::rectangle(photograph, cv::Rect(220, 60, 12, 12), cv::Scalar(0, 0, 255), cv::FILLED);
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  ASSERT_EQ(candidates.size(), 2u);
  const Candidate& onLight = candidates[0];
  const Candidate& offLight = candidates[1];
  ScaleStep step;
  ASSERT_TRUE(computeScaleStep(photograph, onLight, 1.5f, step));
  const cv::Rect right = step.housingBox;
  ASSERT_TRUE(computeScaleStep(photograph, offLight, 1.0f, step));
  const cv::Rect shifted = step.housingBox + cv::Point(step.housingBox.width * 2 / 5, 0);
  const std::vector<LabelledLight> lights = {{"a.png", right, "red", "round"},
                                             {"a.png", shifted, "red", "round"}};

  // The steps of each Candidate, in the order the cascade tries them,
  // labelled as training labels them.
  SamplingRules rules;
  rules.negativesPerColour = 100;
  std::vector<FeatureVector> shortOfTheLight, neverReaching;
  std::vector<HousingRole> roles[2];
  for (int c = 0; c < 2; ++c) {
    for (const float scale : verificationScales) {
      ASSERT_TRUE(computeScaleStep(photograph, c == 0 ? onLight : offLight, scale, step));
      roles[c].push_back(matchHousing(step.housingBox, LampColour::Red, lights, rules).role);
      if (roles[c].back() == HousingRole::Ignored) {
        (c == 0 ? shortOfTheLight : neverReaching).push_back(step.housingFeatures);
      }
    }
  }
  ASSERT_EQ(roles[0][0], HousingRole::Ignored);
  ASSERT_EQ(roles[0][3], HousingRole::Positive);
  ASSERT_EQ(std::count(roles[1].begin(), roles[1].end(), HousingRole::Positive), 0);
  ASSERT_FALSE(neverReaching.empty());
  const std::size_t positives =
      std::count(roles[0].begin(), roles[0].end(), HousingRole::Positive);
  const auto negativeCount = [](const PhotographSamples& samples) {
    return std::count_if(samples.housings.begin(), samples.housings.end(),
                         [](const HousingSample& h) { return h.label < 0; });
  };

  // Off: the boxes short of a light are neither positives nor negatives.
  std::mt19937 random(3);
  PhotographSamples off = collectPhotographSamples(photograph, lights, rules, random);
  EXPECT_EQ(off.scaleNegatives, 0u);
  const auto plainNegatives = negativeCount(off);

  // Sampled: every box of the first Candidate short of its light is added
  // as a negative, after the others; the second Candidate adds none.
  rules.scaleNegatives = ScaleNegatives::Sampled;
  random.seed(3);
  const PhotographSamples sampled = collectPhotographSamples(photograph, lights, rules, random);
  ASSERT_EQ(sampled.scaleNegatives, shortOfTheLight.size());
  ASSERT_EQ(sampled.housings.size(), off.housings.size() + shortOfTheLight.size());
  EXPECT_EQ(negativeCount(sampled), plainNegatives + shortOfTheLight.size());
  for (std::size_t j = 0; j < shortOfTheLight.size(); ++j) {
    const HousingSample& h = sampled.housings[off.housings.size() + j];
    EXPECT_EQ(h.label, -1);
    EXPECT_TRUE(h.features == shortOfTheLight[j]) << j;
  }
  EXPECT_EQ(std::count_if(sampled.housings.begin(), sampled.housings.end(),
                          [](const HousingSample& h) { return h.label > 0; }),
            static_cast<long>(positives));

  // Anywhere: the second Candidate's boxes on its light are added too.
  rules.scaleNegatives = ScaleNegatives::Anywhere;
  random.seed(3);
  const PhotographSamples anywhere = collectPhotographSamples(photograph, lights, rules, random);
  std::vector<FeatureVector> everyShort = shortOfTheLight;
  everyShort.insert(everyShort.end(), neverReaching.begin(), neverReaching.end());
  ASSERT_EQ(anywhere.housings.size(), off.housings.size() + everyShort.size());
  for (std::size_t j = 0; j < everyShort.size(); ++j) {
    const HousingSample& h = anywhere.housings[off.housings.size() + j];
    EXPECT_EQ(h.label, -1);
    EXPECT_TRUE(h.features == everyShort[j]) << j;
  }

  // Smaller or larger only: the first Candidate's boxes short of its light
  // (all smaller than it here: the light is its largest housing)
  // split between the two by area.
  std::size_t smallerCount = 0, largerCount = 0;
  for (const float scale : verificationScales) {
    ASSERT_TRUE(computeScaleStep(photograph, onLight, scale, step));
    if (matchHousing(step.housingBox, LampColour::Red, lights, rules).role != HousingRole::Ignored)
      continue;
    ++(step.housingBox.area() < right.area() ? smallerCount : largerCount);
  }
  ASSERT_GT(smallerCount, 0u);
  rules.scaleNegatives = ScaleNegatives::Sampled;
  for (const auto& [size, expected] :
       {std::pair{ScaleNegativeSize::Smaller, smallerCount},
        std::pair{ScaleNegativeSize::Larger, largerCount}}) {
    rules.scaleNegativeSize = size;
    random.seed(3);
    EXPECT_EQ(collectPhotographSamples(photograph, lights, rules, random).scaleNegatives, expected);
  }
  rules.scaleNegativeSize = ScaleNegativeSize::All;

  // Mined: a classifier that accepts everything stops at each Candidate's
  // first step; only the first Candidate's, short of its light, is added,
  // and once only over rounds. Off, mining adds nothing here.
  ClassifierSet housings;
  housings.weights.assign(2, std::vector<float>(kHousingFeatureLength, 0.0f));
  housings.biases = {1.0f, 1.0f};
  HardNegativeSearch search;
  search.classifiers = &housings;
  rules.scaleNegatives = ScaleNegatives::Off;
  EXPECT_EQ(mineHardNegatives(photograph, lights, rules, search, off), 0u);
  rules.scaleNegatives = ScaleNegatives::Mined;
  random.seed(3);
  PhotographSamples mined = collectPhotographSamples(photograph, lights, rules, random);
  ASSERT_EQ(mined.housings.size(), off.housings.size());
  ASSERT_EQ(mineHardNegatives(photograph, lights, rules, search, mined), 1u);
  EXPECT_EQ(mined.scaleNegatives, 1u);
  EXPECT_EQ(mined.housings.back().label, -1);
  EXPECT_TRUE(mined.housings.back().features == shortOfTheLight.front());
  EXPECT_EQ(mineHardNegatives(photograph, lights, rules, search, mined), 0u);
  housings.biases = {-1.0f, -1.0f};
  random.seed(3);
  PhotographSamples rejected = collectPhotographSamples(photograph, lights, rules, random);
  EXPECT_EQ(mineHardNegatives(photograph, lights, rules, search, rejected), 0u);
}

// One red blob labelled where its housing at scale 1.0 lies: each of its
// steps on the light trains the shape classifiers once, plus lampJitters
// copies of its lamp box moved by up to lampJitter.
TEST(TrainSamples, LampJittersAddMovedCopiesOfEachLamp) {
  cv::Mat photograph(200, 320, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::rectangle(photograph, cv::Rect(150, 80, 12, 12), cv::Scalar(0, 0, 255), cv::FILLED);
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  ASSERT_EQ(candidates.size(), 1u);
  ScaleStep step;
  ASSERT_TRUE(computeScaleStep(photograph, candidates[0], 1.0f, step));
  const std::vector<LabelledLight> lights = {{"a.png", step.housingBox, "red", "left"}};

  SamplingRules rules;
  rules.lampJitters = 0;
  std::mt19937 random(3);
  const PhotographSamples plain = collectPhotographSamples(photograph, lights, rules, random);
  ASSERT_FALSE(plain.lamps.empty());
  for (const LampSample& lamp : plain.lamps) EXPECT_EQ(lamp.shape, Shape::LeftArrow);

  const auto copiesOf = [&](std::size_t jitters, double share) {
    rules.lampJitters = jitters;
    rules.lampJitter = share;
    random.seed(3);
    return collectPhotographSamples(photograph, lights, rules, random);
  };
  // Each lamp, then its copies; unmoved copies are the lamp itself.
  const PhotographSamples still = copiesOf(3, 0.0);
  ASSERT_EQ(still.lamps.size(), 4 * plain.lamps.size());
  for (std::size_t i = 0; i < still.lamps.size(); ++i) {
    EXPECT_TRUE(still.lamps[i].features == plain.lamps[i / 4].features) << i;
  }
  const PhotographSamples moved = copiesOf(3, 0.3);
  ASSERT_EQ(moved.lamps.size(), 4 * plain.lamps.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < moved.lamps.size(); ++i) {
    if (i % 4 == 0) {
      EXPECT_TRUE(moved.lamps[i].features == plain.lamps[i / 4].features) << i;
    } else {
      differing += !(moved.lamps[i].features == plain.lamps[i / 4].features);
    }
  }
  EXPECT_GT(differing, moved.lamps.size() / 2);
  // The housings are what they were: jitters only touch the lamps.
  ASSERT_EQ(moved.housings.size(), plain.housings.size());
}

// Two red blobs, one of them labelled where its housing at scale 1.0 lies.
TEST(TrainSamples, HousingChoicesAreTalliedAsTheCascadeWouldDetect) {
  cv::Mat photograph(160, 240, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::rectangle(photograph, cv::Rect(40, 40, 12, 12), cv::Scalar(0, 0, 255), cv::FILLED);
  cv::rectangle(photograph, cv::Rect(160, 40, 12, 12), cv::Scalar(0, 0, 255), cv::FILLED);
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  ASSERT_EQ(candidates.size(), 2u);
  const cv::Rect housing = computeHousingBox(
      LampColour::Red,
      cv::Rect(candidates[0].x, candidates[0].y, candidates[0].width, candidates[0].height),
      photograph.cols, photograph.rows);
  const std::vector<LabelledLight> lights = {{"a.png", housing, "red", "round"}};

  // Accept everything, reject everything.
  ClassifierSet choices;
  choices.count = 2;
  choices.lengths = {kHousingFeatureLength, kHousingFeatureLength};
  choices.weights.assign(2, std::vector<float>(kHousingFeatureLength, 0.0f));
  choices.biases = {1.0f, -1.0f};
  HousingChoiceTally tally(2);
  tallyHousingChoices(photograph, lights, LampColour::Red, choices, tally);
  EXPECT_EQ(tally.lights, 1);
  EXPECT_EQ(tally.found, (std::vector<int64_t>{1, 0}));
  EXPECT_EQ(tally.falseAlarms, (std::vector<int64_t>{1, 0}));
  HousingChoiceTally green(2);
  tallyHousingChoices(photograph, lights, LampColour::Green, choices, green);
  EXPECT_EQ(green.lights, 0);
  EXPECT_EQ(green.found, (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(green.falseAlarms, (std::vector<int64_t>{0, 0}));
}

// A clip whose arrows all come in its first frames: contiguous runs of
// photographs would hold out the arrows in one fold and train that fold on
// round lamps only. Each fold must hold both classes.
TEST(LinearTraining, FoldsHoldBothClassesWhereThePhotographsAllowIt) {
  std::vector<std::size_t> photographs;
  std::vector<int> labels;
  for (std::size_t p = 0; p < 30; ++p) {
    for (int k = 0; k < 2; ++k) {
      photographs.push_back(p);
      labels.push_back(p < 9 ? 1 : -1);
    }
  }
  const std::vector<int> foldOf = foldsByPhotograph(photographs, labels, 3);
  ASSERT_EQ(foldOf.size(), photographs.size());
  for (int fold = 0; fold < 3; ++fold) {
    int positives = 0, negatives = 0;
    for (std::size_t i = 0; i < foldOf.size(); ++i) {
      if (foldOf[i] != fold) continue;
      (labels[i] > 0 ? positives : negatives) += 1;
    }
    EXPECT_EQ(positives, 6) << "fold " << fold;
    EXPECT_EQ(negatives, 14) << "fold " << fold;
  }
  // A photograph's samples stay in one fold, and neighbours stay together.
  for (std::size_t i = 1; i < foldOf.size(); ++i) {
    if (photographs[i] == photographs[i - 1]) {
      EXPECT_EQ(foldOf[i], foldOf[i - 1]);
    }
  }
  EXPECT_EQ(foldOf[0], 0);
  EXPECT_EQ(foldOf[2 * 8], 2);
  EXPECT_EQ(foldOf[2 * 9], 0);
}

TEST(TlTrain, RefusesAFolderWithoutLabels) {
  testing::TempDir dir;
  const testing::ToolResult noLabels = testing::runTool("tl-train", {"--data", dir.path().string()});
  EXPECT_EQ(noLabels.exitCode, 1);
  EXPECT_NE(noLabels.output.find("labels.csv"), std::string::npos) << noLabels.output;
  EXPECT_EQ(testing::runTool("tl-train", {"--seed"}).exitCode, 2);
}

// Photographs are read as tl-detect reads them, with its pixel limit: a few
// kilobytes claiming 30000 x 30000 pixels are refused unread, named with
// the reason, and never trained on, by the classic and the wide training.
TEST(TlTrain, PhotographBeyondThePixelLimitIsNotTrainedOn) {
  for (const std::string search : {"classic", "wide"}) {
    SCOPED_TRACE(search);
    testing::TempDir dir;
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(64, 96, CV_8UC3, cv::Scalar(40, 40, 40)), bytes));
    testing::writeFile(dir / "huge.jpg",
                       testing::withClaimedJpegSize({bytes.begin(), bytes.end()}, 30000, 30000));
    testing::writeFile(dir / "labels.csv",
                       "file,x,y,width,height,colour,shape\nhuge.jpg,10,10,20,43,red,round\n");
    const testing::ToolResult run = testing::runTool(
        "tl-train",
        {"--search", search, "--data", dir.path().string(), "--out", dir / "out.bin"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot read photograph huge.jpg: JPEG header claims 30000 x 30000 "
                              "pixels, more than the limit"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("no photograph could be read"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
  }
}

// Trains on a small generated set and detects on the same photographs: the
// classifiers must find most of the lights they were trained on, and the
// same input and seed must give the same file.
TEST(TlTrain, LearnsItsTrainingPhotographsRepeatably) {
  testing::TempDir dir;
  const std::string data = dir / "data";
  const testing::ToolResult synth = synthesiseScenes(data, "11", "30");
  ASSERT_EQ(synth.exitCode, 0) << synth.output;

  // The second run on one thread: the photographs' samples must not depend
  // on how the threads shared them.
  const std::vector<std::string> train = {"--data", data, "--seed", "3", "--out"};
  const auto trainInto = [&train](const std::string& out) {
    std::vector<std::string> arguments = train;
    arguments.push_back(out);
    return arguments;
  };
  const testing::ToolResult first = testing::runTool("tl-train", trainInto(dir / "first.bin"));
  ASSERT_EQ(first.exitCode, 0) << first.output;
  const testing::ToolResult second =
      testing::runTool("tl-train", trainInto(dir / "second.bin"), {"OMP_NUM_THREADS=1"});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  const std::string bytes = testing::readFile(dir / "first.bin");
  EXPECT_EQ(bytes.size(), 54332u);
  EXPECT_TRUE(bytes == testing::readFile(dir / "second.bin")) << "same input, different file";

  const ClassifierFileRead loaded = readClassifierFile(dir / "first.bin");
  ASSERT_TRUE(loaded) << loaded.reason();
  EXPECT_EQ(loaded->count, 5);

  std::vector<LabelledLight> rows;
  std::string error;
  ASSERT_TRUE(readLabelsFile(data + "/labels.csv", rows, error)) << error;
  std::map<std::string, std::vector<LabelledLight>> lightsOf;
  for (const LabelledLight& row : rows) {
    if (hasLight(row)) lightsOf[row.file].push_back(row);
    else lightsOf[row.file];
  }

  // Lights whose lamp is too small for the colour stage cannot be found by
  // any classifier: count the ones it reaches.
  StageTable table;
  for (const auto& [file, photographLights] : lightsOf) {
    const cv::Mat image = cv::imread(data + "/" + file, cv::IMREAD_COLOR);
    const std::vector<Detection> detections = detectTrafficLights(image, *loaded).detections;
    DetectionTrace trace;
    segmentLampColours(image, trace.candidates);
    countStages(photographLights, image, detections, trace, table);
  }
  int64_t reachable = 0, found = 0, falseAlarms = 0;
  for (const ColourStages& s : table.stages[0]) {
    reachable += s.underCeiling;
    found += s.found;
    falseAlarms += s.falseAlarms;
  }
  ASSERT_GT(reachable, 10);
  EXPECT_GE(found, reachable * 7 / 10) << found << " of " << reachable << " reachable lights found, "
                                       << falseAlarms << " false alarms";
}

// --housings-from keeps another file's housing classifiers byte for byte
// and trains only the shape classifiers: with the same lamps, the file
// comes out as trained whole; with other lamp jitters only the shape
// classifiers change.
TEST(TlTrain, HousingsFromKeepsTheHousingClassifiers) {
  testing::TempDir dir;
  const std::string data = dir / "data";
  const testing::ToolResult synth = synthesiseScenes(data, "12", "20");
  ASSERT_EQ(synth.exitCode, 0) << synth.output;
  const std::string whole = dir / "whole.bin";
  const testing::ToolResult first =
      testing::runTool("tl-train", {"--data", data, "--rounds", "2", "--out", whole});
  ASSERT_EQ(first.exitCode, 0) << first.output;

  const auto shapesOnly = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--data", data, "--housings-from", whole, "--out", out};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return testing::runTool("tl-train", arguments);
  };
  const testing::ToolResult same = shapesOnly(dir / "same.bin", {});
  ASSERT_EQ(same.exitCode, 0) << same.output;
  EXPECT_NE(same.output.find("kept"), std::string::npos) << same.output;
  EXPECT_TRUE(testing::readFile(whole) == testing::readFile(dir / "same.bin"));

  const testing::ToolResult still = shapesOnly(dir / "still.bin", {"--lamp-jitters", "0"});
  ASSERT_EQ(still.exitCode, 0) << still.output;
  const ClassifierFileRead before = readClassifierFile(whole);
  const ClassifierFileRead after = readClassifierFile(dir / "still.bin");
  ASSERT_TRUE(before && after);
  for (int k = 0; k < kClassifierRoles; ++k) {
    const bool kept = k < kHousingClassifiers;
    EXPECT_EQ(before->weights[k] == after->weights[k], kept) << k;
    EXPECT_EQ(before->biases[k] == after->biases[k], kept) << k;
  }

  // A file that cannot be read is named before any work; validation
  // photographs choose their own housings.
  const testing::ToolResult missing = testing::runTool(
      "tl-train", {"--data", data, "--housings-from", dir / "none.bin", "--out", dir / "x.bin"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("none.bin"), std::string::npos) << missing.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
  const testing::ToolResult refused = shapesOnly(dir / "x.bin", {"--validation", data});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("--housings-from"), std::string::npos) << refused.output;
}

// --housing-costs is the grid the housing classifiers' C comes from; the
// shape classifiers keep theirs.
TEST(TlTrain, HousingCostsAreTheHousingClassifiersGrid) {
  testing::TempDir dir;
  const std::string data = dir / "data";
  const testing::ToolResult synth = synthesiseScenes(data, "13", "12");
  ASSERT_EQ(synth.exitCode, 0) << synth.output;
  const testing::ToolResult run = testing::runTool(
      "tl-train", {"--data", data, "--housing-costs", "0.25", "--out", dir / "c.bin"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The summary's rows: "0  red housing  POSITIVES  NEGATIVES  C  ...".
  std::map<std::string, std::string> costOf;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string role, first, second, positives, negatives, cost;
    if (words >> role >> first >> second >> positives >> negatives >> cost && role.size() == 1) {
      costOf[first + " " + second] = cost;
    }
  }
  EXPECT_EQ(costOf["red housing"], "0.25") << run.output;
  EXPECT_EQ(costOf["green housing"], "0.25") << run.output;
  const std::set<std::string> grid = {"0.001", "0.01", "0.1", "1"};
  EXPECT_EQ(grid.count(costOf["round lamp"]), 1u) << run.output;

  for (const char* bad : {"0", "-1", "a"}) {
    EXPECT_EQ(testing::runTool("tl-train", {"--data", data, "--housing-costs", bad}).exitCode, 2)
        << bad;
  }
}

// --housing-bias-offset moves only the two housing biases, by one value
// for both or by one per colour, as the float sum the cascade then tests;
// the weights and the shape classifiers stay as trained.
TEST(TlTrain, HousingBiasOffsetMovesOnlyTheHousingBiases) {
  testing::TempDir dir;
  const std::string data = dir / "data";
  const testing::ToolResult synth = synthesiseScenes(data, "14", "12");
  ASSERT_EQ(synth.exitCode, 0) << synth.output;
  const auto train = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--data", data, "--out", out};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return testing::runTool("tl-train", arguments);
  };
  const testing::ToolResult plain = train(dir / "plain.bin", {});
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  const ClassifierFileRead trained = readClassifierFile(dir / "plain.bin");
  ASSERT_TRUE(trained);

  struct Case {
    std::string offsets;
    float red, green;
  };
  for (const Case& c : {Case{"0.5", 0.5f, 0.5f}, Case{"0.25,-0.75", 0.25f, -0.75f}}) {
    const std::string out = dir / "moved.bin";
    const testing::ToolResult run = train(out, {"--housing-bias-offset", c.offsets});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("red housing bias moved by"), std::string::npos) << run.output;
    const ClassifierFileRead moved = readClassifierFile(out);
    ASSERT_TRUE(moved) << c.offsets;
    EXPECT_EQ(moved->biases[0], trained->biases[0] + c.red) << c.offsets;
    EXPECT_EQ(moved->biases[1], trained->biases[1] + c.green) << c.offsets;
    EXPECT_EQ(moved->weights, trained->weights) << c.offsets;
    for (int k = kHousingClassifiers; k < kClassifierRoles; ++k)
      EXPECT_EQ(moved->biases[k], trained->biases[k]) << c.offsets << " " << k;
  }

  using Arguments = std::vector<std::string>;
  for (const Arguments& bad :
       {Arguments{"--housing-bias-offset", "a"}, Arguments{"--housing-bias-offset", "11"},
        Arguments{"--housing-bias-offset", "0.1,0.2,0.3"},
        Arguments{"--housing-bias-offset", "0.1", "--search", "wide"}}) {
    const testing::ToolResult refused = train(dir / "x.bin", bad);
    EXPECT_EQ(refused.exitCode, 2) << bad[1] << refused.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin")) << bad[1];
  }
}

}  // namespace
}  // namespace tl
