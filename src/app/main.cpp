// tl-detect: finds and classifies the traffic lights of the photographs in
// "test data" of the working folder (the current one unless given).
#include "tl/app/batch_run.h"
#include "tl/app/detect_command_line.h"
#include "tl/app/process_setup.h"

int main(int argc, char** argv) {
  tl::openClosedStandardDescriptors();
  tl::BatchOptions options;
  if (const std::optional<int> status = tl::parseDetectCommandLine(argc, argv, options)) {
    return *status;
  }
  return tl::runBatch(options);
}
