/*
 * Counts, photograph by photograph, which labelled lights the tried housing boxes could reach,
 * which of them the Detections found, and what the false Detections lie on. countStages first
 * works out each light's best overlap, which does not depend on a threshold, and then matches and
 * counts anew for every threshold of the table. It adds to the counters already there, so one
 * StageTable passed along a run gathers the totals. Only the first threshold feeds the optional
 * list of cases.
 */
#include "stage_table.h"

#include <algorithm>

#include "light_types.h"
#include "tl/core/region_geometry.h"

namespace tl {
namespace {

// Below zero for a label that is counted neither way; the counting loops of countStages skip on
// that sign before they index by colour.
int colourIndexOf(const std::string& colour) { return lampColourOfWord(colour); }

}  // namespace

StageTable::StageTable(double judged) : thresholds{judged} {
  for (const double t : kStageThresholds) {
    // Judged at 0.5 the table holds 0.5 and 0.3; judged at 0.4 it holds 0.4, 0.5 and 0.3. The
    // judged one stays at index 0, which countStages relies on for its cases.
    if (t != judged) thresholds.push_back(t);
  }
  stages.resize(thresholds.size());
}

std::vector<cv::Rect> candidateHousings(const Candidate& candidate, const cv::Mat& photograph) {
  std::vector<cv::Rect> housings;
  for (const float scale : verificationScales) {
    const cv::Rect lamp = computeLampBox(candidate, scale, photograph.cols, photograph.rows);
    // A scale without a usable lamp box is passed over, so a position in the result is not an
    // index into verificationScales.
    if (lamp.width <= 0 || lamp.height <= 0) continue;
    const cv::Rect housing =
        computeHousingBox(candidate.lampColour, lamp, photograph.cols, photograph.rows);
    if (housing.width > 0 && housing.height > 0) housings.push_back(housing);
  }
  return housings;
}

void countStages(const std::vector<LabelledLight>& rows, const cv::Mat& photograph,
                 const std::vector<Detection>& detections, const DetectionTrace& trace,
                 StageTable& table, std::vector<StageCase>* cases) {
  ++table.photographs;
  std::vector<const LabelledLight*> lights;
  std::vector<cv::Rect> boxes;
  for (const LabelledLight& row : rows) {
    // Rows without a light are dropped here, so from now on an index means a place in `lights` and
    // `boxes`, which grow together, and not a row.
    if (!hasLight(row)) continue;
    lights.push_back(&row);
    boxes.push_back(row.box);
  }
  // Each light's best overlap with a Candidate housing of its colour.
  std::vector<double> ceiling(lights.size(), 0.0);
  std::vector<cv::Rect> bestHousing(lights.size());
  const auto reach = [&](LampColour lampColour, const cv::Rect& housing) {
    for (size_t l = 0; l < lights.size(); ++l) {
      if (colourIndexOf(lights[l]->colour) != colourIndex(lampColour)) continue;
      const double overlap = intersectionOverUnion(housing, lights[l]->box);
      // The strict comparison keeps the first of equally good boxes, and a light that nothing
      // overlaps keeps an empty bestHousing.
      if (overlap > ceiling[l]) {
        ceiling[l] = overlap;
        bestHousing[l] = housing;
      }
    }
  };
  if (trace.wide) {
    for (const auto& [lampColour, housing] : trace.housingsTried) reach(lampColour, housing);
  }
  for (const Candidate& candidate : trace.candidates) {
    // The wide search has raised the ceiling from its own boxes above; the Candidates' scale steps
    // must not raise it as well.
    if (trace.wide) break;
    if (!isLitColour(candidate.lampColour)) continue;
    for (const cv::Rect& housing : candidateHousings(candidate, photograph)) {
      reach(candidate.lampColour, housing);
    }
  }

  for (size_t t = 0; t < table.thresholds.size(); ++t) {
    const double threshold = table.thresholds[t];
    std::array<ColourStages, kColourCount>& stages = table.stages[t];
    std::vector<int> matchOfLight(lights.size(), -1);
    std::vector<int> matchOfDetection(detections.size(), -1);
    // Matching sees only boxes, not the labels' colours. A red Detection matched to a green light
    // therefore leaves that light not found and becomes a false alarm itself, once the colours are
    // compared below.
    for (const LightMatch& m : matchDetections(boxes, detections, threshold)) {
      matchOfLight[m.light] = m.detection;
      matchOfDetection[m.detection] = m.light;
    }
    for (size_t l = 0; l < lights.size(); ++l) {
      const int colour = colourIndexOf(lights[l]->colour);
      if (colour < 0) continue;
      ColourStages& s = stages[colour];
      ++s.lights;
      // A best overlap of 0.4 is under the ceiling at threshold 0.3 but not at 0.5.
      const bool reachable = ceiling[l] >= threshold;
      s.underCeiling += reachable;
      const int d = matchOfLight[l];
      const bool found =
          d >= 0 && colourOfLightType(detections[d].lightType) == lights[l]->colour;
      if (found) {
        ++s.found;
        // The wide search records no accepting scales, so a found light may have none to count.
        if (static_cast<size_t>(d) < trace.acceptingScale.size()) {
          ++s.foundByScale[trace.acceptingScale[d]];
        }
        // Shapes are judged only on found lights whose labelled colour and shape make up a light
        // type.
        if (lightTypeOf(lights[l]->colour, lights[l]->shape) != 0) {
          ++s.shapesKnown;
          s.shapesRight += shapeOfLightType(detections[d].lightType) == lights[l]->shape;
        }
      } else if (reachable && t == 0 && cases) {
        cases->push_back({colour, false, lights[l]->box, bestHousing[l], -1, 0});
      }
    }
    for (size_t d = 0; d < detections.size(); ++d) {
      const int colour = colourIndexOf(colourOfLightType(detections[d].lightType));
      if (colour < 0) continue;
      const int l = matchOfDetection[d];
      if (l >= 0 && (colourIndexOf(lights[l]->colour) < 0 || lights[l]->colour ==
                                                                 kColourNames[colour])) {
        continue;  // true, or on a light that is counted neither way
      }
      // The light nearest to the false alarm tells what it lies on.
      FalseAlarmKind kind = FalseAlarmKind::Nothing;
      double nearest = 0.0;
      cv::Rect under;
      for (size_t k = 0; k < lights.size(); ++k) {
        const int lightColour = colourIndexOf(lights[k]->colour);
        if (lightColour < 0) continue;
        const double overlap = intersectionOverUnion(boxes[k], boxOf(detections[d]));
        // Overlaps of 0.2 with a light of the same colour and 0.4 with one of the other colour
        // give OtherColourLight: the larger overlap decides, and the earlier light wins a tie.
        if (overlap < kNearOverlap || overlap <= nearest) continue;
        nearest = overlap;
        under = boxes[k];
        kind = lightColour == colour ? FalseAlarmKind::SameColourLight
                                     : FalseAlarmKind::OtherColourLight;
      }
      ColourStages& s = stages[colour];
      ++s.falseAlarms;
      ++s.falseAlarmsByKind[static_cast<int>(kind)];
      const int scale =
          d < trace.acceptingScale.size() ? trace.acceptingScale[d] : -1;
      if (scale >= 0) ++s.falseAlarmsByScale[scale];
      if (t == 0 && cases) {
        cases->push_back(
            {colour, true, boxOf(detections[d]), under, scale, static_cast<int>(kind)});
      }
    }
  }
}

}  // namespace tl
