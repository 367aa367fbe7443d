// The batch run over the working folder: list, detect, report, annotate,
// show and save every photograph of "test data".
#pragma once

#include <cstdint>
#include <string>

#include "tl/app/batch_options.h"

namespace tl {

// Runs the whole batch in `options.workingFolder`. Returns the process exit
// status: 0 when every listed photograph was processed with a usable
// classifier file and every output was written; 1 when an output could not
// be written, the photographs could not be listed, the classifier file was
// missing, unreadable or refused, or a photograph could not be loaded or
// failed.
int runBatch(const BatchOptions& options);

// The first line of a photograph's report text: its listed name, the
// detection time T = elapsedMs / 1000 seconds and T / frameNumber, both in
// double precision with six decimals.
std::string formatTimingLine(const std::string& name, int64_t elapsedMs, int frameNumber);

}  // namespace tl
