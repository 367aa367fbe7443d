// The batch run over the working folder: list, detect, report, annotate,
// show and save every photograph of "test data".
#pragma once

namespace tl {

// Runs the whole batch in the current working directory. Returns the
// process exit status: 0, or 1 when the report file or a copy could not be
// written.
int runBatch();

}  // namespace tl
