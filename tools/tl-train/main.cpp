// tl-train: trains the five linear classifiers of the cascade from a folder
// of labelled photographs and writes them as a classifier file.
//
//   tl-train --data DIR [--out FILE] [--seed N] [--negatives N]
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>
#include <vector>

#include "labels.h"
#include "linear_training.h"
#include "tl/cascade.h"
#include "tl/classifier_file.h"
#include "tl/names.h"
#include "train_samples.h"

namespace tl {
namespace {

constexpr int kClassifierCount = 5;
constexpr const char* kClassifierRoles[kClassifierCount] = {
    "red housing", "green housing", "round lamp", "left-arrow lamp", "up-arrow lamp"};

struct Arguments {
  std::string dataFolder;
  std::string outputPath;
  unsigned seed = 1;
  std::size_t negativesPerColour = SamplingRules{}.negativesPerColour;
};

void printUsage() {
  std::fputs(
      "usage: tl-train --data DIR [--out FILE] [--seed N] [--negatives N]\n"
      "  --data DIR     folder with labels.csv and the photographs it lists\n"
      "  --out FILE     classifier file to write (default DIR/parm_for_SVM20141113.bin)\n"
      "  --seed N       seed of the negative sampling and of the training (default 1)\n"
      "  --negatives N  negatives kept per photograph and lamp colour (default 40)\n",
      stdout);
}

bool parseCount(const char* text, unsigned long& value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return *end == '\0' && value <= 0xFFFFFFFFul;
}

bool parseArguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long number = 0;
    if (option == "--data" && value != nullptr) {
      arguments.dataFolder = value;
    } else if (option == "--out" && value != nullptr) {
      arguments.outputPath = value;
    } else if (option == "--seed" && parseCount(value, number)) {
      arguments.seed = static_cast<unsigned>(number);
    } else if (option == "--negatives" && parseCount(value, number)) {
      arguments.negativesPerColour = number;
    } else {
      std::printf("tl-train: bad or incomplete argument \"%s\"\n", option.c_str());
      return false;
    }
    ++i;
  }
  if (arguments.dataFolder.empty()) {
    std::fputs("tl-train: --data DIR is required\n", stdout);
    return false;
  }
  if (arguments.outputPath.empty()) {
    arguments.outputPath = arguments.dataFolder + "/" + kClassifierFileName;
  }
  return true;
}

struct Photograph {
  std::string file;
  std::vector<LabelledLight> lights;
};

// The photographs of the label rows in order of first mention, each with
// the rows that hold a light.
std::vector<Photograph> groupByPhotograph(const std::vector<LabelledLight>& rows) {
  std::vector<Photograph> photographs;
  std::map<std::string, std::size_t> indexOf;
  for (const LabelledLight& row : rows) {
    auto [entry, inserted] = indexOf.emplace(row.file, photographs.size());
    if (inserted) photographs.push_back({row.file, {}});
    if (hasLight(row)) photographs[entry->second].lights.push_back(row);
  }
  return photographs;
}

// One training set: the samples of one classifier with labels +1 and -1.
struct TrainingSet {
  std::vector<const FeatureVector*> samples;
  std::vector<int> labels;
  std::size_t positives = 0;

  void add(const FeatureVector& features, int label) {
    samples.push_back(&features);
    labels.push_back(label);
    positives += label > 0;
  }
};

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

// Share of the set that classifier k of `classifiers` labels right, scored
// the way the cascade scores: float weights, positive means accepted.
double trainingAccuracy(int k, const TrainingSet& set, const ClassifierSet& classifiers) {
  if (set.samples.empty()) return 0.0;
  std::size_t correct = 0;
  for (std::size_t i = 0; i < set.samples.size(); ++i) {
    const bool accepted = linearScore(k, *set.samples[i], classifiers.weights, classifiers.biases) > 0.0f;
    correct += accepted == (set.labels[i] > 0);
  }
  return static_cast<double>(correct) / static_cast<double>(set.samples.size());
}

