/*
 * Chains colour segmentation, which collects candidates, to their verification against the
 * classifiers, which fills the result.
 */
#include "tl/core/detection.h"

#include "tl/core/colour_segmentation.h"

namespace tl {

PhotographDetections detectTrafficLights(const cv::Mat& photograph,
                                         const ClassifierSet& classifiers) {
  PhotographDetections result;
  if (photograph.empty()) {
    // Returning here keeps an empty image from reaching either step.
    result.outcome = DetectionOutcome::NoPhotograph;
    return result;
  }
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  verifyCandidates(photograph, candidates, classifiers, result);
  return result;
}

}  // namespace tl
