#include "linear_training.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace tl {
namespace {

// Validation scores closer than this to the best one count as equal.
constexpr double kValidationTolerance = 0.01;

void discardLibraryOutput(const char*) {}

// liblinear's sparse form of a sample set: for each sample its non-zero
// values, then the constant bias feature, then the end marker. Folds are
// problems over a subset of the same rows.
class SparseProblem {
 public:
  SparseProblem(const LabelledSamples& samples, std::size_t featureLength)
      : featureCount_(static_cast<int>(featureLength) + 1) {
    std::size_t nodeCount = 0;
    for (const FeatureVector* sample : samples.features) {
      for (std::size_t i = 0; i < featureLength; ++i) nodeCount += (*sample)[i] != 0.0f;
      nodeCount += 2;
    }
    nodes_.reserve(nodeCount);
    std::vector<std::size_t> starts;
    starts.reserve(samples.size());
    for (const FeatureVector* sample : samples.features) {
      starts.push_back(nodes_.size());
      for (std::size_t i = 0; i < featureLength; ++i) {
        const float value = (*sample)[i];
        if (value != 0.0f) nodes_.push_back({static_cast<int>(i) + 1, value});
      }
      nodes_.push_back({featureCount_, 1.0});
      nodes_.push_back({-1, 0.0});
    }
    for (const std::size_t start : starts) rows_.push_back(nodes_.data() + start);
    targets_.assign(samples.labels.begin(), samples.labels.end());
  }

  std::size_t size() const { return rows_.size(); }
  double target(std::size_t i) const { return targets_[i]; }
  const feature_node* row(std::size_t i) const { return rows_[i]; }

  // The problem over `rows` (indices into this set); `x` and `y` hold its
  // row pointers and targets and must outlive it.
  problem over(const std::vector<std::size_t>& rows, std::vector<feature_node*>& x,
               std::vector<double>& y) const {
    x.clear();
    y.clear();
    for (const std::size_t i : rows) {
      x.push_back(rows_[i]);
      y.push_back(targets_[i]);
    }
    problem p{};
    p.l = static_cast<int>(rows.size());
    p.n = featureCount_;
    p.y = y.data();
    p.x = x.data();
    p.bias = 1.0;
    return p;
  }

 private:
  int featureCount_;  // including the bias feature
  std::vector<feature_node> nodes_;
  std::vector<feature_node*> rows_;
  std::vector<double> targets_;
};

double stoppingTolerance(int solver) {
  // liblinear's own defaults: the primal Newton solvers stop earlier.
  return (solver == L2R_LR || solver == L2R_L2LOSS_SVC) ? 0.01 : 0.1;
}

// liblinear's dual solvers visit the samples in an order drawn from rand():
// seeding it before every call makes every call repeatable.
model* trainSeeded(const problem& data, const parameter& param, unsigned seed) {
  std::srand(seed);
  return train(&data, &param);
}

}  // namespace

std::vector<int> foldsByPhotograph(const std::vector<std::size_t>& photographs,
                                   const std::vector<int>& labels, int folds) {
  // What each photograph holds: positives only (1), negatives only (2), both (3).
  std::map<std::size_t, int> holds;
  for (std::size_t i = 0; i < photographs.size(); ++i) {
    holds[photographs[i]] |= labels[i] > 0 ? 1 : 2;
  }
  // Within each kind, the photographs in list order cut into runs.
  std::map<std::size_t, int> foldOfPhotograph;
  for (int kind = 1; kind <= 3; ++kind) {
    std::vector<std::size_t> ofKind;
    for (const auto& [photograph, held] : holds) {
      if (held == kind) ofKind.push_back(photograph);
    }
    for (std::size_t r = 0; r < ofKind.size(); ++r) {
      foldOfPhotograph[ofKind[r]] =
          static_cast<int>(r * static_cast<std::size_t>(folds) / ofKind.size());
    }
  }
  std::vector<int> foldOf;
  foldOf.reserve(photographs.size());
  for (const std::size_t p : photographs) foldOf.push_back(foldOfPhotograph[p]);
  return foldOf;
}

namespace {

// Counts of predictions against their targets; the score is the mean of
// the true-positive and true-negative rates, 0 without both classes.
class BalancedTally {
 public:
  void add(bool positive, bool accepted) {
    if (positive) {
      ++positives_;
      truePositives_ += accepted;
    } else {
      ++negatives_;
      trueNegatives_ += !accepted;
    }
  }
  double score() const {
    if (positives_ == 0 || negatives_ == 0) return 0.0;
    return 0.5 * (static_cast<double>(truePositives_) / static_cast<double>(positives_) +
                  static_cast<double>(trueNegatives_) / static_cast<double>(negatives_));
  }

