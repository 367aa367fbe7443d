// Scoring Detections against labelled housing boxes.
//
// A Detection matches a labelled light when their boxes overlap with an
// intersection over union of at least a threshold, 0.5 unless told. Pairs are taken greedily, the
// largest overlap first (ties: lower light index, then lower Detection
// index), each light and each Detection at most once. A match of the right
// colour is a true detection whatever the shapes; a match of the wrong
// colour is a miss and a false alarm. Lights labelled yellow, off or
// unknown are left out of the counts: a Detection on one is no false alarm,
// and one without a Detection is no miss.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "labels.h"
#include "tl/core/types.h"

namespace tl {

constexpr double kMatchThreshold = 0.5;

struct Tally {
  int64_t trueDetections = 0;
  int64_t misses = 0;
  int64_t falseAlarms = 0;
};

// Share of Detections that are true; none without Detections.
std::optional<double> precisionOf(const Tally& tally);
// Share of lights that were found; none without lights.
std::optional<double> recallOf(const Tally& tally);

// The tables' colours and shapes: the detector's lit colours and shapes.
constexpr int kColourCount = kLitColourCount;
inline constexpr const auto& kColourNames = kLampColourWords;
inline constexpr const auto& kShapeNames = kShapeWords;

struct EvaluationCounts {
  Tally overall;
  // Lights and misses under their labelled colour and shape, false alarms
  // under the detected ones; a light of unknown shape only counts by colour.
  std::array<Tally, kColourCount> byColour{};
  std::array<Tally, kShapeCount> byShape{};
  // The same by LightType (index LightType - 1): a light found with the
  // right colour counts as true here even when its shape came out wrong;
  // the confusion table tells the shapes apart.
  std::array<Tally, 8> byLightType{};
  // Matched lights of a known LightType: confusion[labelled - 1][detected - 1].
  std::array<std::array<int64_t, 8>, 8> confusion{};
  // Detections matched to lights labelled yellow, off or unknown.
  int64_t ignoredMatches = 0;
};

struct LightMatch {
  int light;
  int detection;
  double overlap;  // intersection over union
};

// The greedy one-to-one matching of `lights` (housing boxes) and
// `detections`, in the order the pairs were taken.
std::vector<LightMatch> matchDetections(const std::vector<cv::Rect>& lights,
                                        const std::vector<Detection>& detections,
                                        double threshold = kMatchThreshold);

// Adds to `counts` the outcome of one photograph: its labelled rows (rows
// without a light are passed over) and the Detections found in it.
void countPhotograph(const std::vector<LabelledLight>& rows,
                     const std::vector<Detection>& detections, EvaluationCounts& counts,
                     double threshold = kMatchThreshold);

// The rows of a labels file gathered by photograph, photographs in the order
// of their first row.
struct PhotographLabels {
  std::string file;
  std::vector<LabelledLight> rows;
};
std::vector<PhotographLabels> groupByPhotograph(const std::vector<LabelledLight>& rows);

// Mean and median of a list of times; both 0 for an empty list. The median
// of an even count is the mean of the two middle values.
struct TimeSummary {
  double mean = 0.0;
  double median = 0.0;
};
TimeSummary summariseTimes(std::vector<double> times);

}  // namespace tl
