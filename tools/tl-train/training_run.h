// The training of tl-train: samples from a labelled folder (and a
// validation folder), the five linear classifiers of the cascade, and the
// classifier file, with its progress and summary on standard output.
#pragma once

#include "arguments.h"

namespace tl {

// Trains as `arguments` say and writes the classifier file. Returns the
// exit status: 0, or 1 after a line on standard output saying what failed.
int runTraining(const TrainArguments& arguments);

}  // namespace tl
