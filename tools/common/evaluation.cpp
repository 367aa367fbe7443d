/*
 * Scores detections against labelled lights, one photograph at a time. Boxes are paired by overlap
 * alone; colours are compared afterwards, and each outcome goes into the overall tally and those
 * of its colour, shape and light type. The counts build up in the caller's EvaluationCounts from
 * call to call, and precision and recall are then worked out from any one tally. Rows can be
 * grouped by photograph beforehand, and run times are summarised separately.
 */
#include "evaluation.h"

#include <algorithm>
#include <map>

#include "light_types.h"

namespace tl {
namespace {

// A negative result means a colour without a tally; it must be tested before it is used as an
// index.
int colourIndex(const std::string& colour) { return lampColourOfWord(colour); }

int shapeIndex(const std::string& shape) {
  const std::optional<Shape> known = shapeOfWord(shape);
  return known ? static_cast<int>(*known) : -1;
}

// Where a light or Detection of `colour` and `shape` is counted: overall,
// and by colour and shape when these are known.
struct TallyTargets {
  // A pointer stays null where the value is unknown. The others lead into the counts given to
  // targetsFor and must not outlive them.
  Tally* colour = nullptr;
  Tally* shape = nullptr;
  Tally* lightType = nullptr;
};

TallyTargets targetsFor(EvaluationCounts& counts, const std::string& colour,
                        const std::string& shape) {
  TallyTargets targets;
  const int c = colourIndex(colour);
  const int s = shapeIndex(shape);
  if (c >= 0) targets.colour = &counts.byColour[c];
  if (s >= 0) targets.shape = &counts.byShape[s];
  // Light types are numbered from 1, with 0 for a pair that makes no type, so type 1 is counted at
  // index 0.
  const int32_t type = lightTypeOf(colour, shape);
  if (type != 0) targets.lightType = &counts.byLightType[type - 1];
  return targets;
}

void addMiss(EvaluationCounts& counts, const LabelledLight& light) {
  ++counts.overall.misses;
  const TallyTargets t = targetsFor(counts, light.colour, light.shape);
  if (t.colour) ++t.colour->misses;
  if (t.shape) ++t.shape->misses;
  if (t.lightType) ++t.lightType->misses;
}

// Counted under the colour and shape that the detection claims, since there may be no label to go
// by.
void addFalseAlarm(EvaluationCounts& counts, const Detection& detection) {
  ++counts.overall.falseAlarms;
  const TallyTargets t = targetsFor(counts, colourOfLightType(detection.lightType),
                                    shapeOfLightType(detection.lightType));
  if (t.colour) ++t.colour->falseAlarms;
  if (t.shape) ++t.shape->falseAlarms;
  if (t.lightType) ++t.lightType->falseAlarms;
}

// Counted under the label's colour and shape. A detection of the right colour but the wrong shape
// therefore still counts as a success for the labelled shape.
void addTrueDetection(EvaluationCounts& counts, const LabelledLight& light) {
  ++counts.overall.trueDetections;
  const TallyTargets t = targetsFor(counts, light.colour, light.shape);
  if (t.colour) ++t.colour->trueDetections;
  if (t.shape) ++t.shape->trueDetections;
  if (t.lightType) ++t.lightType->trueDetections;
}

bool isCountedColour(const std::string& colour) { return colourIndex(colour) >= 0; }

}  // namespace

// Without detections there is no precision, which is different from a precision of 0. Three true
// detections and one false alarm give 0.75.
std::optional<double> precisionOf(const Tally& tally) {
  const int64_t detections = tally.trueDetections + tally.falseAlarms;
  if (detections == 0) return std::nullopt;
  return static_cast<double>(tally.trueDetections) / static_cast<double>(detections);
}

std::optional<double> recallOf(const Tally& tally) {
  const int64_t lights = tally.trueDetections + tally.misses;
  if (lights == 0) return std::nullopt;
  return static_cast<double>(tally.trueDetections) / static_cast<double>(lights);
}

// Greedy, best overlap first, with each light and each detection used at most once. This need not
// give the most pairs: if light 0 overlaps detection 0 by 0.8 and detection 1 by 0.6, and light 1
// overlaps detection 0 by 0.7, then light 0 takes detection 0 and light 1 gets nothing.
std::vector<LightMatch> matchDetections(const std::vector<cv::Rect>& lights,
                                        const std::vector<Detection>& detections,
                                        double threshold) {
  std::vector<LightMatch> pairs;
  for (size_t l = 0; l < lights.size(); ++l) {
    for (size_t d = 0; d < detections.size(); ++d) {
      const Detection& det = detections[d];
      const double overlap =
          intersectionOverUnion(lights[l], cv::Rect(det.x, det.y, det.width, det.height));
      if (overlap >= threshold) {
        pairs.push_back({static_cast<int>(l), static_cast<int>(d), overlap});
      }
    }
  }
  // Equal overlaps are settled by light and then by detection, so the same input always gives the
  // same matches.
  std::stable_sort(pairs.begin(), pairs.end(), [](const LightMatch& a, const LightMatch& b) {
    if (a.overlap != b.overlap) return a.overlap > b.overlap;
    if (a.light != b.light) return a.light < b.light;
    return a.detection < b.detection;
  });
  std::vector<bool> lightTaken(lights.size(), false);
  std::vector<bool> detectionTaken(detections.size(), false);
  std::vector<LightMatch> matches;
  for (const LightMatch& pair : pairs) {
    if (lightTaken[pair.light] || detectionTaken[pair.detection]) continue;
    lightTaken[pair.light] = true;
    detectionTaken[pair.detection] = true;
    matches.push_back(pair);
  }
  return matches;
}

void countPhotograph(const std::vector<LabelledLight>& rows,
                     const std::vector<Detection>& detections, EvaluationCounts& counts,
                     double threshold) {
  std::vector<LabelledLight> lights;
  std::vector<cv::Rect> boxes;
  for (const LabelledLight& row : rows) {
    // A row without a light only names its photograph. It can't be missed, but detections there
    // still become false alarms below.
    if (!hasLight(row)) continue;
    lights.push_back(row);
    boxes.push_back(row.box);
  }
  std::vector<int> matchOfLight(lights.size(), -1);
  std::vector<int> matchOfDetection(detections.size(), -1);
  for (const LightMatch& m : matchDetections(boxes, detections, threshold)) {
    matchOfLight[m.light] = m.detection;
    matchOfDetection[m.detection] = m.light;
  }

  for (size_t l = 0; l < lights.size(); ++l) {
    const LabelledLight& light = lights[l];
    const int d = matchOfLight[l];
    // Lights of other colours take part in the matching so that a detection on one is not a false
    // alarm. They are neither hits nor misses.
    if (!isCountedColour(light.colour)) {
      if (d >= 0) ++counts.ignoredMatches;
      continue;
    }
    if (d < 0) {
      addMiss(counts, light);
      continue;
    }
    const Detection& detection = detections[d];
    const int32_t labelledType = lightTypeOf(light.colour, light.shape);
    // Rows are labelled types and columns detected ones. Both must be known, or the subtraction of
    // 1 could index outside the table.
    if (labelledType != 0 && !colourOfLightType(detection.lightType).empty()) {
      ++counts.confusion[labelledType - 1][detection.lightType - 1];
    }
    if (colourOfLightType(detection.lightType) == light.colour) {
      addTrueDetection(counts, light);
    } else {
      // A wrong colour counts twice: a red light detected as green is a miss for red and a false
      // alarm for green.
      addMiss(counts, light);
      addFalseAlarm(counts, detection);
    }
  }
  for (size_t d = 0; d < detections.size(); ++d) {
    // Matched detections were dealt with in the loop over the lights, so only those left over are
    // counted here.
    if (matchOfDetection[d] < 0) addFalseAlarm(counts, detections[d]);
  }
}

std::vector<PhotographLabels> groupByPhotograph(const std::vector<LabelledLight>& rows) {
  std::vector<PhotographLabels> photographs;
  std::map<std::string, size_t> indexOfFile;
  for (const LabelledLight& row : rows) {
    // The size before the push is the index that a new group will have; for a known file, emplace
    // changes nothing and returns the old index. Groups keep the order of first appearance, even
    // when a file's rows are not adjacent.
    const auto [it, inserted] = indexOfFile.emplace(row.file, photographs.size());
    if (inserted) photographs.push_back({row.file, {}});
    photographs[it->second].rows.push_back(row);
  }
  return photographs;
}

// Takes its own copy because the median needs the times sorted. For 1, 2, 3 and 10 the mean is 4
// and the median (2 + 3) / 2 = 2.5.
TimeSummary summariseTimes(std::vector<double> times) {
  TimeSummary summary;
  if (times.empty()) return summary;
  double sum = 0.0;
  for (double t : times) sum += t;
  summary.mean = sum / static_cast<double>(times.size());
  std::sort(times.begin(), times.end());
  const size_t middle = times.size() / 2;
  summary.median =
      times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
  return summary;
}

}  // namespace tl
