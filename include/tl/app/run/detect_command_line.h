// The command line of tl-detect:
//
//   tl-detect [--jobs N] [--detections FILE] [DIR]
//
// Without arguments it runs in the current folder as it always has.
#pragma once

#include <optional>

#include "tl/app/run/batch_options.h"

namespace tl {

// Reads `argv` into `options`. None when the batch should run; otherwise
// the exit status to end with (0 after --help or --version, 2 after a
// wrong argument, reported on standard error with the usage) before
// anything is read or written.
std::optional<int> parseDetectCommandLine(int argc, char** argv, BatchOptions& options);

}  // namespace tl
