// Training of one two-class linear classifier with liblinear: the cost C
// chosen by cross-validation over a small grid, then one model on all data.
#pragma once

#include <linear.h>

#include <cstddef>
#include <vector>

#include "tl/types.h"

namespace tl {

struct LinearTrainingOptions {
  int solver = L2R_L2LOSS_SVC_DUAL;
  std::vector<double> costs = {0.01, 0.1, 1.0};  // grid of C; the first of equals wins
  int folds = 3;
  unsigned seed = 1;  // seeds the C library's rand(), which liblinear shuffles with
  bool balanceClasses = true;  // weigh each class's errors by the other's share
};

struct LinearModel {
  std::vector<float> weights;  // one per feature; score = bias + features . weights
  float bias = 0.0f;
  double cost = 0.0;                // C of the final model, 0 when none was trained
  double validationAccuracy = -1.0;  // of the chosen C, -1 without cross-validation
  bool trained = false;             // false: a constant answer for a one-class set
};

// Trains on `samples` (each `featureLength` values) with `labels` +1 or -1.
// The model answers positive for +1. With only one class present (or none)
// no model is trained: the weights are 0 and the bias is +1 for an all
// positive set, -1 otherwise. Deterministic for given samples and seed.
LinearModel trainLinearModel(const std::vector<const FeatureVector*>& samples,
                             const std::vector<int>& labels, std::size_t featureLength,
                             const LinearTrainingOptions& options);

}  // namespace tl
