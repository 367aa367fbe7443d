#include "tl/cascade.h"

#include <cstddef>
#include <limits>

namespace tl {
namespace {

constexpr int kHousingClassifiers = 2;  // 0 red, 1 green
constexpr int kRoundClassifier = 2;
constexpr int kLeftArrowClassifier = 3;
constexpr int kUpArrowClassifier = 4;
constexpr int kClassifiersUsed = 5;

bool canScore(std::size_t k, std::size_t featureCount,
              const std::vector<std::vector<float>>& weights, const std::vector<float>& biases) {
  return k < weights.size() && k < biases.size() && weights[k].size() >= featureCount;
}

bool isPositive(float score) { return score > 0.0f; }  // false for NaN

enum Shape { Round, LeftArrow, UpArrow, RightArrow, kShapes };

// LightType by LampColour (red, green) and Shape.
constexpr int32_t kLightTypes[kHousingClassifiers][kShapes] = {
    {LightType::RedRound, LightType::RedLeftArrow, LightType::RedUpArrow, LightType::RedRightArrow},
    {LightType::GreenRound, LightType::GreenLeftArrow, LightType::GreenUpArrow,
     LightType::GreenRightArrow},
};

}  // namespace

float linearScore(int k, const FeatureVector& features,
                  const std::vector<std::vector<float>>& weights,
                  const std::vector<float>& biases) {
  if (k < 0 || !canScore(static_cast<std::size_t>(k), features.size(), weights, biases))
    return std::numeric_limits<float>::quiet_NaN();
  const float* f = features.data();
  const float* w = weights[k].data();
  const std::size_t n = features.size();
  // The running sum is rounded to float after every term, so the order is
  // fixed: no reassociation, no vectorised reduction.
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i)
    sum = static_cast<float>(static_cast<double>(f[i]) * static_cast<double>(w[i]) +
                             static_cast<double>(sum));
  return static_cast<float>(static_cast<double>(biases[k]) + static_cast<double>(sum));
}

bool classifyCandidate(int32_t lampColour, std::vector<Detection>& detections,
                       const FeatureVector& housingFeatures, const FeatureVector& lampFeatures,
                       const std::vector<std::vector<float>>& weights,
                       const std::vector<float>& biases, const cv::Rect& housingBox,
                       int32_t& found) {
  // Unsigned, so every negative colour is out of range too.
  const auto colour = static_cast<uint32_t>(lampColour);
  if (colour > 3) return false;
  if (colour >= kHousingClassifiers) return true;  // yellow and 3 have no housing classifier

  // A set that cannot score every classifier the cascade may reach is never
  // used, so no score reads past a weight vector or the biases.
  if (!canScore(colour, housingFeatures.size(), weights, biases)) return true;
  for (int k = kRoundClassifier; k < kClassifiersUsed; ++k)
    if (!canScore(static_cast<std::size_t>(k), lampFeatures.size(), weights, biases)) return true;

  if (!isPositive(linearScore(static_cast<int>(colour), housingFeatures, weights, biases)))
    return true;

  // The first positive shape classifier decides; later ones are not scored.
  // The right arrow has no classifier of its own.
  Shape shape = RightArrow;
  if (isPositive(linearScore(kRoundClassifier, lampFeatures, weights, biases)))
    shape = Round;
  else if (isPositive(linearScore(kLeftArrowClassifier, lampFeatures, weights, biases)))
    shape = LeftArrow;
  else if (isPositive(linearScore(kUpArrowClassifier, lampFeatures, weights, biases)))
    shape = UpArrow;

  detections.push_back({kLightTypes[colour][shape], housingBox.x, housingBox.y, housingBox.width,
                        housingBox.height});
  found = 1;
  return true;
}

}  // namespace tl
