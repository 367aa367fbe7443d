// The classification cascade: housing test, then lamp shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>

#include "tl/core/types.h"

namespace tl {

// Score of classifier `role` of `set` on `features`: the bias plus the dot
// product over the features' length, accumulated in float after every term
// (each product and addition in double, then rounded to float). Weights
// beyond the features' length are ignored. NaN, which no test counts as
// positive, when the set has no bias or fewer weights than `features` has
// values for that classifier.
float linearScore(int role, const FeatureVector& features, const ClassifierSet& set);

// What a cheaper sum tells of the sign of a linearScore.
enum class ScoreSign { Positive, NotPositive, Unsettled };

// The sign of linearScore(role, features, set), when a double-precision
// dot product, taken in any order, lies farther from zero than the float
// chain's largest possible rounding error; Unsettled otherwise (and for
// every set linearScore cannot score, and for sums too large or not
// finite). Never wrong: a settled sign is that of linearScore's bits.
ScoreSign settledScoreSign(int role, const FeatureVector& features, const ClassifierSet& set);

// Whether linearScore(role, features, set) is positive, computing the float
// chain only when settledScoreSign leaves it open.
bool isPositiveScore(int role, const FeatureVector& features, const ClassifierSet& set);

// The housing classifier's role for a `lampColour` Candidate when the set
// can score it and every shape classifier in full (housing features of
// `housingFeatureLength` values, lamp features of `lampFeatureLength`);
// nothing for a colour without a housing classifier or a set that cannot.
std::optional<int> scorableHousingRole(LampColour lampColour, std::size_t housingFeatureLength,
                                       std::size_t lampFeatureLength, const ClassifierSet& set);

// Whether a housing score accepts the housing (never for NaN).
bool acceptsHousing(float housingScore);

// The two halves of classifyCandidate, so that the lamp's features need only
// be computed once the housing is accepted. The housing score when the
// housing classifier of `lampColour` accepts and the set can score in full
// (housing features as given, lamp features of `lampFeatureLength` values);
// nothing otherwise.
std::optional<float> acceptedHousingScore(LampColour lampColour,
                                          const FeatureVector& housingFeatures,
                                          std::size_t lampFeatureLength, const ClassifierSet& set);
// The shape of the first positive shape classifier: round, left arrow, up
// arrow; the right arrow when none is. Later classifiers are not scored.
Shape lampShape(const FeatureVector& lampFeatures, const ClassifierSet& set);

// Scores one Candidate of a lit colour at one scale step: the Detection at
// `housingBox` with its housing score when the housing classifier of
// `lampColour` accepts, nothing otherwise. Nothing for a colour without a
// housing classifier, and nothing from a set that cannot score in full:
// fewer than five classifiers or biases, or a housing or shape classifier
// with fewer weights than the features it scores.
std::optional<ScoredDetection> classifyCandidate(LampColour lampColour,
                                                 const FeatureVector& housingFeatures,
                                                 const FeatureVector& lampFeatures,
                                                 const ClassifierSet& set,
                                                 const cv::Rect& housingBox);

}  // namespace tl
