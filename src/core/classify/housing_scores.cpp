/*
 * Scores the housing of each Candidate at each verification scale without stopping at the first
 * accepted one, so that a threshold can be chosen afterwards. A recorder takes the steps a running
 * cascade reports through observe, and completeUntried then computes those it never reached. The
 * resulting table goes to detectionsAbove, which picks at most one scale per Candidate.
 * detectAboveThreshold runs the whole path on a photograph, with no cascade run before it.
 */
#include "tl/core/housing_scores.h"

#include <cmath>

#include "tl/core/cascade.h"
#include "tl/core/colour_segmentation.h"

namespace tl {

ClassifierSet withPassingHousings(const ClassifierSet& classifiers) {
  ClassifierSet passing = classifiers;
  for (int role = 0; role < kHousingClassifiers; ++role) {
    // A set with too few biases stays as it is instead of being written past its end.
    if (static_cast<std::size_t>(role) < passing.biases.size()) {
      passing.biases[role] = std::numeric_limits<float>::infinity();
    }
  }
  return passing;
}

ScaleScore scoreScaleStep(LampColour lampColour, const ScaleStep& step,
                          const ClassifierSet& classifiers, const ClassifierSet& passing) {
  ScaleScore score;
  score.housingBox = step.housingBox;
  if (!isLitColour(lampColour)) return score;
  // The cascade's own shape decision, with the housing test made to pass.
  const std::optional<ScoredDetection> detection = classifyCandidate(
      lampColour, step.housingFeatures, step.lampFeatures, passing, step.housingBox);
  if (!detection) return score;  // a set that cannot score this step in full
  score.lightType = detection->detection.lightType;
  // Scored with the real set: the infinite biases in `passing` would drown the housing's own
  // score.
  score.housingScore = linearScore(housingRoleOf(lampColour), step.housingFeatures, classifiers);
  return score;
}

HousingScoreRecorder::HousingScoreRecorder(const std::vector<Candidate>& candidates,
                                           const ClassifierSet& classifiers)
    : candidates_(candidates),
      classifiers_(classifiers),
      passing_(withPassingHousings(classifiers)),
      scores_(candidates.size()),
      tried_(candidates.size()) {
  for (auto& tried : tried_) tried.fill(false);
}

void HousingScoreRecorder::observe(const ScaleTrial& trial) {
  if (trial.candidateIndex >= candidates_.size()) return;
  // Marked before the check on `computed`, so that completeUntried does not repeat a step that has
  // already failed.
  tried_[trial.candidateIndex][trial.scaleIndex] = true;
  if (!trial.computed) return;
  scores_[trial.candidateIndex][trial.scaleIndex] =
      scoreScaleStep(candidates_[trial.candidateIndex].lampColour, trial.step, classifiers_,
                     passing_);
}

void HousingScoreRecorder::completeUntried(const cv::Mat& image) {
  // One step serves all scales; computeScaleStep clears its features, boxes and notices at each
  // call.
  ScaleStep step;
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    for (int k = 0; k < kSweepScaleCount; ++k) {
      if (tried_[c][k]) continue;
      tried_[c][k] = true;
      if (!computeScaleStep(image, candidates_[c], verificationScales[k], step)) continue;
      scores_[c][k] = scoreScaleStep(candidates_[c].lampColour, step, classifiers_, passing_);
    }
  }
}

std::vector<ThresholdDetection> detectionsAbove(const std::vector<CandidateScores>& scores,
                                             float threshold) {
  std::vector<ThresholdDetection> detections;
  for (const CandidateScores& candidate : scores) {
    for (int k = 0; k < kSweepScaleCount; ++k) {
      const ScaleScore& s = candidate[k];
      if (!(s.housingScore > threshold)) continue;  // NaN included
      detections.push_back({{s.lightType, s.housingBox.x, s.housingBox.y, s.housingBox.width,
                             s.housingBox.height},
                            s.housingScore,
                            k});
      // The first scale above the threshold wins, not the best one, just as the cascade stops at
      // its first accepted scale. With a threshold of 0.5, scores of 0.2, 0.7 and 0.9 give the
      // detection with 0.7 and scale index 1.
      break;
    }
  }
  return detections;
}

Verification detectAboveThreshold(const cv::Mat& photograph, const ClassifierSet& classifiers,
                                  float threshold) {
  Verification found;
  if (photograph.empty()) return found;
  std::vector<Candidate> candidates;
  segmentLampColours(photograph, candidates);
  HousingScoreRecorder recorder(candidates, classifiers);
  recorder.completeUntried(photograph);
  // Both vectors grow together, so equal indices belong to the same detection; the notices stay
  // empty.
  for (const ThresholdDetection& d : detectionsAbove(recorder.scores(), threshold)) {
    found.detections.push_back(d.detection);
    found.housingScores.push_back(d.housingScore);
  }
  return found;
}

}  // namespace tl
