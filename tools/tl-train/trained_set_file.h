// The classifier files of a training run: the one whose housings it keeps
// (--housings-from), and the trained set written where it was asked for, with
// how long the run took.
#pragma once

#include <chrono>
#include <string>

#include "tl/core/types.h"

namespace tl {

// Reads the classifier file at `path` that `option` names into `kept`:
// true, or false after "tl-train: OPTION PATH: REASON" on standard error.
bool readKeptClassifiers(const std::string& path, ClassifierSet& kept,
                         const char* option = "--housings-from");

// Seconds since `start`, for the progress lines.
double secondsSince(std::chrono::steady_clock::time_point start);

// Writes `classifiers` to `path` and says so on standard output with the
// seconds since `start`: exit status 0, or 1 after "tl-train: cannot write
// PATH" on standard error.
int writeTrainedSet(const ClassifierSet& classifiers, const std::string& path,
                    std::chrono::steady_clock::time_point start);

}  // namespace tl
