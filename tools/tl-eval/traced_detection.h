// The detection of tl-detect as tl-eval runs it: step by step, so that the
// Candidates, the accepting scales and every scale's housing score can be
// told too, with the Detections tl-detect would report.
#pragma once

#include <string>

#include "evaluation_run.h"

namespace tl {

// Reads the classifier file at `classifierPath` anew for every photograph,
// as tl-detect does; the function gives false when the file cannot be used.
TracedDetectFunction tracedDetection(const std::string& classifierPath);

}  // namespace tl
