/*
 * Runs the chosen detector on one photograph with a classifier set read afresh from its file. An
 * empty photograph returns before the file is read, and a set that is not usable skips detection,
 * leaving the reason in the run's classifier fields.
 */
#include "tl/app/run/photograph_detection.h"

#include "tl/core/wide_detection.h"

namespace tl {

PhotographRun detectPhotograph(const cv::Mat& photograph, const std::string& classifierPath,
                               DetectionSearch search) {
  PhotographRun run;
  if (photograph.empty()) {
    run.found.outcome = DetectionOutcome::NoPhotograph;
    return run;
  }
  // The set owns its storage: it is released with the run.
  run.classifierStatus = readClassifierFile(run.classifiers, classifierPath, &run.classifierProblem);
  if (run.classifierStatus == ClassifierFileStatus::Usable) {
    run.found = search == DetectionSearch::Wide ? detectTrafficLightsWide(photograph, run.classifiers)
                                                : detectTrafficLights(photograph, run.classifiers);
  }
  return run;
}

}  // namespace tl
