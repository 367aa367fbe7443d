// What a batch run is asked to do. Default options do what tl-detect does
// without arguments.
#pragma once

#include <string>

namespace tl {

struct BatchOptions {
  std::string workingFolder = ".";  // holds "test data", "result" and the classifier file
  unsigned jobs = 0;                // photographs in flight; 0 = the processors this process may use
  std::string detectionsPath;       // empty: no detections file
};

}  // namespace tl
