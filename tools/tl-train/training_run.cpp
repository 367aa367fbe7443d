#include "training_run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "labels.h"
#include "linear_training.h"
#include "output_path.h"
#include "sample_collection.h"
#include "tl/core/cascade.h"
#include "tl/io/classifier_file.h"
#include "train_samples.h"
#include "trained_set_file.h"
#include "validation_photographs.h"

namespace tl {
namespace {

// Shifts of a housing classifier's bias tried on the validation photographs;
// the first of equals wins.
constexpr std::array<float, 3> kBiasShifts = {0.0f, -0.25f, 0.25f};
// F1 scores on the validation photographs closer than this to the best one
// count as equal; the grid of C runs from the most regularised up.
constexpr double kF1Tolerance = 0.01;

// Housing samples go to the classifier of their colour; lamp samples to
// every shape classifier that the cascade would ask about them.
std::vector<LabelledSamples> buildTrainingSets(const std::vector<PhotographSamples>& photographs) {
  std::vector<LabelledSamples> sets(kClassifierRoles);
  for (std::size_t p = 0; p < photographs.size(); ++p) {
    for (const HousingSample& housing : photographs[p].housings) {
      sets[housingRoleOf(housing.lampColour)].add(housing.features, housing.label, p);
    }
    for (const LampSample& lamp : photographs[p].lamps) {
      for (int k = ClassifierRole::RoundLamp; k < kClassifierRoles; ++k) {
        const int label = shapeClassifierLabel(k, lamp.shape);
        if (label != 0) sets[k].add(lamp.features, label, p);
      }
    }
  }
  return sets;
}

// Share of `set` that classifier k labels right, scored as the cascade
// scores: float weights, a score above 0 accepts. -1 for an empty set.
double trainingAccuracy(int k, const LabelledSamples& set, const ClassifierSet& classifiers) {
  if (set.size() == 0) return -1.0;
  std::size_t correct = 0;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const float score = linearScore(k, *set.features[i], classifiers);
    correct += (score > 0.0f) == (set.labels[i] > 0);
  }
  return static_cast<double>(correct) / static_cast<double>(set.size());
}

// One line per classifier: sample counts, the chosen C ("kept" for housing
// classifiers taken from another file), the cross-validated score and the
// training accuracy; '-' where there is none.
void printSummary(const std::vector<LabelledSamples>& sets, const std::vector<LinearModel>& models,
                  const ClassifierSet& classifiers, bool validating, bool keptHousings) {
  std::printf("classifier  role             positives  negatives  C       %s train-accuracy\n",
              validating ? "val-balanced" : " cv-balanced");
  for (int k = 0; k < kClassifierRoles; ++k) {
    const LabelledSamples& set = sets[k];
    const LinearModel& model = models[k];
    char cost[16] = "-", validation[16] = "-", accuracy[16] = "-";
    if (model.trained) std::snprintf(cost, sizeof cost, "%g", model.cost);
    if (keptHousings && isHousingRole(k)) std::snprintf(cost, sizeof cost, "kept");
    if (model.validationScore >= 0.0) {
      std::snprintf(validation, sizeof validation, "%.4f", model.validationScore);
    }
    const double trained = trainingAccuracy(k, set, classifiers);
    if (trained >= 0.0) std::snprintf(accuracy, sizeof accuracy, "%.4f", trained);
    std::printf("%-10d  %-15s  %9zu  %9zu  %-6s  %11s  %14s\n", k, kClassifierRoleNames[k],
                set.positives, set.negatives(), cost, validation, accuracy);
  }
}

}  // namespace

