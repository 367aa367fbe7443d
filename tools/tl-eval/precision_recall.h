// Precision/recall curves over the housing score threshold, and their
// average precision.
//
// At each threshold every photograph's Detections are those of
// detectionsAbove (housing_scores.h) and are counted as the evaluation
// counts them (countPhotograph: at the run's IoU, greedy one-to-one matching).
//
// The average precision is the one a COCO-style evaluator computes from
// the Detections at the curves' lowest threshold (what tl-detect
// --detections-threshold writes there), one colour at a time: Detections
// ranked by score (ties in photograph and Candidate order); in each
// photograph, best first, each takes the unmatched light of its colour
// with the largest intersection over union of at least the run's IoU (equal
// overlaps: the later light), or else an unmatched yellow, off or unknown
// light, which makes it neither true nor false. Precision and recall after
// each counted Detection give the curve, and its all-point interpolated
// area is the AP: the area under the curve whose precision at recall r is
// the best precision at any recall of at least r. The overall AP is the
// mean over the colours that have lights. A Candidate's box can differ
// between thresholds (a later scale may pass a higher one), so this ranked
// curve is not quite the swept one.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "evaluation.h"
#include "tl/core/housing_scores.h"
#include "labels.h"

namespace tl {

// What the evaluation keeps of one photograph: its labels and what the
// detector said of it, for matching at any threshold and overlap.
struct EvaluatedPhotograph {
  std::string file;                 // as named in labels.csv
  std::vector<LabelledLight> rows;  // its rows of labels.csv
  std::vector<Detection> detections;
  std::vector<CandidateScores> housingScores;  // per Candidate, when the detector told them
};

struct CurvePoint {
  float threshold = 0.0f;
  Tally overall;
  std::array<Tally, kColourCount> byColour{};
};

struct PrecisionRecallCurves {
  double iou = kMatchThreshold;    // the overlap a match needs
  std::vector<CurvePoint> points;  // thresholds from high to low
  std::size_t operatingPoint = 0;  // the point at threshold 0: the detector as shipped
  // The thresholds the points cover; the AP ranks the Detections above the
  // lowest.
  float lowestThreshold = 0.0f;
  float highestThreshold = 0.0f;
  std::size_t rankedDetections = 0;  // of both colours
  // Whether tl-detect --detections-threshold writes those Detections: the
  // classic search's, not the wide one's.
  bool listedByDetectionsThreshold = true;
  std::optional<double> overallAveragePrecision;
  std::array<std::optional<double>, kColourCount> averagePrecision{};
};

// Thresholds worth trying on these scores, from high to low: up to `most`
// of the distinct scores, half of them spread evenly over those above 0
// and half over the others, one below all scores (every Candidate's first
// scorable scale), and 0.
std::vector<float> sweepThresholds(const std::vector<EvaluatedPhotograph>& photographs,
                                   std::size_t most);

PrecisionRecallCurves sweepPrecisionRecall(const std::vector<EvaluatedPhotograph>& photographs,
                                           std::size_t most = 400, double iou = kMatchThreshold);

// The COCO-style average precision of `colour`'s Detections above
// `threshold`, as described above; none when no light has that colour.
std::optional<double> rankedAveragePrecision(const std::vector<EvaluatedPhotograph>& photographs,
                                             float threshold, int colour,
                                             double iou = kMatchThreshold);

// All-point interpolated average precision of (recall, precision) points in
// any order; none without points.
std::optional<double> averagePrecision(std::vector<std::pair<double, double>> recallPrecision);

}  // namespace tl
