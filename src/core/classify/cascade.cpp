#include "tl/core/cascade.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "classify/score_lanes.h"
#include "cpu_dispatch.h"

namespace tl {
namespace {

bool canScore(int role, std::size_t featureCount, const ClassifierSet& set) {
  const auto k = static_cast<std::size_t>(role);
  return role >= 0 && k < set.weights.size() && k < set.biases.size() &&
         set.weights[k].size() >= featureCount;
}

bool isPositive(float score) { return score > 0.0f; }  // false for NaN

}  // namespace

float linearScore(int role, const FeatureVector& features, const ClassifierSet& set) {
  if (!canScore(role, features.size(), set)) return std::numeric_limits<float>::quiet_NaN();
  const float* f = features.data();
  const float* w = set.weights[static_cast<std::size_t>(role)].data();
  const std::size_t n = features.size();
  // The running sum is rounded to float after every term, so the order is
  // fixed: no reassociation, no vectorised reduction.
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i)
    sum = static_cast<float>(static_cast<double>(f[i]) * static_cast<double>(w[i]) +
                             static_cast<double>(sum));
  return static_cast<float>(static_cast<double>(set.biases[static_cast<std::size_t>(role)]) +
                            static_cast<double>(sum));
}

namespace {

// Lanes of linearScore advanced side by side: each lane's running sum is the
// same chain of roundings as linearScore's, but the chains overlap instead of
// each waiting on its own previous step.
template <int Lanes>
void dotProductsSideBySide(const float* const* features, const float* const* weights,
                           std::size_t n, float* sums) {
  float lanes[Lanes] = {};
  for (std::size_t i = 0; i < n; ++i) {
    for (int l = 0; l < Lanes; ++l) {
      lanes[l] = static_cast<float>(static_cast<double>(features[l][i]) *
                                        static_cast<double>(weights[l][i]) +
                                    static_cast<double>(lanes[l]));
    }
  }
  std::copy(lanes, lanes + Lanes, sums);
}

}  // namespace

void linearScoresSideBySide(const int* roles, const FeatureVector* const* features,
                            std::size_t count, const ClassifierSet& set, float* scores) {
  bool together = count >= 2 && count <= kScoreLanes;
  for (std::size_t l = 0; together && l < count; ++l) {
    together = canScore(roles[l], features[l]->size(), set) &&
               features[l]->size() == features[0]->size();
  }
  if (!together) {
    for (std::size_t l = 0; l < count; ++l) scores[l] = linearScore(roles[l], *features[l], set);
    return;
  }
  // Missing lanes repeat the last one; their sums are dropped.
  const float* f[kScoreLanes];
  const float* w[kScoreLanes];
  for (std::size_t l = 0; l < kScoreLanes; ++l) {
    const std::size_t from = std::min(l, count - 1);
    f[l] = features[from]->data();
    w[l] = set.weights[static_cast<std::size_t>(roles[from])].data();
  }
  float sums[kScoreLanes];
  dotProductsSideBySide<kScoreLanes>(f, w, features[0]->size(), sums);
  for (std::size_t l = 0; l < count; ++l) {
    scores[l] = static_cast<float>(
        static_cast<double>(set.biases[static_cast<std::size_t>(roles[l])]) +
        static_cast<double>(sums[l]));
  }
}

