// What a batch run is asked to do. Default options do what tl-detect does
// without arguments.
#pragma once

#include <string>

namespace tl {

struct BatchOptions {
  std::string workingFolder = ".";  // holds "test data", "result" and the classifier file
  unsigned jobs = 0;                // photographs in flight; 0 = the processors this process may use
  std::string detectionsPath;       // empty: no detections file
  // The detections file lists every light whose housing score is above
  // this, as if it were the acceptance bound; the report does not change.
  float detectionsThreshold = 0.0f;
  std::string cocoImagesPath;       // a COCO file whose image ids the results take; empty: frames
};

}  // namespace tl
