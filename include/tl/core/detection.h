// Detection in one decoded photograph with a loaded classifier set: the
// front door of the core.
#pragma once

#include <opencv2/core.hpp>

#include "tl/core/types.h"
#include "tl/core/verification.h"

namespace tl {

enum class DetectionOutcome {
  Detected,      // the photograph was searched; it may hold no light
  NoPhotograph,  // the photograph is empty: it could not be loaded
};

// The Detections in order with their housing scores, and the notices of the
// patch copies in the order they arose, which a caller reports before the
// photograph's report text.
struct PhotographDetections : Verification {
  DetectionOutcome outcome = DetectionOutcome::Detected;
};

// Finds the Candidates of the BGR `photograph` and verifies them with
// `classifiers`, which the caller has read (readClassifierFile in tl/io) and
// found usable.
PhotographDetections detectTrafficLights(const cv::Mat& photograph,
                                         const ClassifierSet& classifiers);

}  // namespace tl
