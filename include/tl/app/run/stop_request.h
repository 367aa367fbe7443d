// A run asked to stop by SIGINT or SIGTERM ends in order: the photographs in
// hand are finished and reported, every output is closed complete, and the
// program ends with 128 + the signal's number. A second such signal ends it
// at once, as the signal would have without a handler.
#pragma once

namespace tl {

// Lets SIGINT and SIGTERM only note that the run should stop.
void noteStopSignals();

// The signal that asked the run to stop, or 0 while none has.
int requestedStopSignal();

}  // namespace tl
