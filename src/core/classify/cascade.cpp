#include "tl/core/cascade.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "classify/score_lanes.h"
#include "cpu_dispatch.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tl {
namespace {

bool canScore(int role, std::size_t featureCount, const ClassifierSet& set) {
  const auto k = static_cast<std::size_t>(role);
  return role >= 0 && k < set.weights.size() && k < set.biases.size() &&
         set.weights[k].size() >= featureCount;
}

bool isPositive(float score) { return score > 0.0f; }  // false for NaN

// Partial sums of settledScoreSign's cheaper dot product.
constexpr std::size_t kProductLanes = 8;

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
// weights: each product rounded to float and added in float, eight partial
// sums side by side, which a vector step advances at once; the eight are
// then added in double. A float product is within 2^-24 of the exact one
// (plus 2^-150 where it is subnormal), and each partial sum of m products
// within gamma(m) of their absolute sum: settledScoreSign allows for both.
// The products from `i` on go into partial sum 0, then the partial sums
// are added in double.
inline void finishProducts(const float* f, const float* w, std::size_t i, std::size_t n,
                           float* sums, float* absolutes, double& sum, double& absoluteSum) {
  for (; i < n; ++i) {
    const float product = f[i] * w[i];
    sums[0] += product;
    absolutes[0] += std::fabs(product);
  }
  sum = 0.0;
  absoluteSum = 0.0;
  for (std::size_t k = 0; k < kProductLanes; ++k) {
    sum += static_cast<double>(sums[k]);
    absoluteSum += static_cast<double>(absolutes[k]);
  }
}

void sumProductsInLanes(const float* f, const float* w, std::size_t n, double& sum,
                        double& absoluteSum) {
  float sums[kProductLanes] = {};
  float absolutes[kProductLanes] = {};
  std::size_t i = 0;
#if defined(__GNUC__)
  // The compiler's own vectors of eight lanes, in whatever registers the
  // target has: left to itself, it interleaves the loop's steps into a
  // shuffle of several at once that costs more than it saves.
  using Lanes = float __attribute__((vector_size(sizeof(float) * kProductLanes)));
  Lanes laneSums = {}, laneAbsolutes = {};
  for (; i + kProductLanes <= n; i += kProductLanes) {
    Lanes features, weights;
    std::memcpy(&features, f + i, sizeof features);
    std::memcpy(&weights, w + i, sizeof weights);
    const Lanes product = features * weights;
    laneSums += product;
    Lanes magnitude;
    for (std::size_t k = 0; k < kProductLanes; ++k) magnitude[k] = std::fabs(product[k]);
    laneAbsolutes += magnitude;
  }
  std::memcpy(sums, &laneSums, sizeof sums);
  std::memcpy(absolutes, &laneAbsolutes, sizeof absolutes);
#else
  for (; i + kProductLanes <= n; i += kProductLanes) {
    for (std::size_t k = 0; k < kProductLanes; ++k) {
      const float product = f[i + k] * w[i + k];
      sums[k] += product;
      absolutes[k] += std::fabs(product);
    }
  }
#endif
  finishProducts(f, w, i, n, sums, absolutes, sum, absoluteSum);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_PRODUCTS 1
// The same with one vector of the eight partial sums, each lane doing the
// float steps of its partial sum above.
__attribute__((target("avx2"))) void sumProductsAvx2(const float* f, const float* w, std::size_t n,
                                                     double& sum, double& absoluteSum) {
  static_assert(kProductLanes == 8, "one vector holds the partial sums");
  const __m256 sign = _mm256_set1_ps(-0.0f);
  __m256 sums = _mm256_setzero_ps(), absolutes = _mm256_setzero_ps();
  std::size_t i = 0;
  for (; i + kProductLanes <= n; i += kProductLanes) {
    const __m256 product = _mm256_mul_ps(_mm256_loadu_ps(f + i), _mm256_loadu_ps(w + i));
    sums = _mm256_add_ps(sums, product);
    absolutes = _mm256_add_ps(absolutes, _mm256_andnot_ps(sign, product));
  }
  float sumLanes[kProductLanes], absoluteLanes[kProductLanes];
  _mm256_storeu_ps(sumLanes, sums);
  _mm256_storeu_ps(absoluteLanes, absolutes);
  finishProducts(f, w, i, n, sumLanes, absoluteLanes, sum, absoluteSum);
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
  double sum = 0.0, absoluteFloatSum = 0.0;
  sumProducts(features.data(), set.weights[static_cast<std::size_t>(role)].data(), n, sum,
              absoluteFloatSum);
  const double bias = static_cast<double>(set.biases[static_cast<std::size_t>(role)]);
  // Far below the float range, so that no running sum of linearScore can
  // overflow, and every bound below is a finite double.
  if (!(std::isfinite(sum) && std::isfinite(bias) && absoluteFloatSum < 1e30 &&
        std::fabs(bias) < 1e30))
    return ScoreSign::Unsettled;

  const double u = std::ldexp(1.0, -24) + std::ldexp(1.0, -52);
  const double count = static_cast<double>(n);
  if (count * u >= 0.5) return ScoreSign::Unsettled;
  // This function's own sums: a partial sum of m float products is within
  // gamma(m) = m 2^-24 / (1 - m 2^-24) of their absolute sum, which its own
  // float sum undercuts by as much at most; adding the eight in double
  // costs under 16 2^-52 more. Each float product is within 2^-24 of the exact one,
  // plus 2^-150 where it is subnormal.
  const double floatUnit = std::ldexp(1.0, -24);
  // The first partial sum takes the last n mod 8 products too.
  const double perLane = static_cast<double>(n / kProductLanes + n % kProductLanes);
  const double gamma = perLane * floatUnit / (1.0 - perLane * floatUnit);
  if (gamma >= 0.5) return ScoreSign::Unsettled;
  const double subnormals = count * std::ldexp(1.0, -150);
  const double floatProducts =
      absoluteFloatSum * (1.0 + 16.0 * std::ldexp(1.0, -52)) / (1.0 - gamma);
  const double absoluteSum = (floatProducts + subnormals) / (1.0 - floatUnit);
  const double sumError = floatUnit * absoluteSum + subnormals + gamma * floatProducts +
                          16.0 * std::ldexp(1.0, -52) * floatProducts;

  // linearScore's running sum takes each exact product and rounds twice, to
  // double and then to float: a relative error of at most u per step, plus
  // at most 2^-150 where the float is subnormal. Each step's sum is at most
  // the absolute sum plus the error so far, so the chain ends within
  // (n u A + n 2^-150) / (1 - n u) of the exact dot product.
  const double chainError =
      (count * u * absoluteSum + count * std::ldexp(1.0, -150)) / (1.0 - count * u);
  // The bias's addition rounds too; doubling the whole allowance covers the
  // roundings of computing it.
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
