/*
 * Runs the wide search in one call and translates its results into the DetectionTrace that the
 * step-by-step detection also fills. Candidates and accepting scales stay unfilled, so users of
 * the trace must not expect them.
 */
#include "wide_traced_detection.h"

#include "tl/core/wide_detection.h"
#include "tl/io/classifier_file.h"

namespace tl {

TracedDetectFunction wideTracedDetection(const std::string& classifierPath) {
  return [classifierPath](const cv::Mat& photograph, std::vector<Detection>& detections,
                          DetectionTrace& trace) {
    const ClassifierFileRead read = readClassifierFile(classifierPath);
    if (!read) return false;
    const ClassifierSet& classifiers = *read;
    WideTrace wide;
    const PhotographDetections found = detectTrafficLightsWide(photograph, classifiers, &wide);
    detections.insert(detections.end(), found.detections.begin(), found.detections.end());
    // Makes countStages take the ceiling from housingsTried.
    trace.wide = true;
    for (const HousingHypothesis& hypothesis : wide.candidates.hypotheses) {
      trace.housingsTried.emplace_back(hypothesis.lampColour, hypothesis.housingBox);
    }
    for (std::size_t d = 0; d < found.detections.size(); ++d) {
      const Detection& detection = found.detections[d];
      CandidateScores scores;
      // Slot 0 merely carries the score here and does not stand for the first verification scale;
      // the other slots keep their defaults. There is one entry per Detection, in the same order.
      scores[0].housingScore = found.housingScores[d];
      scores[0].lightType = detection.lightType;
      scores[0].housingBox = cv::Rect(detection.x, detection.y, detection.width, detection.height);
      trace.housingScores.push_back(scores);
    }
    return true;
  };
}

}  // namespace tl
