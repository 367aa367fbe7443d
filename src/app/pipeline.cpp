#include "tl/pipeline.h"

#include <cstdio>

#include "tl/classifier_file.h"
#include "tl/colour_segmentation.h"
#include "tl/verification.h"

namespace tl {

bool detectTrafficLights(const cv::Mat& photograph, std::vector<Detection>& detections,
                         const std::string& classifierPath) {
  if (photograph.empty()) {
    std::fputs("load image error!\n", stdout);
    std::fflush(stdout);
    return false;
  }
  // Read anew for every photograph, so a replaced file takes effect at once.
  // The set owns its storage: it is released on every return.
  ClassifierSet classifiers;
  if (!loadClassifierSet(classifiers, classifierPath)) return false;

  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  verifyCandidates(photograph, candidates, classifiers.weights, classifiers.biases, detections);
  return true;
}

}  // namespace tl
