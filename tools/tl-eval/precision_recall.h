// Precision/recall curves over the housing score threshold, and their
// average precision.
//
// At each threshold every photograph's Detections are those of
// detectionsAbove (housing_scores.h) and are counted as the evaluation
// counts them (countPhotograph: IoU 0.5, greedy one-to-one matching). The
// average precision of a curve is all-point interpolated: the area under
// the curve whose precision at recall r is the best precision at any
// recall of at least r.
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

// What the evaluation keeps of one photograph.
struct PhotographOutcome {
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
  std::vector<CurvePoint> points;  // thresholds from high to low
  std::size_t operatingPoint = 0;  // the point at threshold 0: the detector as shipped
  std::optional<double> overallAveragePrecision;
  std::array<std::optional<double>, kColourCount> averagePrecision{};
};

// Thresholds worth trying on these scores, from high to low: up to `most`
// of the distinct scores, half of them spread evenly over those above 0
// and half over the others, one below all scores (every Candidate's first
// scorable scale), and 0.
std::vector<float> sweepThresholds(const std::vector<PhotographOutcome>& photographs,
                                   std::size_t most);

PrecisionRecallCurves sweepPrecisionRecall(const std::vector<PhotographOutcome>& photographs,
                                           std::size_t most = 400);

// All-point interpolated average precision of (recall, precision) points in
// any order; none without points.
std::optional<double> averagePrecision(std::vector<std::pair<double, double>> recallPrecision);

}  // namespace tl
