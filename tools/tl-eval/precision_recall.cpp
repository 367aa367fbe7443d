/*
 * Computes precision and recall over the housing score threshold from stored outcomes, without
 * running a detector. sweepThresholds picks thresholds from the recorded scores, and
 * sweepPrecisionRecall recounts the photographs at each one to get the curve's points. Average
 * precision takes another path: rankedAveragePrecision matches the Detections of one colour in
 * score order and hands its own curve to averagePrecision. That path needs the lowest threshold of
 * the sweep, so the sweep comes first.
 */
#include "precision_recall.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "light_types.h"

namespace tl {
namespace {

// The lights of one photograph that a Detection of `colour` may take:
// those of the colour, then the ignored ones (yellow, off, unknown).
struct RankedLight {
  cv::Rect box;
  bool ignored;
};

// The matching loop relies on this order to stop early. Lights of another counted colour are left
// out, so a Detection that lies on such a light alone becomes a false positive.
std::vector<RankedLight> lightsFor(const std::vector<LabelledLight>& rows, int colour) {
  std::vector<RankedLight> lights;
  for (const LabelledLight& row : rows) {
    if (hasLight(row) && lampColourOfWord(row.colour) == colour) lights.push_back({row.box, false});
  }
  for (const LabelledLight& row : rows) {
    if (hasLight(row) && lampColourOfWord(row.colour) < 0) lights.push_back({row.box, true});
  }
  return lights;
}

}  // namespace

std::optional<double> rankedAveragePrecision(const std::vector<EvaluatedPhotograph>& photographs,
                                             float threshold, int colour, double iou) {
  struct Ranked {
    float score;
    bool truePositive;
  };
  std::vector<Ranked> ranked;
  int64_t lights = 0;
  for (const EvaluatedPhotograph& photograph : photographs) {
    std::vector<RankedLight> candidates = lightsFor(photograph.rows, colour);
    for (const RankedLight& light : candidates) lights += light.ignored ? 0 : 1;
    std::vector<ThresholdDetection> detections;
    for (const ThresholdDetection& d : detectionsAbove(photograph.housingScores, threshold)) {
      if (colourIndex(lampColourOf(d.detection.lightType)) == colour) detections.push_back(d);
    }
    // The best score chooses its light first; a weaker Detection on the same light then finds it
    // taken. The stable sort keeps equal scores in their given order.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const ThresholdDetection& a, const ThresholdDetection& b) {
                       return a.housingScore > b.housingScore;
                     });
    std::vector<bool> taken(candidates.size(), false);
    for (const ThresholdDetection& d : detections) {
      const cv::Rect box(d.detection.x, d.detection.y, d.detection.width, d.detection.height);
      int best = -1;
      // Starting at `iou` accepts an overlap equal to the threshold. With 0.5, a red Detection
      // that overlaps a red light by 0.6 and a yellow one by 0.9 takes the red light.
      double bestOverlap = iou;
      for (std::size_t l = 0; l < candidates.size(); ++l) {
        if (taken[l]) continue;
        // An ignored light is taken only when no light of the colour is.
        if (best >= 0 && !candidates[best].ignored && candidates[l].ignored) break;
        const double overlap = intersectionOverUnion(candidates[l].box, box);
        if (overlap < bestOverlap) continue;
        bestOverlap = overlap;
        best = static_cast<int>(l);
      }
      if (best >= 0) taken[best] = true;
      // A Detection on an ignored light is neither right nor wrong, so it leaves the ranking; the
      // light stays taken.
      if (best >= 0 && candidates[best].ignored) continue;
      ranked.push_back({d.housingScore, best >= 0});
    }
  }
  // Without a light of the colour, recall has no denominator, so the result is none and not 0.
  if (lights == 0) return std::nullopt;
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
  std::vector<std::pair<double, double>> curve;
  int64_t truePositives = 0;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    truePositives += ranked[i].truePositive ? 1 : 0;
    // With 2 lights and a ranking of hit, false alarm, hit, the recall and precision pairs are
    // (0.5, 1), (0.5, 0.5) and (1, 0.67).
    curve.emplace_back(static_cast<double>(truePositives) / static_cast<double>(lights),
                       static_cast<double>(truePositives) / static_cast<double>(i + 1));
  }
  // No Detection at all: precision is never reached, the area is 0.
  return curve.empty() ? 0.0 : averagePrecision(curve).value_or(0.0);
}