int run(const Arguments& arguments) {
  std::vector<LabelledLight> rows;
  std::string error;
  const std::string labelsPath = arguments.dataFolder + "/" + kLabelsFileName;
  if (!readLabelsFile(labelsPath, rows, error)) {
    std::printf("tl-train: %s\n", error.c_str());
    return 1;
  }
  const std::vector<Photograph> photographs = groupByPhotograph(rows);
  const std::size_t total = photographs.size();
  std::printf("tl-train: %zu photographs listed in %s\n", total, labelsPath.c_str());
  std::fflush(stdout);

  SamplingRules rules;
  rules.negativesPerColour = arguments.negativesPerColour;
  std::vector<PhotographSamples> samples(total);
  std::vector<char> unreadable(total, 0);
  std::size_t done = 0;
  std::size_t sampleCount = 0;
  const std::size_t reportEvery = total < 20 ? 1 : total / 20;

  // Photographs are independent; each one's samples land in its own slot,
  // so the sets below are gathered in photograph order whatever the
  // threads did. OpenCV's own workers would only compete with these.
  cv::setNumThreads(1);
  const long count = static_cast<long>(total);
#pragma omp parallel for schedule(dynamic, 1) num_threads(omp_get_max_threads())
  for (long i = 0; i < count; ++i) {
    const Photograph& photograph = photographs[i];
    const cv::Mat image =
        cv::imread(arguments.dataFolder + "/" + photograph.file, cv::IMREAD_COLOR);
    if (image.empty()) {
      unreadable[i] = 1;
    } else {
      // Each photograph draws its negatives from its own stream.
      std::seed_seq seeds{arguments.seed, static_cast<unsigned>(i)};
      std::mt19937 random(seeds);
      samples[i] = collectPhotographSamples(image, photograph.lights, rules, random);
    }
#pragma omp critical(progress)
    {
      ++done;
      sampleCount += samples[i].housings.size() + samples[i].lamps.size();
      if (unreadable[i]) std::printf("tl-train: cannot read photograph %s\n", photograph.file.c_str());
      if (done % reportEvery == 0 || done == total) {
        std::printf("read %zu of %zu photographs, %zu samples\n", done, total, sampleCount);
      }
      std::fflush(stdout);
    }
  }

  std::size_t readCount = 0, candidates = 0, negativesFound = 0, badSteps = 0;
  for (std::size_t i = 0; i < total; ++i) {
    readCount += !unreadable[i];
    candidates += samples[i].candidates;
    negativesFound += samples[i].negativesFound;
    badSteps += samples[i].badSteps;
  }
  std::printf("%zu photographs read, %zu candidates, %zu negative housings found\n", readCount,
              candidates, negativesFound);
  if (badSteps > 0) {
    std::printf("tl-train: %zu scale steps gave features of unexpected length\n", badSteps);
    return 1;
  }
  if (readCount == 0) {
    std::fputs("tl-train: no photograph could be read\n", stdout);
    return 1;
  }

  const std::vector<TrainingSet> sets = buildTrainingSets(samples);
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
    std::printf("training classifier %d (%s): %zu positives, %zu negatives\n", k,
                kClassifierRoles[k], set.positives, set.samples.size() - set.positives);
    std::fflush(stdout);
    LinearModel model = trainLinearModel(set.samples, set.labels,
                                         static_cast<std::size_t>(classifiers.lengths[k]), options);
    if (!model.trained) {
      std::printf("tl-train: classifier %d has samples of one class only: it %s every sample\n", k,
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
                set.positives, set.samples.size() - set.positives, model.cost,
                model.validationAccuracy, trainingAccuracy(k, set, classifiers));
  }

  if (!writeClassifierSet(classifiers, arguments.outputPath)) {
    std::printf("tl-train: cannot write %s\n", arguments.outputPath.c_str());
    return 1;
  }
  std::printf("wrote %s\n", arguments.outputPath.c_str());
  return 0;
}

}  // namespace
}  // namespace tl

int main(int argc, char** argv) {
  tl::Arguments arguments;
  if (!tl::parseArguments(argc, argv, arguments)) {
    tl::printUsage();
    return 2;
  }
  return tl::run(arguments);
}
