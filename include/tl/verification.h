// Multi-scale verification of Candidates.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/types.h"

namespace tl {

// Scales at which a Candidate's box is tried, in order of trial.
constexpr std::array<float, 6> verificationScales = {1.0f, 0.75f, 1.25f, 1.5f, 0.5f, 0.25f};

// What one scale step of one Candidate computes before the cascade runs.
struct ScaleStep {
  cv::Rect lampBox;
  cv::Rect housingBox;
  FeatureVector housingFeatures;  // 4140 values
  FeatureVector lampFeatures;     // 1764 values
};

// Computes the boxes and features of `candidate` at `scale` in the BGR
// `image`. Returns false (and leaves the features empty) when the step is
// skipped: a lamp box or housing box that is empty, or a LampColour other
// than red or green.
bool computeScaleStep(const cv::Mat& image, const Candidate& candidate, float scale,
                      ScaleStep& step);

// Tries every Candidate at the verification scales in order and appends the
// Detection of the first scale the cascade confirms.
void verifyCandidates(const cv::Mat& image, const std::vector<Candidate>& candidates,
                      const std::vector<std::vector<float>>& weights,
                      const std::vector<float>& biases, std::vector<Detection>& detections);

}  // namespace tl
