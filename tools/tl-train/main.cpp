// tl-train: trains the five linear classifiers of the cascade from a folder
// of labelled photographs and writes them as a classifier file.
#include <opencv2/core/utils/logger.hpp>
#include <optional>

#include "arguments.h"
#include "training_run.h"
#include "wide_training.h"

int main(int argc, char** argv) {
  // Unreadable photographs are reported by name; the image library's own
  // warnings about them would only repeat that on stderr.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
  tl::TrainArguments arguments;
  if (const std::optional<int> status = tl::parseTrainArguments(argc, argv, arguments)) {
    return *status;
  }
  return arguments.wideSearch ? tl::runWideTraining(arguments) : tl::runTraining(arguments);
}
