#include "tl/core/cascade.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "classify/score_lanes.h"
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
    ClassifierSet set;
    set.weights = {{}, c.weights};
    set.biases = {0.0f, c.bias};
    const float score = linearScore(1, c.features, set);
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
  ClassifierSet set;
  set.weights = {{1.0f}, {1.0f}};
  set.biases = {1.0f};
  for (const int k : {-1, 1, 2}) EXPECT_TRUE(std::isnan(linearScore(k, {1.0f}, set))) << k;
}

// Side by side, every lane must give linearScore's bits: all lane counts,
// two roles, values far apart in size (so that rounding order shows),
// a lane with a NaN, and lanes of different lengths or with too few weights,
// which fall back to one score at a time.
TEST(LinearScore, SideBySideGivesEachLaneItsOwnScore) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  ClassifierSet set;
  set.weights.assign(2, std::vector<float>(300));
  set.biases = {0.25f, -0.5f};
  for (auto& weights : set.weights)
    for (std::size_t i = 0; i < weights.size(); ++i)
      weights[i] = unit(random) * std::ldexp(1.0f, static_cast<int>(i % 40) - 20);
  std::vector<FeatureVector> features(kScoreLanes, FeatureVector(300));
  for (auto& f : features)
    for (float& v : f) v = unit(random) * std::ldexp(1.0f, static_cast<int>(random() % 30) - 15);
  features[2][17] = kNaN;

  const auto check = [&](const std::vector<FeatureVector>& lanes, std::size_t count) {
    int roles[kScoreLanes];
    const FeatureVector* pointers[kScoreLanes];
    for (std::size_t l = 0; l < count; ++l) {
      roles[l] = static_cast<int>(l % 2);
      pointers[l] = &lanes[l];
    }
    float scores[kScoreLanes];
    linearScoresSideBySide(roles, pointers, count, set, scores);
    for (std::size_t l = 0; l < count; ++l) {
      const float alone = linearScore(roles[l], lanes[l], set);
      if (std::isnan(alone))
        EXPECT_TRUE(std::isnan(scores[l])) << count << " lanes, lane " << l;
      else
        EXPECT_EQ(scores[l], alone) << count << " lanes, lane " << l;
    }
  };
  for (std::size_t count = 1; count <= kScoreLanes; ++count) check(features, count);

  std::vector<FeatureVector> uneven = features;
  uneven[1].resize(120);
  check(uneven, kScoreLanes);
  std::vector<FeatureVector> tooLong = features;
  tooLong[3].resize(301, 1.0f);
  check(tooLong, kScoreLanes);
}

// A settled sign must be the sign of linearScore's bits, whatever the
// rounding of the float chain does. Cases: sums far from zero (settled),
// sums that cancel to near zero where the float chain and the exact sum
// part ways (must stay unsettled or be right), the rounding case above, and
// values a cheaper sum cannot bound.
TEST(SettledScoreSign, NeverDisagreesWithTheFloatChain) {
  std::mt19937 random(23);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const auto signOf = [](float score) { return score > 0.0f; };
  int settled = 0, checked = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t n = 1 + random() % 4200;
    ClassifierSet set;
    set.weights.assign(2, std::vector<float>(n));
    FeatureVector features(n);
    const int spread = static_cast<int>(random() % 40);
    // One trial in five has products near and below the smallest normal
    // float, which the cheaper sum rounds to subnormals.
    const int scale = trial % 5 == 4 ? -65 : 0;
    for (std::size_t i = 0; i < n; ++i) {
      features[i] = unit(random) * std::ldexp(1.0f, static_cast<int>(random() % (spread + 1)) -
                                                        spread / 2 + scale);
      set.weights[1][i] = unit(random) * std::ldexp(1.0f, scale);
    }
    // Half the trials pull the bias onto minus the float chain, so that the
    // score lands within a few roundings of zero.
    set.biases = {0.0f, 0.0f};
    const float chain = linearScore(1, features, set);
    set.biases[1] = trial % 2 == 0 ? -chain * (1.0f + unit(random) * 1e-6f) : unit(random);
    const float score = linearScore(1, features, set);
    const ScoreSign sign = settledScoreSign(1, features, set);
    ++checked;
    if (sign != ScoreSign::Unsettled) {
      ++settled;
      EXPECT_EQ(sign == ScoreSign::Positive, signOf(score)) << "trial " << trial << ", n " << n;
    }
    EXPECT_EQ(isPositiveScore(1, features, set), signOf(score)) << "trial " << trial;
  }
  // Far from zero the cheaper sum decides: the odd trials mostly settle.
  EXPECT_GT(settled, checked / 4);

  // The chain rounds the 1e-8 away and ends at exactly 0 (not positive),
  // while the exact sum is positive: not settled as positive.
  ClassifierSet rounding;
  rounding.weights = {{}, {1.0f, 1e-8f, -1.0f}};
  rounding.biases = {0.0f, 0.0f};
  const FeatureVector ones = {1.0f, 1.0f, 1.0f};
  EXPECT_NE(settledScoreSign(1, ones, rounding), ScoreSign::Positive);
  EXPECT_FALSE(isPositiveScore(1, ones, rounding));

  // NaN, infinite or huge values, and sets that cannot score: unsettled.
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<FeatureVector, std::vector<float>>> unbounded = {
      {{1.0f, kNaN}, {1.0f, 1.0f}}, {{1.0f, 1.0f}, {inf, 1.0f}}, {{1e20f, 1.0f}, {1e20f, 1.0f}}};
  for (const auto& [values, weights] : unbounded) {
    ClassifierSet set;
    set.weights = {{}, weights};
    set.biases = {0.0f, 0.0f};
    EXPECT_EQ(settledScoreSign(1, values, set), ScoreSign::Unsettled);
    EXPECT_EQ(isPositiveScore(1, values, set), signOf(linearScore(1, values, set)));
  }
  ClassifierSet short_;
  short_.weights = {{}, {1.0f}};
  short_.biases = {0.0f, 5.0f};
  EXPECT_EQ(settledScoreSign(1, ones, short_), ScoreSign::Unsettled);
  EXPECT_FALSE(isPositiveScore(1, ones, short_));
}

