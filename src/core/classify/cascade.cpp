#include "tl/core/cascade.h"

#include <cstddef>
#include <limits>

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

std::optional<float> acceptedHousingScore(int32_t lampColour, const FeatureVector& housingFeatures,
                                          std::size_t lampFeatureLength, const ClassifierSet& set) {
  // Yellow and every other colour have no housing classifier.
  if (lampColour != LampColour::Red && lampColour != LampColour::Green) return std::nullopt;
  const int housingRole = housingRoleOf(lampColour);

  // A set that cannot score every classifier the cascade may reach is never
  // used, so no score reads past a weight vector or the biases.
  if (!canScore(housingRole, housingFeatures.size(), set)) return std::nullopt;
  for (int role = ClassifierRole::RoundLamp; role < kClassifierRoles; ++role)
    if (!canScore(role, lampFeatureLength, set)) return std::nullopt;

  const float housingScore = linearScore(housingRole, housingFeatures, set);
  if (!isPositive(housingScore)) return std::nullopt;
  return housingScore;
}

Shape lampShape(const FeatureVector& lampFeatures, const ClassifierSet& set) {
  if (isPositive(linearScore(ClassifierRole::RoundLamp, lampFeatures, set))) return Shape::Round;
  if (isPositive(linearScore(ClassifierRole::LeftArrowLamp, lampFeatures, set)))
    return Shape::LeftArrow;
  if (isPositive(linearScore(ClassifierRole::UpArrowLamp, lampFeatures, set)))
    return Shape::UpArrow;
  return Shape::RightArrow;
}

std::optional<ScoredDetection> classifyCandidate(int32_t lampColour,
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
