// Classifier sets whose decisions are fixed: every weight is 0, so each
// classifier's score is its bias alone.
#pragma once

#include "tl/core/types.h"

namespace tl::testing {

// Five classifiers of the lengths the cascade needs. Both housing classifiers
// score `housingBias`; the round, left-arrow and up-arrow ones their own
// biases (the defaults call every confirmed light round).
ClassifierSet constantClassifierSet(float housingBias, float roundBias = 1.0f,
                                    float leftArrowBias = -1.0f, float upArrowBias = -1.0f);

}  // namespace tl::testing