int runTraining(const TrainArguments& arguments) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<LabelledLight> rows;
  std::string error;
  // Checked before the work, so that a long training does not end in an
  // unwritable path.
  const std::string labelsPath = arguments.dataFolder + "/" + kLabelsFileName;
  const std::string validationLabels = arguments.validationFolder + "/" + kLabelsFileName;
  if (!readLabelsFile(labelsPath, rows, error)) {
    std::fprintf(stderr, "tl-train: %s\n", error.c_str());
    return 1;
  }
  // The classifier file may replace no file that training reads.
  std::vector<std::string> inputs = {labelsPath};
  if (!arguments.housingsFrom.empty()) inputs.push_back(arguments.housingsFrom);
  for (const LabelledLight& row : rows) inputs.push_back(arguments.dataFolder + "/" + row.file);
  if (!arguments.validationFolder.empty()) {
    inputs.push_back(validationLabels);
    std::vector<LabelledLight> validationRows;
    if (readLabelsFile(validationLabels, validationRows, error)) {
      for (const LabelledLight& row : validationRows) {
        inputs.push_back(arguments.validationFolder + "/" + row.file);
      }
    }
  }
  if (!checkNotAnInput("--out", arguments.outputPath, inputs, error)) {
    std::fprintf(stderr, "tl-train: %s\n", error.c_str());
    return 2;
  }
  if (!checkOutputPath(arguments.outputPath, error)) {
    std::fprintf(stderr, "tl-train: %s\n", error.c_str());
    return 1;
  }
  // Read before the work, so that a long sampling does not end in a file
  // that cannot be used.
  ClassifierSet keptHousings;
  const bool keepingHousings = !arguments.housingsFrom.empty();
  if (keepingHousings && !readKeptClassifiers(arguments.housingsFrom, keptHousings)) return 1;
  const std::vector<PhotographLabels> photographs = groupByPhotograph(rows);
  std::fprintf(stderr, "tl-train: %zu photographs listed in %s\n", photographs.size(),
               labelsPath.c_str());

  SamplingRules rules;
  rules.negativesPerColour = arguments.negativesPerColour;
  rules.negativeOverlap = arguments.negativeOverlap;
  rules.housingJitters = arguments.housingJitters;
  rules.lampJitters = arguments.lampJitters.value_or(rules.lampJitters);
  rules.lampJitter = arguments.lampJitter;
  rules.scaleNegatives = arguments.scaleNegatives;
  rules.scaleNegativeSize = arguments.scaleNegativeSize;
  CollectedSamples collected =
      collectSamples(arguments.dataFolder, photographs, rules, arguments.seed);

  std::size_t candidates = 0, negativesFound = 0, badSteps = 0, wrongScale = 0;
  for (const PhotographSamples& samples : collected.photographs) {
    candidates += samples.candidates;
    wrongScale += samples.scaleNegatives;
    negativesFound += samples.negativesFound;
    badSteps += samples.badSteps;
  }
  const std::size_t readCount = photographs.size() - collected.unreadable.size();
  std::fprintf(
      stderr,
      "%zu photographs read (%zu unreadable), %zu candidates, %zu negative housings found\n",
      readCount, collected.unreadable.size(), candidates, negativesFound);
  if (samplesScaleNegatives(rules.scaleNegatives)) {
    std::fprintf(stderr, "%zu wrong-scale housings on lights taken as negatives\n", wrongScale);
  }
  if (badSteps > 0) {
    std::fprintf(stderr, "tl-train: %zu scale steps gave features of unexpected length\n",
                 badSteps);
    return 1;
  }
  if (readCount == 0) {
    std::fputs("tl-train: no photograph could be read\n", stderr);
    return 1;
  }

  // Photographs that choose the regularisation, sampled by the same rules.
  std::vector<PhotographLabels> validationPhotographs;
  CollectedSamples validation;
  if (!arguments.validationFolder.empty()) {
    if (!readValidationPhotographs(arguments.validationFolder, validationPhotographs)) return 1;
    validation =
        collectSamples(arguments.validationFolder, validationPhotographs, rules, arguments.seed);
  }
  const bool validating = !arguments.validationFolder.empty();
  std::vector<LabelledSamples> validationSets = buildTrainingSets(validation.photographs);

  ClassifierSet classifiers;
  classifiers.count = kClassifierRoles;
  classifiers.lengths = classifierLengths();
  classifiers.biases.assign(kClassifierRoles, 0.0f);
  classifiers.weights.resize(kClassifierRoles);
  std::vector<LinearModel> models(kClassifierRoles);
  LinearTrainingOptions options;
  options.seed = arguments.seed;
  const std::vector<double> housingCosts =
      arguments.housingCosts.empty() ? options.costs : arguments.housingCosts;
  const auto trainClassifier = [&](int k, const LabelledSamples& set) {
    std::fprintf(stderr, "training classifier %d (%s): %zu positives, %zu negatives (%.1f s)\n", k,
                 kClassifierRoleNames[k], set.positives, set.negatives(), secondsSince(start));
    LinearTrainingOptions chosen = options;
    if (isHousingRole(k)) chosen.costs = housingCosts;
    if (validating) chosen.validation = &validationSets[k];
    models[k] = trainLinearModel(set, static_cast<std::size_t>(classifiers.lengths[k]), chosen);
    classifiers.weights[k] = models[k].weights;
    classifiers.biases[k] = models[k].bias;
    return models[k].failure.empty();
  };

  // With validation photographs, a housing classifier is trained once per C
  // of the grid, and the C and bias shift kept are the ones whose cascade
  // does best on those photographs: the share of their lights found and of
  // the Detections that are true weigh the same (F1), as a user sees them.
  const auto chooseHousing = [&](int k, const LabelledSamples& set) {
    std::fprintf(stderr, "choosing classifier %d (%s) on the validation photographs (%.1f s)\n", k,
                 kClassifierRoleNames[k], secondsSince(start));
    const std::vector<float> shifts =
        !arguments.keepBias ? std::vector<float>(kBiasShifts.begin(), kBiasShifts.end())
                            : std::vector<float>{0.0f};
    std::vector<LinearModel> trained;
    std::vector<std::vector<float>> weights;
    std::vector<float> biases;
    for (const double cost : housingCosts) {
      LinearTrainingOptions one = options;
      one.costs = {cost};
      trained.push_back(
          trainLinearModel(set, static_cast<std::size_t>(classifiers.lengths[k]), one));
      if (!trained.back().failure.empty() || !trained.back().trained) {
        models[k] = trained.back();
        return models[k].failure.empty();
      }
      for (const float shift : shifts) {
        weights.push_back(trained.back().weights);
        biases.push_back(trained.back().bias + shift);
      }
    }
    ClassifierSet choices;
    choices.count = static_cast<int32_t>(weights.size());
    choices.lengths.assign(weights.size(), classifiers.lengths[k]);
    choices.weights = std::move(weights);
    choices.biases = biases;
    const HousingChoiceTally tally = tallyHousingChoicesInFolder(
        arguments.validationFolder, validationPhotographs, kLampColours[k].colour, choices,
        arguments.validationLenient ? rules.negativeOverlap : 1.0);
    std::size_t best = 0;
    double bestScore = -1.0;
    std::vector<double> scores;
    std::puts("  C       bias shift  found  false alarms  F1");
    for (std::size_t m = 0; m < choices.weights.size(); ++m) {
      const double denominator =
          static_cast<double>(tally.lights + tally.found[m] + tally.falseAlarms[m]);
      const double f1 =
          denominator > 0 ? 2.0 * static_cast<double>(tally.found[m]) / denominator : 0.0;
      std::printf("  %-6g  %10g  %5lld  %12lld  %.4f\n", housingCosts[m / shifts.size()],
                  shifts[m % shifts.size()], static_cast<long long>(tally.found[m]),
                  static_cast<long long>(tally.falseAlarms[m]), f1);
      scores.push_back(f1);
      bestScore = std::max(bestScore, f1);
    }
    // Real streets differ from the validation scenes more than choices this
    // close differ from each other: take the most regularised one among them.
    while (scores[best] < bestScore - kF1Tolerance) ++best;
    bestScore = scores[best];
    models[k] = trained[best / shifts.size()];
    models[k].bias = biases[best];
    models[k].validationScore = bestScore;
    classifiers.weights[k] = models[k].weights;
    classifiers.biases[k] = models[k].bias;
    return true;
  };

  std::vector<LabelledSamples> sets = buildTrainingSets(collected.photographs);
  bool trainable = true;
  if (keepingHousings) {
    // Housings that someone already chose stay byte for byte, so that a
    // change to the shape classifiers changes nothing else the cascade does.
    for (int k = 0; k < kHousingClassifiers; ++k) {
      classifiers.weights[k] = keptHousings.weights[k];
      classifiers.biases[k] = keptHousings.biases[k];
    }
    std::fprintf(stderr, "housing classifiers kept from %s\n", arguments.housingsFrom.c_str());
  } else {
    for (int k = 0; k < kHousingClassifiers && trainable; ++k)
      trainable = trainClassifier(k, sets[k]);
  }
  const bool housingsTrained = !keepingHousings && (models[0].trained || models[1].trained);
  if (trainable && housingsTrained && arguments.hardNegativesPerColour > 0) {
    // Verification takes the first scale whose housing is accepted, so every
    // background box accepted by mistake becomes a false alarm: look for the
    // ones the first housing classifiers get wrong and train again with them.
    HardNegativeSearch search;
    search.classifiers = &classifiers;
    search.perColour = arguments.hardNegativesPerColour;
    const int rounds = arguments.rounds.value_or(1);
    for (int round = 1; round <= rounds && trainable; ++round) {
      const std::size_t added =
          collectHardNegatives(arguments.dataFolder, photographs, rules, search, collected);
      std::fprintf(stderr, "round %d: %zu hard negative housings added\n", round, added);
      if (minesScaleNegatives(rules.scaleNegatives)) {
        std::size_t wrongScale = 0;
        for (const PhotographSamples& samples : collected.photographs)
          wrongScale += samples.scaleNegatives;
        std::fprintf(stderr, "%zu wrong-scale housings on lights taken as negatives so far\n",
                     wrongScale);
      }
      const bool last = round == rounds;
      if (validating && last) {
        const std::size_t held = collectHardNegatives(
            arguments.validationFolder, validationPhotographs, rules, search, validation);
        std::fprintf(stderr, "%zu hard negative housings added to the validation samples\n", held);
        validationSets = buildTrainingSets(validation.photographs);
      }
      const std::vector<LabelledSamples> firstSets = std::move(sets);
      sets = buildTrainingSets(collected.photographs);
      for (int k = 0; k < kHousingClassifiers && trainable; ++k) {
        if (validating && last) {
          trainable = chooseHousing(k, sets[k]);
        } else if (sets[k].size() != firstSets[k].size()) {
          trainable = trainClassifier(k, sets[k]);
        }
      }
    }
  } else if (trainable && validating) {
    for (int k = 0; k < kHousingClassifiers && trainable; ++k)
      trainable = chooseHousing(k, sets[k]);
  }
  for (int k = ClassifierRole::RoundLamp; k < kClassifierRoles && trainable; ++k)
    trainable = trainClassifier(k, sets[k]);
  for (int k = 0; k < kClassifierRoles; ++k) {
    if (!models[k].failure.empty()) {
      std::fprintf(stderr, "tl-train: classifier %d cannot be trained: %s\n", k,
                   models[k].failure.c_str());
      return 1;
    }
    if (!models[k].trained && !(keepingHousings && isHousingRole(k))) {
      std::fprintf(stderr, "tl-train: classifier %d has %s: it %s everything\n", k,
                   sets[k].size() == 0 ? "no samples" : "samples of one class only",
                   models[k].bias > 0.0f ? "accepts" : "rejects");
    }
  }

  if (!arguments.housingBiasOffsets.empty()) {
    // A classifier that ranks housings well may still accept too few of
    // them: its bias moves by an offset chosen on other photographs.
    for (int k = 0; k < kHousingClassifiers; ++k) {
      const float offset = arguments.housingBiasOffsets[std::min<std::size_t>(
          static_cast<std::size_t>(k), arguments.housingBiasOffsets.size() - 1)];
      classifiers.biases[k] += offset;
      models[k].bias = classifiers.biases[k];
      std::fprintf(stderr, "%s bias moved by %g to %g\n", kClassifierRoleNames[k],
                   static_cast<double>(offset), static_cast<double>(classifiers.biases[k]));
    }
  }

  printSummary(sets, models, classifiers, validating, keepingHousings);

  return writeTrainedSet(classifiers, arguments.outputPath, start);
}

}  // namespace tl
