// The detection of one photograph as tl-detect runs it: the classifier file
// read anew for every photograph, so a replaced file takes effect at once,
// then the core's detection.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "tl/app/run/batch_options.h"
#include "tl/core/detection.h"
#include "tl/io/classifier_file.h"
#include "tl/io/result.h"

namespace tl {

// What the core found with the set the classifier file held.
struct DetectionWithClassifiers {
  PhotographDetections found;
  ClassifierSet classifiers;  // as read; empty for an empty photograph
};

using DetectionOrClassifierProblem = Result<DetectionWithClassifiers, ClassifierFileProblem>;

// The detection, or why the classifier file gave no set to detect with. An
// empty `photograph` stands for one that could not be loaded: the file is
// then not read, and found.outcome is NoPhotograph. `search` chooses the
// detector; both read the same kind of file.
DetectionOrClassifierProblem detectPhotograph(const cv::Mat& photograph,
                                              const std::string& classifierPath,
                                              DetectionSearch search = DetectionSearch::Classic);

}  // namespace tl
