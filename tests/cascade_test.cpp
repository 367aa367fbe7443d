#include "tl/cascade.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tl {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ScoreCase {
  const char* name;
  FeatureVector features;
  std::vector<float> weights;
  float bias;
  float expected;  // NaN: expected not a number
};

TEST(LinearScore, AccumulatesInFloatAfterEveryTerm) {
  const float ulp = std::ldexp(1.0f, -23);
  const std::vector<ScoreCase> cases = {
      {"empty features score the bias", {}, {}, 0.75f, 0.75f},
      {"plain dot product", {1.0f, -2.0f, 0.5f}, {3.0f, 0.25f, 4.0f}, -1.0f, 3.5f},
      {"surplus weights have no effect", {2.0f}, {3.0f, 1e30f, kNaN}, 1.0f, 7.0f},
      // The 1e-8 vanishes when the running sum is stored as a float; a sum
      // kept in double would end at 1e-8 and turn the score positive.
      {"running sum rounded to float", {1.0f, 1.0f, 1.0f}, {1.0f, 1e-8f, -1.0f}, 0.0f, 0.0f},
      // The product (1 + ulp)^2 = 1 + 2 ulp + ulp^2 is kept whole in double;
      // a product rounded to float first would lose the ulp^2 and give 0.
      {"product and addition in double",
       {1.0f, 1.0f + ulp},
       {-(1.0f + 2 * ulp), 1.0f + ulp},
       0.0f,
       std::ldexp(1.0f, -46)},
      {"NaN feature", {1.0f, kNaN}, {1.0f, 1.0f}, 5.0f, kNaN},
      {"too few weights", {1.0f, 1.0f}, {1.0f}, 5.0f, kNaN},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::vector<float>> weights = {{}, c.weights};
    const std::vector<float> biases = {0.0f, c.bias};
    const float score = linearScore(1, c.features, weights, biases);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(score)) << score;
    else
      EXPECT_EQ(score, c.expected);
  }

  // The premise of the rounding case: in double the sum stays positive.
  double exact = 0.0;
  for (const double term : {1.0, static_cast<double>(1e-8f), -1.0}) exact += term;
  EXPECT_GT(exact, 0.0);
}

TEST(LinearScore, ClassifierWithoutBiasOrWeightsScoresNaN) {
  const std::vector<std::vector<float>> weights = {{1.0f}, {1.0f}};
  const std::vector<float> biases = {1.0f};
  for (const int k : {-1, 1, 2})
    EXPECT_TRUE(std::isnan(linearScore(k, {1.0f}, weights, biases))) << k;
}

// A set whose classifier k scores exactly scores[k] on the one-value
// feature vectors {1}.
struct ScoredSet {
  std::vector<std::vector<float>> weights;
  std::vector<float> biases;
};

ScoredSet scoring(const std::array<float, 5>& scores) {
  ScoredSet set;
  for (const float score : scores) {
    set.weights.push_back({score});
    set.biases.push_back(0.0f);
  }
  return set;
}

struct CascadeCase {
  const char* name;
  int32_t lampColour;
  std::array<float, 5> scores;  // classifiers 0 to 4
  bool result;
  int32_t lightType;  // 0: nothing appended
};

TEST(ClassifyCandidate, FollowsTheCascade) {
  const float no = -1.0f;
  const CascadeCase cases[] = {
      {"red housing score exactly 0", 0, {0.0f, 1, 1, 1, 1}, true, 0},
      {"red housing score NaN", 0, {kNaN, 1, 1, 1, 1}, true, 0},
      {"red scored by classifier 0, not 1", 0, {no, 1, 1, 1, 1}, true, 0},
      {"green scored by classifier 1, not 0", 1, {1, no, 1, 1, 1}, true, 0},
      {"red round, up arrow also positive", 0, {1, no, 1, no, 1}, true, LightType::RedRound},
      {"red left arrow", 0, {1, no, no, 1, 1}, true, LightType::RedLeftArrow},
      {"red up arrow", 0, {1, no, 0.0f, kNaN, 1}, true, LightType::RedUpArrow},
      {"red right arrow", 0, {1, no, no, no, no}, true, LightType::RedRightArrow},
      {"green round", 1, {no, 1, 1, 1, 1}, true, LightType::GreenRound},
      {"green left arrow", 1, {no, 1, no, 1, no}, true, LightType::GreenLeftArrow},
      {"green up arrow", 1, {no, 1, no, no, 1}, true, LightType::GreenUpArrow},
      {"green, no shape positive", 1, {no, 1, 0.0f, kNaN, no}, true, LightType::GreenRightArrow},
      {"yellow", LampColour::Yellow, {1, 1, 1, 1, 1}, true, 0},
      {"colour 3", 3, {1, 1, 1, 1, 1}, true, 0},
      {"colour 4", 4, {1, 1, 1, 1, 1}, false, 0},
      {"colour -1", -1, {1, 1, 1, 1, 1}, false, 0},
      {"colour -2^31", std::numeric_limits<int32_t>::min(), {1, 1, 1, 1, 1}, false, 0},
  };
  const Detection earlier = {9, 9, 9, 9, 9};
  const cv::Rect housingBox(3, 4, 5, 6);
  for (const CascadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScoredSet set = scoring(c.scores);
    std::vector<Detection> detections = {earlier};
    int32_t found = 2;
    EXPECT_EQ(classifyCandidate(c.lampColour, detections, {1.0f}, {1.0f}, set.weights, set.biases,
                                housingBox, found),
              c.result);
    if (c.lightType == 0) {
      EXPECT_EQ(detections, std::vector<Detection>{earlier});
      EXPECT_EQ(found, 2);
    } else {
      EXPECT_EQ(detections, (std::vector<Detection>{earlier, {c.lightType, 3, 4, 5, 6}}));
      EXPECT_EQ(found, 1);
    }
  }
}

TEST(ClassifyCandidate, NeverScoresWithASetItCannotUse) {
  // Every classifier that is present would accept.
  const FeatureVector housing = {1.0f, 1.0f};
  const FeatureVector lamp = {1.0f};
  const ScoredSet whole = {{{1, 1}, {1, 1}, {1}, {1}, {1}}, {1, 1, 1, 1, 1}};
  ScoredSet fourClassifiers = whole;
  fourClassifiers.weights.pop_back();
  ScoredSet fourBiases = whole;
  fourBiases.biases.pop_back();
  ScoredSet shortHousing = whole;
  shortHousing.weights[0].pop_back();
  ScoredSet shortUpArrow = whole;
  shortUpArrow.weights[4].clear();
  for (const ScoredSet* set : {&fourClassifiers, &fourBiases, &shortHousing, &shortUpArrow}) {
    std::vector<Detection> detections;
    int32_t found = 0;
    EXPECT_TRUE(classifyCandidate(LampColour::Red, detections, housing, lamp, set->weights,
                                  set->biases, cv::Rect(1, 2, 3, 4), found));
    EXPECT_TRUE(detections.empty());
    EXPECT_EQ(found, 0);
  }
  // The same set whole is used.
  std::vector<Detection> detections;
  int32_t found = 0;
  EXPECT_TRUE(classifyCandidate(LampColour::Red, detections, housing, lamp, whole.weights,
                                whole.biases, cv::Rect(1, 2, 3, 4), found));
  EXPECT_EQ(detections, (std::vector<Detection>{{LightType::RedRound, 1, 2, 3, 4}}));
}

}  // namespace
}  // namespace tl
