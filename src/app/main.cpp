// tl-detect: finds and classifies the traffic lights of the photographs in
// "test data" of the working folder (the current one unless given).
#include "tl/app/run/batch_run.h"
#include "tl/app/run/detect_command_line.h"
#include "tl/app/run/process_setup.h"

int main(int argc, char** argv) {
  tl::openClosedStandardDescriptors();
  tl::BatchOptions options;
  if (const std::optional<int> status = tl::parseDetectCommandLine(argc, argv, options)) {
    return *status;
  }
  return tl::runBatch(options);
}
