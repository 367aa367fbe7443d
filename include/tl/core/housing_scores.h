// The housing score of every Candidate at every verification scale, and
// the Detections that a threshold on that score gives.
//
// The cascade confirms the first scale whose housing score is above 0. With
// a threshold t instead of 0, a Candidate gives the Detection of the first
// scale whose score is above t, with the LightType the shape classifiers
// give at that scale (they do not depend on t). So t = 0 gives exactly the
// detector's Detections, and raising or lowering t trades false alarms
// against misses.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/types.h"
#include "tl/core/verification.h"

namespace tl {

constexpr int kSweepScaleCount = static_cast<int>(verificationScales.size());

struct ScaleScore {
  // NaN when the step was skipped or the classifiers cannot confirm it at
  // any threshold; NaN is above no threshold.
  float housingScore = std::numeric_limits<float>::quiet_NaN();
  int32_t lightType = 0;
  cv::Rect housingBox;
};
using CandidateScores = std::array<ScaleScore, kSweepScaleCount>;  // by index into verificationScales

// The score and LightType of one computed scale step of a Candidate of
// `lampColour`, as the cascade would give them if the housing test passed.
// `passing` is `classifiers` with infinite housing biases (see
// withPassingHousings), so that the cascade's own shape decision runs.
ScaleScore scoreScaleStep(LampColour lampColour, const ScaleStep& step,
                          const ClassifierSet& classifiers, const ClassifierSet& passing);

// `classifiers` with the housing classifiers' biases set to infinity: every
// finite housing score is then positive.
ClassifierSet withPassingHousings(const ClassifierSet& classifiers);

// Collects the scores of one photograph's Candidates: first those of the
// steps verification tries (pass `observe` as its observer), then, with
// `completeUntried`, those of the scales after a confirmed one, which
// verification never computes.
class HousingScoreRecorder {
 public:
  HousingScoreRecorder(const std::vector<Candidate>& candidates, const ClassifierSet& classifiers);
  void observe(const ScaleTrial& trial);
  void completeUntried(const cv::Mat& image);
  std::vector<CandidateScores>& scores() { return scores_; }

 private:
  const std::vector<Candidate>& candidates_;
  const ClassifierSet& classifiers_;
  const ClassifierSet passing_;
  std::vector<CandidateScores> scores_;
  std::vector<std::array<bool, kSweepScaleCount>> tried_;
};

struct ThresholdDetection {
  Detection detection;
  float housingScore;
  int scaleIndex;  // into verificationScales
};

// The Detections at threshold `threshold`, one per Candidate at most, in
// the order of the Candidates.
std::vector<ThresholdDetection> detectionsAbove(const std::vector<CandidateScores>& scores,
                                             float threshold);

// What the detector would find in the BGR `photograph` if `threshold`
// stood in place of 0 as the housing test's bound: every Candidate's first
// scale whose housing score is above it, in the order of the Candidates,
// with that score. Every scale of every Candidate is scored, so this costs
// several detections.
Verification detectAboveThreshold(const cv::Mat& photograph, const ClassifierSet& classifiers,
                                  float threshold);

}  // namespace tl
