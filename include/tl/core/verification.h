// Multi-scale verification of Candidates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/region_geometry.h"
#include "tl/core/types.h"

namespace tl {

// Scales at which a Candidate's box is tried, in order of trial.
constexpr std::array<float, 6> verificationScales = {1.0f, 0.75f, 1.25f, 1.5f, 0.5f, 0.25f};

// What one scale step of one Candidate computes before the cascade runs.
// A ScaleStep reused from step to step keeps its storage, so that the hot
// loop does not allocate anew for every step.
struct ScaleStep {
  cv::Rect lampBox;
  cv::Rect housingBox;
  FeatureVector housingFeatures;  // kHousingFeatureLength values
  FeatureVector lampFeatures;     // kLampFeatureLength values
  std::vector<RegionNotice> notices;  // what cutting the two patches noticed, in order

  // The patches the features were computed from: BGR housing 30 x 60 and
  // lamp 40 x 40, and their grey forms.
  cv::Mat housingPatch;
  cv::Mat housingGreyPatch;
  cv::Mat lampPatch;
  cv::Mat lampGreyPatch;

  // Backing store of the box-sized region images cut out of the photograph.
  std::vector<uchar> regionStore;
};

// Computes the boxes and features of `candidate` at `scale` in the BGR
// `image`. Returns false (and leaves the features empty) when the step is
// skipped: a LampColour other than red or green, a lamp box or housing box
// that is empty, or an image that is not 8-bit BGR. The lamp box is set
// whenever the image is usable, the housing box once the lamp box is not
// empty.
bool computeScaleStep(const cv::Mat& image, const Candidate& candidate, float scale,
                      ScaleStep& step);

// What verification found in one photograph.
struct Verification {
  std::vector<Detection> detections;  // in order of confirmation
  std::vector<float> housingScores;   // housingScores[i]: the housing score of detections[i]
  std::vector<RegionNotice> notices;  // of every patch cut, in order; never None
};

// One scale step as verification tried it, for observers of the trial order.
struct ScaleTrial {
  std::size_t candidateIndex;
  std::size_t scaleIndex;  // into verificationScales
  bool computed;           // false for a skipped step: the cascade did not run
  bool confirmed;          // the cascade appended a Detection at this step
  const ScaleStep& step;
};
using ScaleTrialObserver = std::function<void(const ScaleTrial&)>;

// Tries every Candidate at the verification scales in order and appends to
// `found` the Detection of the first scale the cascade confirms, reporting
// every scale step to `observer` (when set) after the cascade has run on it.
// Observed or not, one decision runs; an observer only sees each step in
// full, the lamp patch included, one Candidate after the other.
void verifyCandidates(const cv::Mat& image, const std::vector<Candidate>& candidates,
                      const ClassifierSet& set, Verification& found,
                      const ScaleTrialObserver& observer = nullptr);

}  // namespace tl
