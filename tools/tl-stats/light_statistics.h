// Figures that tell how the lights of a labelled folder look to the
// detector: housing sizes and proportions, the lit lamp's blob against its
// housing, how bright and how washed out lamps are, and how much of the
// view passes the green lamp test. Comparing them between generated and
// real photographs shows where a generator falls short.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "labels.h"
#include "tl/core/verification.h"

namespace tl {

// Values of one figure, one per light (or per photograph).
struct FigureValues {
  std::string name;
  std::vector<double> values;
};

struct LightStatistics {
  int64_t photographs = 0;
  int64_t lights = 0;          // red and green lights
  int64_t lightsWithBlob = 0;  // with a lamp blob of their colour inside the label
  std::vector<FigureValues> figures;
  // Lights with a blob by the scale whose housing fits the label best.
  std::array<int64_t, verificationScales.size()> bestScale{};
  int64_t upperHalfPixels = 0;
  int64_t upperHalfGreen = 0;  // of those, passing the green lamp test
};

// Adds the lights of one photograph (its label rows) to `statistics`.
void addPhotographStatistics(const cv::Mat& photograph, const std::vector<LabelledLight>& rows,
                             LightStatistics& statistics);

// One line per figure: median, 10th and 90th percentiles, count; then the
// best-fitting scales and the green share of the upper half.
std::string formatLightStatistics(const LightStatistics& statistics);

}  // namespace tl