// A set whose classifier k scores exactly scores[k] on the one-value
// feature vectors {1}.
ClassifierSet scoring(const std::array<float, 5>& scores) {
  ClassifierSet set;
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
  int32_t lightType;            // 0: nothing confirmed
};

TEST(ClassifyCandidate, FollowsTheCascade) {
  const float no = -1.0f;
  const CascadeCase cases[] = {
      {"red housing score exactly 0", 0, {0.0f, 1, 1, 1, 1}, 0},
      {"red housing score NaN", 0, {kNaN, 1, 1, 1, 1}, 0},
      {"red scored by classifier 0, not 1", 0, {no, 1, 1, 1, 1}, 0},
      {"green scored by classifier 1, not 0", 1, {1, no, 1, 1, 1}, 0},
      {"red round, up arrow also positive", 0, {1, no, 1, no, 1}, LightType::RedRound},
      {"red left arrow", 0, {1, no, no, 1, 1}, LightType::RedLeftArrow},
      {"red up arrow", 0, {1, no, 0.0f, kNaN, 1}, LightType::RedUpArrow},
      {"red right arrow", 0, {1, no, no, no, no}, LightType::RedRightArrow},
      {"green round", 1, {no, 1, 1, 1, 1}, LightType::GreenRound},
      {"green left arrow", 1, {no, 1, no, 1, no}, LightType::GreenLeftArrow},
      {"green up arrow", 1, {no, 1, no, no, 1}, LightType::GreenUpArrow},
      {"green, no shape positive", 1, {no, 1, 0.0f, kNaN, no}, LightType::GreenRightArrow},
      {"yellow", static_cast<int32_t>(LampColour::Yellow), {1, 1, 1, 1, 1}, 0},
      {"colour 3", 3, {1, 1, 1, 1, 1}, 0},
      {"colour 4", 4, {1, 1, 1, 1, 1}, 0},
      {"colour -1", -1, {1, 1, 1, 1, 1}, 0},
      {"colour -2^31", std::numeric_limits<int32_t>::min(), {1, 1, 1, 1, 1}, 0},
  };
  const cv::Rect housingBox(3, 4, 5, 6);
  for (const CascadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ScoredDetection> found = classifyCandidate(
        static_cast<LampColour>(c.lampColour), {1.0f}, {1.0f}, scoring(c.scores), housingBox);
    if (c.lightType == 0) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->detection, (Detection{c.lightType, 3, 4, 5, 6}));
      // The score of the housing classifier of the lamp's colour.
      EXPECT_EQ(found->housingScore, c.scores[c.lampColour]);
    }
  }
}

TEST(ClassifyCandidate, NeverScoresWithASetItCannotUse) {
  // Every classifier that is present would accept.
  const FeatureVector housing = {1.0f, 1.0f};
  const FeatureVector lamp = {1.0f};
  ClassifierSet whole;
  whole.weights = {{1, 1}, {1, 1}, {1}, {1}, {1}};
  whole.biases = {1, 1, 1, 1, 1};
  ClassifierSet fourClassifiers = whole;
  fourClassifiers.weights.pop_back();
  ClassifierSet fourBiases = whole;
  fourBiases.biases.pop_back();
  ClassifierSet shortHousing = whole;
  shortHousing.weights[0].pop_back();
  ClassifierSet shortUpArrow = whole;
  shortUpArrow.weights[4].clear();
  for (const ClassifierSet* set : {&fourClassifiers, &fourBiases, &shortHousing, &shortUpArrow}) {
    EXPECT_FALSE(
        classifyCandidate(LampColour::Red, housing, lamp, *set, cv::Rect(1, 2, 3, 4)).has_value());
  }
  // The same set whole is used.
  const std::optional<ScoredDetection> found =
      classifyCandidate(LampColour::Red, housing, lamp, whole, cv::Rect(1, 2, 3, 4));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->detection, (Detection{LightType::RedRound, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace tl
