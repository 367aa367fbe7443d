/*
 * Builds a set of five classifiers in a fixed order (two housing, round, left arrow, up arrow)
 * with zero weights, so that the biases alone decide.
 */
#include "constant_classifiers.h"

namespace tl::testing {

ClassifierSet constantClassifierSet(float housingBias, float roundBias, float leftArrowBias,
                                    float upArrowBias) {
  ClassifierSet set;
  set.count = 5;
  set.lengths = {kHousingFeatureLength, kHousingFeatureLength, kLampFeatureLength,
                 kLampFeatureLength, kLampFeatureLength};
  set.biases = {housingBias, housingBias, roundBias, leftArrowBias, upArrowBias};
  // Needs `lengths` filled first: each weight vector takes its size from there.
  for (int32_t length : set.lengths) set.weights.emplace_back(length, 0.0f);
  return set;
}

}  // namespace tl::testing
