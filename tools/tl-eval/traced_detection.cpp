/*
 * Runs segmentation and verification as separate steps and fills a DetectionTrace beside the
 * Detections. A recorder watches each verification trial, then scores the scales that verification
 * left out.
 */
#include "traced_detection.h"

#include "tl/core/housing_scores.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/verification.h"
#include "tl/io/classifier_file.h"

namespace tl {

TracedDetectFunction tracedDetection(const std::string& classifierPath) {
  // The path is captured by value, so the returned function may outlive the caller's string.
  return [classifierPath](const cv::Mat& photograph, std::vector<Detection>& detections,
                          DetectionTrace& trace) {
    const ClassifierFileRead read = readClassifierFile(classifierPath);
    if (!read) return false;
    const ClassifierSet& classifiers = *read;
    segmentLampColours(photograph, trace.candidates);
    // Created after segmentation, since it is given the Candidates found there.
    HousingScoreRecorder scores(trace.candidates, classifiers);
    Verification found;
    verifyCandidates(photograph, trace.candidates, classifiers, found,
                     [&trace, &scores](const ScaleTrial& trial) {
                       scores.observe(trial);
                       // Only confirmed trials add a scale, which keeps acceptingScale in the
                       // order of confirmation.
                       if (trial.confirmed) {
                         trace.acceptingScale.push_back(static_cast<int>(trial.scaleIndex));
                       }
                     });
    detections.insert(detections.end(), found.detections.begin(), found.detections.end());
    // The curves need every scale's score, also after the accepting one.
    scores.completeUntried(photograph);
    trace.housingScores = std::move(scores.scores());
    return true;
  };
}

}  // namespace tl
