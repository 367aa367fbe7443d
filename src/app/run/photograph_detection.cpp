/*
 * Runs one photograph through the traffic light search, wide or plain, with classifiers read from
 * their file on each call, and returns both together. An empty photograph is answered before the
 * file is read, so a bad classifier file then goes unreported.
 */
#include "tl/app/run/photograph_detection.h"

#include "tl/core/wide_detection.h"

namespace tl {

DetectionOrClassifierProblem detectPhotograph(const cv::Mat& photograph,
                                              const std::string& classifierPath,
                                              DetectionSearch search) {
  DetectionWithClassifiers detection;
  if (photograph.empty()) {
    detection.found.outcome = DetectionOutcome::NoPhotograph;
    return detection;
  }
  // The set owns its storage: it is released with the detection.
  ClassifierFileRead read = readClassifierFile(classifierPath);
  if (!read) return std::move(read).problem();
  detection.classifiers = std::move(*read);
  detection.found = search == DetectionSearch::Wide
                        ? detectTrafficLightsWide(photograph, detection.classifiers)
                        : detectTrafficLights(photograph, detection.classifiers);
  return detection;
}

}  // namespace tl
