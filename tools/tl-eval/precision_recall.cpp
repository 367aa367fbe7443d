#include "precision_recall.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tl {
namespace {

// The (recall, precision) points of one colour, or of both for colour -1.
std::vector<std::pair<double, double>> curveOf(const std::vector<CurvePoint>& points, int colour) {
  std::vector<std::pair<double, double>> curve;
  for (const CurvePoint& p : points) {
    const Tally& tally = colour < 0 ? p.overall : p.byColour[colour];
    const std::optional<double> precision = precisionOf(tally);
    const std::optional<double> recall = recallOf(tally);
    if (precision && recall) curve.emplace_back(*recall, *precision);
  }
  return curve;
}

}  // namespace

std::vector<float> sweepThresholds(const std::vector<PhotographOutcome>& photographs,
                                   std::size_t most) {
  std::vector<float> scores;
  for (const PhotographOutcome& photograph : photographs) {
    for (const CandidateScores& candidate : photograph.housingScores) {
      for (const ScaleScore& step : candidate) {
        if (std::isfinite(step.housingScore)) scores.push_back(step.housingScore);
      }
    }
  }
  std::sort(scores.begin(), scores.end());
  scores.erase(std::unique(scores.begin(), scores.end()), scores.end());
  std::vector<float> thresholds = {0.0f};
  if (!scores.empty()) {
    thresholds.push_back(std::nextafter(scores.front(), -std::numeric_limits<float>::infinity()));
  }
  // Most Candidates are no lights and score below 0, so half the picks go
  // to the scores above 0, where the curve starts.
  const auto firstPositive = std::upper_bound(scores.begin(), scores.end(), 0.0f);
  const auto pickEvenly = [&thresholds](auto first, auto last, std::size_t picks) {
    const auto n = static_cast<std::size_t>(last - first);
    picks = std::min(picks, n);
    for (std::size_t i = 0; i < picks; ++i) {
      thresholds.push_back(*(first + (picks == 1 ? 0 : i * (n - 1) / (picks - 1))));
    }
  };
  pickEvenly(scores.begin(), firstPositive, most / 2);
  pickEvenly(firstPositive, scores.end(), most - most / 2);
  std::sort(thresholds.begin(), thresholds.end(), std::greater<float>());
  thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
  return thresholds;
}

PrecisionRecallCurves sweepPrecisionRecall(const std::vector<PhotographOutcome>& photographs,
                                           std::size_t most, double iou) {
  PrecisionRecallCurves curves;
  curves.iou = iou;
  for (const float threshold : sweepThresholds(photographs, most)) {
    EvaluationCounts counts;
    for (const PhotographOutcome& photograph : photographs) {
      std::vector<Detection> detections;
      for (const ThresholdDetection& d : detectionsAbove(photograph.housingScores, threshold)) {
        detections.push_back(d.detection);
      }
      countPhotograph(photograph.rows, detections, counts, iou);
    }
    if (threshold == 0.0f) curves.operatingPoint = curves.points.size();
    curves.points.push_back({threshold, counts.overall, counts.byColour});
  }
  curves.overallAveragePrecision = averagePrecision(curveOf(curves.points, -1));
  for (int c = 0; c < kColourCount; ++c) {
    curves.averagePrecision[c] = averagePrecision(curveOf(curves.points, c));
  }
  return curves;
}

std::optional<double> averagePrecision(std::vector<std::pair<double, double>> recallPrecision) {
  if (recallPrecision.empty()) return std::nullopt;
  std::sort(recallPrecision.begin(), recallPrecision.end(),
            [](const auto& a, const auto& b) {
              return a.first != b.first ? a.first < b.first : a.second > b.second;
            });
  // The envelope: from the highest recall down, the best precision so far.
  for (std::size_t i = recallPrecision.size() - 1; i > 0; --i) {
    recallPrecision[i - 1].second = std::max(recallPrecision[i - 1].second, recallPrecision[i].second);
  }
  double area = 0.0;
  double previousRecall = 0.0;
  for (const auto& [recall, precision] : recallPrecision) {
    area += (recall - previousRecall) * precision;
    previousRecall = recall;
  }
  return area;
}

}  // namespace tl
