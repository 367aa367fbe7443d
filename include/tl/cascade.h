// The classification cascade: housing test, then lamp shape.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/types.h"

namespace tl {

// Score of classifier k on `features`: the bias plus the dot product over
// the features' length, accumulated in float after every term (each product
// and addition in double, then rounded to float). Weights beyond the
// features' length are ignored. NaN, which no test counts as positive, when
// classifier k has no bias or fewer weights than `features` has values.
float linearScore(int k, const FeatureVector& features,
                  const std::vector<std::vector<float>>& weights, const std::vector<float>& biases);

// Scores one Candidate at one scale step. On a confirmed housing appends one
// Detection with `housingBox` and sets `found` to 1. Returns false for a
// lampColour outside 0 to 3, true otherwise. A red or green Candidate is
// never confirmed by a set it cannot score in full: fewer than five
// classifiers or biases, or a housing or shape classifier with fewer weights
// than the features it scores.
bool classifyCandidate(int32_t lampColour, std::vector<Detection>& detections,
                       const FeatureVector& housingFeatures, const FeatureVector& lampFeatures,
                       const std::vector<std::vector<float>>& weights,
                       const std::vector<float>& biases, const cv::Rect& housingBox,
                       int32_t& found);

}  // namespace tl
