// Training of one two-class linear classifier with liblinear: the cost C
// chosen by cross-validation over a small grid, then one model on all data.
#pragma once

#include <linear.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tl/core/types.h"

namespace tl {

// The samples of one two-class problem. Each remembers its photograph, so
// that cross-validation can keep a photograph's samples (one light seen at
// several scales) within one fold.
struct LabelledSamples {
  std::vector<const FeatureVector*> features;
  std::vector<int> labels;                // +1 or -1
  std::vector<std::size_t> photographs;  // index of the photograph of each sample
  std::size_t positives = 0;

  void add(const FeatureVector& sampleFeatures, int label, std::size_t photograph) {
    features.push_back(&sampleFeatures);
    labels.push_back(label);
    photographs.push_back(photograph);
    positives += label > 0;
  }
  std::size_t size() const { return labels.size(); }
  std::size_t negatives() const { return size() - positives; }
};

struct LinearTrainingOptions {
  int solver = L2R_L2LOSS_SVC_DUAL;
  std::vector<double> costs = {0.001, 0.01, 0.1, 1.0};  // grid of C; the first of equals wins
  int folds = 3;  // contiguous runs of photographs
  unsigned seed = 1;  // seeds the C library's rand(), which liblinear's solver draws from
  bool balanceClasses = true;  // both classes weigh the same in the loss
  // Samples of other photographs (features of the same length): when they
  // hold both classes, C is the one whose model trained on all samples
  // scores best on them, instead of the cross-validated choice.
  const LabelledSamples* validation = nullptr;
};

struct LinearModel {
  std::vector<float> weights;  // one per feature; score = bias + features . weights
  float bias = 0.0f;
  double cost = 0.0;  // C of the final model
  // Mean of the true-positive and true-negative rates over the held-out
  // folds (or the validation samples) at the chosen C; -1 when there were
  // too few photographs to fold.
  double validationScore = -1.0;
  bool trained = false;  // false: a constant answer for a one-class set
  std::string failure;   // why liblinear refused the parameters, if it did
};

// Fold of each sample for cross-validation: the photographs that hold
// positives only, negatives only and both are each cut, in list order, into
// `folds` runs of equal length, so that neighbouring frames of one scene
// stay together and yet every fold holds both classes where the photographs
// allow it (a clip whose arrows all come first would otherwise leave a fold
// with one class).
std::vector<int> foldsByPhotograph(const std::vector<std::size_t>& photographs,
                                   const std::vector<int>& labels, int folds);

// Trains on `samples` (each `featureLength` values). The model's score is
// positive for +1. With one class only (or none) no model is trained: the
// weights are 0 and the bias is +1 for an all-positive set, -1 otherwise.
// Deterministic for given samples and seed.
LinearModel trainLinearModel(const LabelledSamples& samples, std::size_t featureLength,
                             const LinearTrainingOptions& options);

}  // namespace tl
