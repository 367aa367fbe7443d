// tl-train: trains the five linear classifiers of the cascade from a folder
// of labelled photographs and writes them as a classifier file.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "labels.h"
#include "linear_training.h"
#include "sample_collection.h"
#include "tl/cascade.h"
#include "tl/classifier_file.h"
#include "train_samples.h"

namespace tl {
namespace {

constexpr int kClassifierCount = 5;
constexpr const char* kClassifierRoles[kClassifierCount] = {
    "red housing", "green housing", "round lamp", "left-arrow lamp", "up-arrow lamp"};

// The samples of one classifier with labels +1 and -1.
struct TrainingSet {
  std::vector<const FeatureVector*> samples;
  std::vector<int> labels;
  std::size_t positives = 0;

  void add(const FeatureVector& features, int label) {
    samples.push_back(&features);
    labels.push_back(label);
    positives += label > 0;
  }
  std::size_t negatives() const { return samples.size() - positives; }
};

// Housing samples go to the classifier of their colour; lamp samples to
// every shape classifier that the cascade would ask about them.
std::vector<TrainingSet> buildTrainingSets(const std::vector<PhotographSamples>& photographs) {
  std::vector<TrainingSet> sets(kClassifierCount);
  for (const PhotographSamples& photograph : photographs) {
    for (const HousingSample& housing : photograph.housings) {
      sets[housing.lampColour].add(housing.features, housing.label);
    }
    for (const LampSample& lamp : photograph.lamps) {
      for (int k = 2; k < kClassifierCount; ++k) {
        const int label = shapeClassifierLabel(k, lamp.shape);
        if (label != 0) sets[k].add(lamp.features, label);
      }
    }
  }
  return sets;
}

// Share of `set` that classifier k labels right, scored as the cascade
// scores: float weights, a score above 0 accepts.
double trainingAccuracy(int k, const TrainingSet& set, const ClassifierSet& classifiers) {
  if (set.samples.empty()) return 0.0;
  std::size_t correct = 0;
  for (std::size_t i = 0; i < set.samples.size(); ++i) {
    const float score = linearScore(k, *set.samples[i], classifiers.weights, classifiers.biases);
    correct += (score > 0.0f) == (set.labels[i] > 0);
  }
  return static_cast<double>(correct) / static_cast<double>(set.samples.size());
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(const TrainArguments& arguments) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<LabelledLight> rows;
  std::string error;
  const std::string labelsPath = arguments.dataFolder + "/" + kLabelsFileName;
  if (!readLabelsFile(labelsPath, rows, error)) {
    std::printf("tl-train: %s\n", error.c_str());
    return 1;
  }
  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  std::printf("tl-train: %zu photographs listed in %s\n", photographs.size(), labelsPath.c_str());
  std::fflush(stdout);

  SamplingRules rules;
  rules.negativesPerColour = arguments.negativesPerColour;
  rules.negativeOverlap = arguments.negativeOverlap;
  const CollectedSamples collected =
      collectSamples(arguments.dataFolder, photographs, rules, arguments.seed);

  std::size_t candidates = 0, negativesFound = 0, badSteps = 0;
  for (const PhotographSamples& samples : collected.photographs) {
    candidates += samples.candidates;
    negativesFound += samples.negativesFound;
    badSteps += samples.badSteps;
  }
  const std::size_t readCount = photographs.size() - collected.unreadable.size();
  std::printf("%zu photographs read (%zu unreadable), %zu candidates, %zu negative housings found\n",
              readCount, collected.unreadable.size(), candidates, negativesFound);
  if (badSteps > 0) {
    std::printf("tl-train: %zu scale steps gave features of unexpected length\n", badSteps);
    return 1;
  }
  if (readCount == 0) {
    std::fputs("tl-train: no photograph could be read\n", stdout);
    return 1;
  }

  const std::vector<TrainingSet> sets = buildTrainingSets(collected.photographs);
  ClassifierSet classifiers;
  classifiers.count = kClassifierCount;
  classifiers.lengths = {kHousingFeatureLength, kHousingFeatureLength, kLampFeatureLength,
                         kLampFeatureLength, kLampFeatureLength};
  classifiers.biases.assign(kClassifierCount, 0.0f);
  classifiers.weights.resize(kClassifierCount);

  LinearTrainingOptions options;
  options.seed = arguments.seed;
  std::vector<LinearModel> models;
  for (int k = 0; k < kClassifierCount; ++k) {
    const TrainingSet& set = sets[k];
    std::printf("training classifier %d (%s): %zu positives, %zu negatives (%.1f s)\n", k,
                kClassifierRoles[k], set.positives, set.negatives(), secondsSince(start));
    std::fflush(stdout);
    LinearModel model = trainLinearModel(set.samples, set.labels,
                                         static_cast<std::size_t>(classifiers.lengths[k]), options);
    if (!model.trained) {
      std::printf("tl-train: classifier %d has samples of one class only: it %s everything\n", k,
                  model.bias > 0.0f ? "accepts" : "rejects");
    }
    classifiers.weights[k] = model.weights;
    classifiers.biases[k] = model.bias;
    models.push_back(std::move(model));
  }

  std::puts("classifier  role             positives  negatives  C       cv-accuracy  train-accuracy");
  for (int k = 0; k < kClassifierCount; ++k) {
    const TrainingSet& set = sets[k];
    const LinearModel& model = models[k];
    std::printf("%-10d  %-15s  %9zu  %9zu  %-6g  %11.4f  %14.4f\n", k, kClassifierRoles[k],
                set.positives, set.negatives(), model.cost, model.validationAccuracy,
                trainingAccuracy(k, set, classifiers));
  }

  if (!writeClassifierSet(classifiers, arguments.outputPath)) {
    std::printf("tl-train: cannot write %s\n", arguments.outputPath.c_str());
    return 1;
  }
  std::printf("wrote %s (%.1f s)\n", arguments.outputPath.c_str(), secondsSince(start));
  return 0;
}

}  // namespace
}  // namespace tl

int main(int argc, char** argv) {
  tl::TrainArguments arguments;
  if (!tl::parseTrainArguments(argc, argv, arguments)) {
    tl::printTrainUsage();
    return 2;
  }
  return tl::run(arguments);
}
