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
  // The set owns its storage: it is released when the photograph is done.
  ClassifierSet classifiers;
  run.classifierStatus = readClassifierFile(classifiers, classifierPath, &run.classifierProblem);
  if (run.classifierStatus == ClassifierFileStatus::Usable) {
    run.found = search == DetectionSearch::Wide ? detectTrafficLightsWide(photograph, classifiers)
                                                : detectTrafficLights(photograph, classifiers);
  }
  return run;
}

}  // namespace tl
