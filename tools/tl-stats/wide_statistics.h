// How the lights of a labelled folder look to the wide search: its lamps and
// housing hypotheses per photograph, its ceiling (a hypothesis of the
// light's colour reaching the label) and which layouts fit best.
#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "labels.h"
#include "tl/core/facts.h"
#include "tl/core/housing_hypotheses.h"

namespace tl {

// The overlaps at which the ceiling is told.
inline constexpr std::array<double, 2> kWideCeilingOverlaps = {0.5, 0.3};
constexpr int kWideLayouts = 3;  // HousingLayout values
inline constexpr const char* kWideLayoutNames[kWideLayouts] = {"three stacked", "two stacked",
                                                                "three side by side"};

struct WideColourStatistics {
  int64_t lights = 0;
  int64_t lampInside = 0;  // a lamp of the colour has its centre inside the label
  std::array<int64_t, kWideCeilingOverlaps.size()> reached{};          // after the rejection
  std::array<int64_t, kWideCeilingOverlaps.size()> reachedBeforeRejection{};
  std::array<int64_t, kWideLayouts> bestLayout{};  // of the lights reached at the first overlap
};

struct WideStatistics {
  int64_t photographs = 0;
  int64_t lamps = 0;
  int64_t hypotheses = 0;          // tried, at most kWideHypothesisLimit a photograph
  int64_t hypothesesScored = 0;    // past the early rejection
  std::array<WideColourStatistics, kLitColourCount> colours{};
};

void addWideStatistics(const cv::Mat& photograph, const std::vector<LabelledLight>& rows,
                       WideStatistics& statistics);
std::string formatWideStatistics(const WideStatistics& statistics);

}  // namespace tl
