/*
 * Measures how well the wide search could do at best: for each labelled light it looks for the
 * hypothesis of the same colour that overlaps the label most, before and after the early
 * rejection. addWideStatistics adds one photograph at a time to counts that the caller keeps, and
 * formatWideStatistics divides them into averages and shares at the end. Only sums are kept, so
 * the order of the photographs does not matter.
 */
#include "wide_statistics.h"

#include <cstdio>

#include "light_types.h"
#include "tl/core/early_rejection.h"
#include "tl/core/wide_detection.h"

namespace tl {

void addWideStatistics(const cv::Mat& photograph, const std::vector<LabelledLight>& rows,
                       WideStatistics& statistics) {
  ++statistics.photographs;
  const WideCandidates candidates = findWideCandidates(photograph);
  statistics.lamps += static_cast<int64_t>(candidates.lamps.size());
  statistics.hypotheses += static_cast<int64_t>(candidates.hypothesesBeforeRejection);
  statistics.hypothesesScored += static_cast<int64_t>(candidates.hypotheses.size());
  // The hypotheses before the rejection, as findWideCandidates forms them.
  std::vector<HousingHypothesis> all;
  for (std::size_t i = 0; i < candidates.lamps.size() && all.size() < kWideHypothesisLimit; ++i) {
    appendHousingHypotheses(candidates.lamps[i], i, all);
  }
  // The loop checks the limit only between lamps, and one lamp can add several hypotheses, so the
  // last lamp may carry the list past it. The surplus is cut from the end.
  if (all.size() > kWideHypothesisLimit) all.resize(kWideHypothesisLimit);
  const cv::Rect frame(0, 0, photograph.cols, photograph.rows);
  for (const LabelledLight& row : rows) {
    const int colour = lampColourOfWord(row.colour);
    if (!hasLight(row) || colour < 0) continue;
    WideColourStatistics& s = statistics.colours[colour];
    ++s.lights;
    for (const WideLamp& lamp : candidates.lamps) {
      if (colourIndex(lamp.lampColour) == colour &&
          row.box.contains(cv::Point2f(lamp.centreX, lamp.centreY))) {
        ++s.lampInside;
        // One lamp is enough: a light with two lamps of its colour inside the label still counts
        // once, which keeps the printed share at 1 or below.
        break;
      }
    }
    double before = 0.0, after = 0.0;
    int layout = 0;
    for (const HousingHypothesis& h : all) {
      if (colourIndex(h.lampColour) == colour) {
        before = std::max(before, intersectionOverUnion(h.housingBox & frame, row.box));
      }
    }
    for (const HousingHypothesis& h : candidates.hypotheses) {
      if (colourIndex(h.lampColour) != colour) continue;
      const double overlap = intersectionOverUnion(h.housingBox, row.box);
      // `layout` keeps its starting 0 when nothing overlaps. That does no harm, as it is read only
      // once `after` has reached the first ceiling overlap.
      if (overlap > after) {
        after = overlap;
        layout = static_cast<int>(h.layout);
      }
    }
    for (std::size_t t = 0; t < kWideCeilingOverlaps.size(); ++t) {
      // Each comparison adds 0 or 1. A best overlap of 0.4 misses the ceiling at 0.5 and counts
      // for the one at 0.3.
      s.reachedBeforeRejection[t] += before >= kWideCeilingOverlaps[t];
      s.reached[t] += after >= kWideCeilingOverlaps[t];
    }
    if (after >= kWideCeilingOverlaps[0]) ++s.bestLayout[layout];
  }
}

std::string formatWideStatistics(const WideStatistics& statistics) {
  std::string text;
  char line[256];
  // Dividing by 1 when there are no photographs gives averages of 0; `lights` below does the same
  // for a colour without lights. Both are double, so the divisions keep their fractions.
  const double photographs = statistics.photographs > 0 ? statistics.photographs : 1;
  std::snprintf(line, sizeof line,
                "wide search: %lld photographs; per photograph %.1f lamps, %.1f housing "
                "hypotheses, %.1f past the early rejection\n",
                static_cast<long long>(statistics.photographs), statistics.lamps / photographs,
                statistics.hypotheses / photographs, statistics.hypothesesScored / photographs);
  text += line;
  text += "ceiling: a hypothesis of the light's colour reaches the label (before the early rejection)\n";
  text += "         lights  lamp inside";
  for (const double overlap : kWideCeilingOverlaps) {
    std::snprintf(line, sizeof line, "  IoU %.1f (before)   ", overlap);
    text += line;
  }
  text += "\n";
  for (int c = 0; c < kLitColourCount; ++c) {
    const WideColourStatistics& s = statistics.colours[c];
    const double lights = s.lights > 0 ? s.lights : 1;
    std::snprintf(line, sizeof line, "%-8s %7lld  %11.3f", kLampColours[c].word,
                  static_cast<long long>(s.lights), s.lampInside / lights);
    text += line;
    for (std::size_t t = 0; t < kWideCeilingOverlaps.size(); ++t) {
      // The share after the rejection comes first and the one before it in brackets, so the gap
      // between them shows what the rejection costs.
      std::snprintf(line, sizeof line, "  %6.3f (%6.3f)     ", s.reached[t] / lights,
                    s.reachedBeforeRejection[t] / lights);
      text += line;
    }
    text += "\n";
  }
  std::snprintf(line, sizeof line, "best-fitting layout of the lights reached at IoU %.1f:",
                kWideCeilingOverlaps[0]);
  text += line;
  for (int l = 0; l < kWideLayouts; ++l) {
    int64_t count = 0;
    // Layouts are counted per colour but printed as one sum over all colours.
    for (const WideColourStatistics& s : statistics.colours) count += s.bestLayout[l];
    std::snprintf(line, sizeof line, " %s %lld%s", kWideLayoutNames[l],
                  static_cast<long long>(count), l + 1 < kWideLayouts ? "," : "\n");
    text += line;
  }
  return text;
}

}  // namespace tl
