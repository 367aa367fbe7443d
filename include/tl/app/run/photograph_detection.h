// The detection of one photograph as tl-detect runs it: the classifier file
// read anew for every photograph, so a replaced file takes effect at once,
// then the core's detection.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "tl/app/run/batch_options.h"
#include "tl/core/detection.h"
#include "tl/io/classifier_file.h"

namespace tl {

struct PhotographRun {
  // Unreadable too when the photograph is empty: the file is then not read.
  ClassifierFileStatus classifierStatus = ClassifierFileStatus::Unreadable;
  std::string classifierProblem;  // why the file is not usable, in words
  PhotographDetections found;  // nothing found unless the file is usable
  ClassifierSet classifiers;   // as read, when usable
};

// An empty `photograph` stands for one that could not be loaded.
// `search` chooses the detector; both read the same kind of file.
PhotographRun detectPhotograph(const cv::Mat& photograph, const std::string& classifierPath,
                               DetectionSearch search = DetectionSearch::Classic);

}  // namespace tl