 private:
  std::size_t truePositives_ = 0, positives_ = 0, trueNegatives_ = 0, negatives_ = 0;
};

// The balanced score of the held-out predictions at `param`.
double crossValidate(const SparseProblem& data, const std::vector<int>& foldOf, int folds,
                     const parameter& param, unsigned seed) {
  BalancedTally tally;
  std::vector<std::size_t> trainingRows, heldOutRows;
  std::vector<feature_node*> x;
  std::vector<double> y;
  for (int fold = 0; fold < folds; ++fold) {
    trainingRows.clear();
    heldOutRows.clear();
    for (std::size_t i = 0; i < data.size(); ++i) {
      (foldOf[i] == fold ? heldOutRows : trainingRows).push_back(i);
    }
    if (heldOutRows.empty() || trainingRows.empty()) continue;
    // A training part of one class teaches nothing to score.
    bool trainingPositive = false, trainingNegative = false;
    for (const std::size_t i : trainingRows) {
      (data.target(i) > 0.0 ? trainingPositive : trainingNegative) = true;
    }
    if (!trainingPositive || !trainingNegative) continue;
    const problem training = data.over(trainingRows, x, y);
    model* trained = trainSeeded(training, param, seed);
    for (const std::size_t i : heldOutRows) {
      tally.add(data.target(i) > 0.0, predict(trained, data.row(i)) > 0.0);
    }
    free_and_destroy_model(&trained);
  }
  return tally.score();
}

// The balanced score of `trained` on `samples`.
double balancedScore(const model* trained, const SparseProblem& samples) {
  BalancedTally tally;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    tally.add(samples.target(i) > 0.0, predict(trained, samples.row(i)) > 0.0);
  }
  return tally.score();
}

}  // namespace

LinearModel trainLinearModel(const LabelledSamples& samples, std::size_t featureLength,
                             const LinearTrainingOptions& options) {
  set_print_string_function(discardLibraryOutput);

  LinearModel result;
  result.weights.assign(featureLength, 0.0f);
  if (samples.positives == 0 || samples.negatives() == 0) {
    result.bias = samples.positives > 0 ? 1.0f : -1.0f;
    return result;
  }

  const SparseProblem data(samples, featureLength);
  int weightLabels[2] = {1, -1};
  double classWeights[2] = {1.0, 1.0};
  if (options.balanceClasses) {
    const double total = static_cast<double>(samples.size());
    classWeights[0] = total / (2.0 * static_cast<double>(samples.positives));
    classWeights[1] = total / (2.0 * static_cast<double>(samples.negatives()));
  }
  parameter param{};
  param.solver_type = options.solver;
  param.eps = stoppingTolerance(options.solver);
  param.nr_weight = 2;
  param.weight_label = weightLabels;
  param.weight = classWeights;
  param.p = 0.1;
  param.init_sol = nullptr;

  std::vector<std::size_t> allRows(data.size());
  for (std::size_t i = 0; i < allRows.size(); ++i) allRows[i] = i;
  std::vector<feature_node*> x;
  std::vector<double> y;
  const problem whole = data.over(allRows, x, y);
  param.C = options.costs.empty() ? 1.0 : options.costs[options.costs.size() / 2];
  if (const char* refusal = check_parameter(&whole, &param)) {
    result.failure = refusal;
    return result;
  }
  const std::size_t photographCount =
      std::set<std::size_t>(samples.photographs.begin(), samples.photographs.end()).size();
  const bool crossValidating = options.costs.size() > 1 && options.folds >= 2 &&
                               photographCount >= static_cast<std::size_t>(options.folds);
  result.cost = param.C;
  const LabelledSamples* validation = options.validation;
  if (validation && validation->positives > 0 && validation->negatives() > 0 &&
      options.costs.size() > 1) {
    const SparseProblem held(*validation, featureLength);
    std::vector<double> scores;
    for (const double cost : options.costs) {
      param.C = cost;
      model* trained = trainSeeded(whole, param, options.seed);
      scores.push_back(balancedScore(trained, held));
      free_and_destroy_model(&trained);
    }
    // Real lamps differ from the validation ones more than scores this close
    // differ from each other: of those, the first (most regularised) C wins.
    const double bestScore = *std::max_element(scores.begin(), scores.end());
    std::size_t chosen = 0;
    while (scores[chosen] < bestScore - kValidationTolerance) ++chosen;
    result.cost = options.costs[chosen];
    result.validationScore = scores[chosen];
  } else if (crossValidating) {
    const std::vector<int> foldOf =
        foldsByPhotograph(samples.photographs, samples.labels, options.folds);
    double bestScore = -1.0;
    for (const double cost : options.costs) {
      param.C = cost;
      const double score = crossValidate(data, foldOf, options.folds, param, options.seed);
      if (score > bestScore) {
        bestScore = score;
        result.cost = cost;
      }
    }
    result.validationScore = bestScore;
  }

  param.C = result.cost;
  model* trained = trainSeeded(whole, param, options.seed);
  int positiveIndex = 0;
  for (int k = 0; k < trained->nr_class; ++k) {
    if (trained->label[k] == 1) positiveIndex = k;
  }
  // The coefficients for the +1 label give a score that is positive for
  // +1, whichever label liblinear met first.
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