std::vector<float> sweepThresholds(const std::vector<EvaluatedPhotograph>& photographs,
                                   std::size_t most) {
  std::vector<float> scores;
  for (const EvaluatedPhotograph& photograph : photographs) {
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
    // One step under the lowest score lets that score clear the threshold even in a strict
    // comparison.
    thresholds.push_back(std::nextafter(scores.front(), -std::numeric_limits<float>::infinity()));
  }
  // Most Candidates are no lights and score below 0, so half the picks go
  // to the scores above 0, where the curve starts.
  const auto firstPositive = std::upper_bound(scores.begin(), scores.end(), 0.0f);
  const auto pickEvenly = [&thresholds](auto first, auto last, std::size_t picks) {
    const auto n = static_cast<std::size_t>(last - first);
    picks = std::min(picks, n);
    for (std::size_t i = 0; i < picks; ++i) {
      // The picks run from the first score to the last: 3 out of 5 take indexes 0, 2 and 4. A
      // single pick takes the first, which avoids dividing by 0.
      thresholds.push_back(*(first + (picks == 1 ? 0 : i * (n - 1) / (picks - 1))));
    }
  };
  pickEvenly(scores.begin(), firstPositive, most / 2);
  pickEvenly(firstPositive, scores.end(), most - most / 2);
  std::sort(thresholds.begin(), thresholds.end(), std::greater<float>());
  thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
  return thresholds;
}

PrecisionRecallCurves sweepPrecisionRecall(const std::vector<EvaluatedPhotograph>& photographs,
                                           std::size_t most, double iou) {
  PrecisionRecallCurves curves;
  curves.iou = iou;
  for (const float threshold : sweepThresholds(photographs, most)) {
    EvaluationCounts counts;
    for (const EvaluatedPhotograph& photograph : photographs) {
      std::vector<Detection> detections;
      for (const ThresholdDetection& d : detectionsAbove(photograph.housingScores, threshold)) {
        detections.push_back(d.detection);
      }
      countPhotograph(photograph.rows, detections, counts, iou);
    }
    // 0 is among the thresholds whatever the scores are, so this index is set in each sweep.
    if (threshold == 0.0f) curves.operatingPoint = curves.points.size();
    curves.points.push_back({threshold, counts.overall, counts.byColour});
  }
  if (!curves.points.empty()) {
    curves.highestThreshold = curves.points.front().threshold;
    curves.lowestThreshold = curves.points.back().threshold;
  }
  for (const EvaluatedPhotograph& photograph : photographs) {
    curves.rankedDetections += detectionsAbove(photograph.housingScores, curves.lowestThreshold).size();
  }
  double sum = 0.0;
  int colours = 0;
  for (int c = 0; c < kColourCount; ++c) {
    curves.averagePrecision[c] = rankedAveragePrecision(photographs, curves.lowestThreshold, c, iou);
    if (curves.averagePrecision[c]) {
      sum += *curves.averagePrecision[c];
      ++colours;
    }
  }
  // The mean is taken over the colours that have lights; a colour without them does not pull it
  // down.
  if (colours > 0) curves.overallAveragePrecision = sum / colours;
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
    // The points (0.5, 1), (0.5, 0.5), (1, 0.67) get their middle precision lifted to 0.67. The
    // area is then 0.5 * 1 + 0 * 0.67 + 0.5 * 0.67, about 0.83.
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
