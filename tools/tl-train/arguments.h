// Command line of tl-train.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "train_samples.h"

namespace tl {

enum class NearMissNegatives { Off, Mined, Sampled };

struct TrainArguments {
  std::string dataFolder;
  std::string outputPath;  // DIR/parm_for_SVM20141113.bin unless given
  std::string validationFolder;  // empty: C chosen by cross-validation
  unsigned seed = 1;
  std::size_t negativesPerColour = SamplingRules{}.negativesPerColour;
  double negativeOverlap = SamplingRules{}.negativeOverlap;
  std::size_t hardNegativesPerColour = HardNegativeSearch{}.perColour;  // 0: no second pass
  // Boxes on a light that training ignores count neither way on the
  // validation photographs either.
  bool validationLenient = false;
  // With validation photographs, only C is chosen there; else the housing
  // classifiers' bias is also shifted to whatever does best there.
  bool keepBias = false;
  // Passes of hard-negative mining, each followed by training again; none
  // given: 1 for the classic search, kWideHardNegativeRounds for the wide one.
  std::optional<int> rounds;
  std::size_t housingJitters = SamplingRules{}.housingJitters;
  // Copies of each lamp that trains the shape classifiers; none given:
  // SamplingRules::lampJitters for the classic search, 0 for the wide one.
  std::optional<std::size_t> lampJitters;
  double lampJitter = SamplingRules{}.lampJitter;
  // With the wide search, besides those copies one of each lamp square
  // scaled about its centre by each of these (LampJitter); empty: none.
  std::vector<double> lampScales;
  // A classifier file whose housing classifiers are kept as they are; only
  // the shape classifiers are trained. Empty: all five are trained. With
  // the wide search every entry but the shape classifiers is kept: the
  // housing classifiers with their biases and the rows' bar.
  std::string housingsFrom;
  // With the wide search: a classic classifier file whose five classifiers
  // the written file carries after its own (classic_in_wide.h). Empty: none.
  std::string classicFrom;
  // The grid of C that the two housing classifiers choose from; empty: the
  // one every classifier chooses from (LinearTrainingOptions::costs).
  std::vector<double> housingCosts;
  // Added to the red and green housing classifiers' biases once they are
  // trained (or kept): one value for both, or one per colour in the order
  // of kLampColours. Empty: the biases stay as trained.
  std::vector<float> housingBiasOffsets;
  ScaleNegatives scaleNegatives = ScaleNegatives::Off;  // SamplingRules::scaleNegatives
  ScaleNegativeSize scaleNegativeSize = ScaleNegativeSize::All;
  bool wideSearch = false;  // train for tl-detect --search wide (wide_training.h)
  // Near misses the wide training learns as negatives: none, in each
  // hard-negative round those that outscore a light's fitting boxes
  // (nearMissNegatives), or all of them in the first sampling.
  NearMissNegatives nearMissNegatives = NearMissNegatives::Off;
};

// Reads `argv` into `arguments`. None when training should go on;
// otherwise the exit status to end with (0 after --help or --version, 2
// after a bad or missing argument, which is reported with the usage).
std::optional<int> parseTrainArguments(int argc, char** argv, TrainArguments& arguments);

}  // namespace tl
