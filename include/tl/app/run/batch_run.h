// The batch run over the working folder: list, detect, report, annotate,
// show and save every photograph of "test data".
#pragma once

#include "tl/app/run/batch_options.h"

namespace tl {

// Runs the whole batch in `options.workingFolder`. Returns the process exit
// status: 0 when every listed photograph was processed with a usable
// classifier file and every output was written; 1 when an output could not
// be written, the photographs could not be listed, the classifier file was
// missing, unreadable or refused, or a photograph could not be loaded or
// failed.
int runBatch(const BatchOptions& options);

}  // namespace tl
