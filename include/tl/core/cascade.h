// The classification cascade: housing test, then lamp shape.
#pragma once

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

// Scores one red or green Candidate at one scale step: the Detection at
// `housingBox` with its housing score when the housing classifier of
// `lampColour` accepts, nothing otherwise. Nothing for any other colour, and
// nothing from a set that cannot score in full: fewer than five classifiers
// or biases, or a housing or shape classifier with fewer weights than the
// features it scores.
std::optional<ScoredDetection> classifyCandidate(int32_t lampColour,
                                                 const FeatureVector& housingFeatures,
                                                 const FeatureVector& lampFeatures,
                                                 const ClassifierSet& set,
                                                 const cv::Rect& housingBox);

}  // namespace tl
