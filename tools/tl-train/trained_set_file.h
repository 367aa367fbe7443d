// The end of every training run: the trained set written where it was asked
// for, and how long the run took.
#pragma once

#include <chrono>
#include <string>

#include "tl/core/types.h"

namespace tl {

// Seconds since `start`, for the progress lines.
double secondsSince(std::chrono::steady_clock::time_point start);

// Writes `classifiers` to `path` and says so on standard output with the
// seconds since `start`: exit status 0, or 1 after "tl-train: cannot write
// PATH" on standard error.
int writeTrainedSet(const ClassifierSet& classifiers, const std::string& path,
                    std::chrono::steady_clock::time_point start);

}  // namespace tl
