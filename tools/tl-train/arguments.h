// Command line of tl-train.
#pragma once

#include <cstddef>
#include <string>

#include "train_samples.h"

namespace tl {

struct TrainArguments {
  std::string dataFolder;
  std::string outputPath;  // DIR/parm_for_SVM20141113.bin unless given
  unsigned seed = 1;
  std::size_t negativesPerColour = SamplingRules{}.negativesPerColour;
  double negativeOverlap = SamplingRules{}.negativeOverlap;
  std::size_t hardNegativesPerColour = HardNegativeSearch{}.perColour;  // 0: no second pass
};

// Reads `argv` into `arguments`. On a bad or missing argument prints what
// is wrong and returns false.
bool parseTrainArguments(int argc, char** argv, TrainArguments& arguments);

void printTrainUsage();

}  // namespace tl
