#include "linear_training.h"

#include <cstdlib>

namespace tl {
namespace {

void discardLibraryOutput(const char*) {}

// liblinear's sparse form of a sample set: the non-zero values of each
// sample, then the constant bias feature, then the end marker.
class SparseProblem {
 public:
  SparseProblem(const std::vector<const FeatureVector*>& samples, const std::vector<int>& labels,
                std::size_t featureLength) {
    std::size_t nodeCount = 0;
    for (const FeatureVector* sample : samples) {
      for (std::size_t i = 0; i < featureLength; ++i) nodeCount += (*sample)[i] != 0.0f;
      nodeCount += 2;
    }
    nodes_.reserve(nodeCount);
    rows_.reserve(samples.size());
    const int biasIndex = static_cast<int>(featureLength) + 1;
    for (const FeatureVector* sample : samples) {
      rows_.push_back(nodes_.data() + nodes_.size());
      for (std::size_t i = 0; i < featureLength; ++i) {
        const float value = (*sample)[i];
        if (value != 0.0f) nodes_.push_back({static_cast<int>(i) + 1, value});
      }
      nodes_.push_back({biasIndex, 1.0});
      nodes_.push_back({-1, 0.0});
    }
    targets_.assign(labels.begin(), labels.end());
    problem_.l = static_cast<int>(samples.size());
    problem_.n = biasIndex;
    problem_.y = targets_.data();
    problem_.x = rows_.data();
    problem_.bias = 1.0;
  }

  const problem& get() const { return problem_; }
  const std::vector<double>& targets() const { return targets_; }

 private:
  std::vector<feature_node> nodes_;
  std::vector<feature_node*> rows_;
  std::vector<double> targets_;
  problem problem_{};
};

double stoppingTolerance(int solver) {
  // liblinear's own defaults: the primal Newton solvers stop earlier.
  return (solver == L2R_LR || solver == L2R_L2LOSS_SVC) ? 0.01 : 0.1;
}

}  // namespace

LinearModel trainLinearModel(const std::vector<const FeatureVector*>& samples,
                             const std::vector<int>& labels, std::size_t featureLength,
                             const LinearTrainingOptions& options) {
  set_print_string_function(discardLibraryOutput);

  LinearModel result;
  result.weights.assign(featureLength, 0.0f);
  std::size_t positives = 0;
  for (const int label : labels) positives += label > 0;
  const std::size_t negatives = labels.size() - positives;
  if (positives == 0 || negatives == 0) {
    result.bias = (positives > 0) ? 1.0f : -1.0f;
    return result;
  }

  const SparseProblem data(samples, labels, featureLength);
  int weightLabels[2] = {1, -1};
  double classWeights[2] = {1.0, 1.0};
  if (options.balanceClasses) {
    // Each class then carries the same total weight in the loss.
    classWeights[0] = static_cast<double>(labels.size()) / (2.0 * static_cast<double>(positives));
    classWeights[1] = static_cast<double>(labels.size()) / (2.0 * static_cast<double>(negatives));
  }
  parameter param{};
  param.solver_type = options.solver;
  param.eps = stoppingTolerance(options.solver);
  param.nr_weight = 2;
  param.weight_label = weightLabels;
  param.weight = classWeights;
  param.p = 0.1;
  param.init_sol = nullptr;

  const bool crossValidate =
      options.costs.size() > 1 && options.folds >= 2 &&
      positives >= static_cast<std::size_t>(options.folds) &&
      negatives >= static_cast<std::size_t>(options.folds);
  result.cost = options.costs.empty() ? 1.0 : options.costs[options.costs.size() / 2];
  if (crossValidate) {
    std::vector<double> predicted(labels.size());
    double bestAccuracy = -1.0;
    for (const double cost : options.costs) {
      param.C = cost;
      if (check_parameter(&data.get(), &param) != nullptr) continue;
      // liblinear splits the folds and orders its coordinate steps with
      // rand(): seeding it before every call makes each call repeatable.
      std::srand(options.seed);
      cross_validation(&data.get(), &param, options.folds, predicted.data());
      std::size_t correct = 0;
      for (std::size_t i = 0; i < predicted.size(); ++i) {
        correct += predicted[i] == data.targets()[i];
      }
      const double accuracy = static_cast<double>(correct) / static_cast<double>(labels.size());
      if (accuracy > bestAccuracy) {
        bestAccuracy = accuracy;
        result.cost = cost;
      }
    }
    result.validationAccuracy = bestAccuracy;
  }

  param.C = result.cost;
  if (check_parameter(&data.get(), &param) != nullptr) {
    result.bias = -1.0f;
    return result;
  }
  std::srand(options.seed);
  model* trained = train(&data.get(), &param);
  int positiveIndex = 0;
  for (int k = 0; k < trained->nr_class; ++k) {
    if (trained->label[k] == 1) positiveIndex = k;
  }
  // Coefficients for label index `positiveIndex` give a decision value that
  // is positive for +1, whichever label liblinear met first.
  for (std::size_t i = 0; i < featureLength; ++i) {
    result.weights[i] =
        static_cast<float>(get_decfun_coef(trained, static_cast<int>(i) + 1, positiveIndex));
  }
  result.bias = static_cast<float>(get_decfun_bias(trained, positiveIndex));
  result.trained = true;
  free_and_destroy_model(&trained);
  return result;
}

}  // namespace tl
