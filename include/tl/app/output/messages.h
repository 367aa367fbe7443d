// Every message tl-detect prints on standard output besides the report
// texts, as the texts they are, in one place.
#pragma once

#include <string>
#include <vector>

#include "tl/app/run/photograph_detection.h"

namespace tl {

// "Invalid File Handle. GetLastError reports CODE": "test data" could not
// be listed (CODE is the system's error number) or holds no photograph (2).
std::string listingFailureMessage(int code);

// "load image error!": a photograph that could not be loaded.
std::string loadImageErrorMessage();

// What the detection of one photograph has to say before its report text:
// "load image error!" for a photograph that could not be loaded, "read parm
// for SVM error!" for a classifier file that is damaged or does not fit,
// and one line per region notice of the patch copies, in order. Empty when
// there is nothing to say (a missing classifier file says nothing).
std::string detectionMessages(const DetectionOrClassifierProblem& detection);

// "cannot write WHAT "PATH"".
std::string unwritableMessage(const std::string& what, const std::string& path);

// The last line of a run.
std::string completionMessage();

}  // namespace tl
