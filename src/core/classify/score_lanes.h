// Several linear scores of the cascade at once: the verification's grouped
// Candidates share the passes over the weights. Internal to the core.
#pragma once

#include <cstddef>

#include "tl/core/types.h"

namespace tl {

// How many scores linearScoresSideBySide computes at once.
inline constexpr std::size_t kScoreLanes = 4;

// scores[l] = linearScore(roles[l], *features[l], set) for l below `count`
// (at most kScoreLanes), bit for bit; computed side by side when every
// lane can be scored and all features have one length.
void linearScoresSideBySide(const int* roles, const FeatureVector* const* features,
                            std::size_t count, const ClassifierSet& set, float* scores);

}  // namespace tl
