// What a batch run is asked to do. Default options do what tl-detect does
// without arguments.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

// Which detector finds the lights: the classic one, or the wide search
// beside it (tl/core/wide_detection.h), which reaches lamps and housings
// the classic colour tests and box cannot.
enum class DetectionSearch { Classic, Wide };

struct BatchOptions {
  std::string workingFolder = ".";  // holds "test data", "result" and the classifier file
  unsigned jobs = 0;                // photographs in flight; 0 = the processors this process may use
  std::string detectionsPath;       // empty: no detections file
  std::uint64_t memoryBudgetBytes = 0;  // the run's memory budget; 0 = the default
  // The detections file lists every light whose housing score is above
  // this, as if it were the acceptance bound; the report does not change.
  float detectionsThreshold = 0.0f;
  std::string cocoImagesPath;       // a COCO file whose image ids the results take; empty: frames
  DetectionSearch search = DetectionSearch::Classic;
  // Empty: the search's own file in the working folder; else as given.
  std::string classifierPath;
};

}  // namespace tl