namespace {

// Dot product and sum of the absolute products of `n` features and
// weights, in double, eight partial sums side by side. Every product of two
// floats is exact in double; only the sums round, by at most n * 2^-53 of
// the absolute sum. The partial sums are independent, so a vector step adds
// each in the same order as the plain loop.
inline void sumProductsInLanes(const float* f, const float* w, std::size_t n, double& sum,
                               double& absoluteSum) {
  constexpr std::size_t kPartials = 8;
  double sums[kPartials] = {};
  double absolutes[kPartials] = {};
  std::size_t i = 0;
  for (; i + kPartials <= n; i += kPartials) {
    for (std::size_t k = 0; k < kPartials; ++k) {
      const double product = static_cast<double>(f[i + k]) * static_cast<double>(w[i + k]);
      sums[k] += product;
      absolutes[k] += std::fabs(product);
    }
  }
  for (; i < n; ++i) {
    const double product = static_cast<double>(f[i]) * static_cast<double>(w[i]);
    sums[0] += product;
    absolutes[0] += std::fabs(product);
  }
  sum = 0.0;
  absoluteSum = 0.0;
  for (std::size_t k = 0; k < kPartials; ++k) {
    sum += sums[k];
    absoluteSum += absolutes[k];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_PRODUCTS 1
// The same, compiled for AVX2 processors: four partial sums per vector.
__attribute__((target("avx2"))) void sumProductsAvx2(const float* f, const float* w, std::size_t n,
                                                     double& sum, double& absoluteSum) {
  sumProductsInLanes(f, w, n, sum, absoluteSum);
}
#endif

void sumProducts(const float* f, const float* w, std::size_t n, double& sum, double& absoluteSum) {
#if defined(TL_HAS_AVX2_PRODUCTS)
  if (cpu::useAvx2()) {
    sumProductsAvx2(f, w, n, sum, absoluteSum);
    return;
  }
#endif
  sumProductsInLanes(f, w, n, sum, absoluteSum);
}

}  // namespace

ScoreSign settledScoreSign(int role, const FeatureVector& features, const ClassifierSet& set) {
  if (!canScore(role, features.size(), set)) return ScoreSign::Unsettled;
  const std::size_t n = features.size();
  double sum = 0.0, absoluteSum = 0.0;
  sumProducts(features.data(), set.weights[static_cast<std::size_t>(role)].data(), n, sum,
              absoluteSum);
  const double bias = static_cast<double>(set.biases[static_cast<std::size_t>(role)]);
  // Far below the float range, so that no running sum of linearScore can
  // overflow, and every bound below is a finite double.
  if (!(std::isfinite(sum) && std::isfinite(bias) && absoluteSum < 1e30 && std::fabs(bias) < 1e30))
    return ScoreSign::Unsettled;

  // linearScore's running sum takes each exact product and rounds twice, to
  // double and then to float: a relative error of at most u per step, plus
  // at most 2^-150 where the float is subnormal. Each step's sum is at most
  // the absolute sum plus the error so far, so the chain ends within
  // (n u A + n 2^-150) / (1 - n u) of the exact dot product.
  const double u = std::ldexp(1.0, -24) + std::ldexp(1.0, -52);
  const double count = static_cast<double>(n);
  if (count * u >= 0.5) return ScoreSign::Unsettled;
  const double chainError =
      (count * u * absoluteSum + count * std::ldexp(1.0, -150)) / (1.0 - count * u);
  // This function's own sums and the bias's addition round too; doubling the
  // whole allowance covers the roundings of computing it.
  const double sumError = count * std::ldexp(1.0, -52) * absoluteSum;
  const double additionError = std::ldexp(1.0, -52) * (std::fabs(bias) + std::fabs(sum));
  const double margin = 2.0 * (chainError + sumError + additionError) + std::ldexp(1.0, -140);
  const double estimate = bias + sum;
  // The score is the float of bias + chain: below zero it is never positive;
  // above 2^-140 it is a positive float.
  if (estimate < -margin) return ScoreSign::NotPositive;
  if (estimate > margin) return ScoreSign::Positive;
  return ScoreSign::Unsettled;
}

bool isPositiveScore(int role, const FeatureVector& features, const ClassifierSet& set) {
  switch (settledScoreSign(role, features, set)) {
    case ScoreSign::Positive:
      return true;
    case ScoreSign::NotPositive:
      return false;
    case ScoreSign::Unsettled:
      break;
  }
  return isPositive(linearScore(role, features, set));
}

std::optional<int> scorableHousingRole(LampColour lampColour, std::size_t housingFeatureLength,
                                       std::size_t lampFeatureLength, const ClassifierSet& set) {
  // Yellow and every other colour have no housing classifier.
  if (!isLitColour(lampColour)) return std::nullopt;
  const int housingRole = housingRoleOf(lampColour);

  // A set that cannot score every classifier the cascade may reach is never
  // used, so no score reads past a weight vector or the biases.
  if (!canScore(housingRole, housingFeatureLength, set)) return std::nullopt;
  for (int role = ClassifierRole::RoundLamp; role < kClassifierRoles; ++role)
    if (!canScore(role, lampFeatureLength, set)) return std::nullopt;
  return housingRole;
}

bool acceptsHousing(float housingScore) { return isPositive(housingScore); }

std::optional<float> acceptedHousingScore(LampColour lampColour,
                                          const FeatureVector& housingFeatures,
                                          std::size_t lampFeatureLength, const ClassifierSet& set) {
  const std::optional<int> housingRole =
      scorableHousingRole(lampColour, housingFeatures.size(), lampFeatureLength, set);
  if (!housingRole) return std::nullopt;
  const float housingScore = linearScore(*housingRole, housingFeatures, set);
  if (!isPositive(housingScore)) return std::nullopt;
  return housingScore;
}

Shape lampShape(const FeatureVector& lampFeatures, const ClassifierSet& set) {
  if (isPositiveScore(ClassifierRole::RoundLamp, lampFeatures, set)) return Shape::Round;
  if (isPositiveScore(ClassifierRole::LeftArrowLamp, lampFeatures, set)) return Shape::LeftArrow;
  if (isPositiveScore(ClassifierRole::UpArrowLamp, lampFeatures, set)) return Shape::UpArrow;
  return Shape::RightArrow;
}

std::optional<ScoredDetection> classifyCandidate(LampColour lampColour,
                                                 const FeatureVector& housingFeatures,
                                                 const FeatureVector& lampFeatures,
                                                 const ClassifierSet& set,
                                                 const cv::Rect& housingBox) {
  const std::optional<float> housingScore =
      acceptedHousingScore(lampColour, housingFeatures, lampFeatures.size(), set);
  if (!housingScore) return std::nullopt;
  return ScoredDetection{{lightTypeOf(lampColour, lampShape(lampFeatures, set)), housingBox.x,
                          housingBox.y, housingBox.width, housingBox.height},
                         *housingScore};
}

}  // namespace tl
