// The wide search of tl-detect as tl-eval runs it: its Detections, and
// every housing box it tried for the ceiling.
#pragma once

#include <string>

#include "evaluation_run.h"

namespace tl {

// Reads the classifier file at `classifierPath` anew for every photograph,
// as tl-detect does; the function gives false when the file cannot be used.
// Each Detection's score becomes its Candidate's only scale score, so the
// curves sweep the thresholds above the search's own.
TracedDetectFunction wideTracedDetection(const std::string& classifierPath);

}  // namespace tl
