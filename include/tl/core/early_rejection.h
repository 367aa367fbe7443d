// A cheap test a housing hypothesis must pass before its descriptors are
// computed: a lit lamp brighter than its housing, and a housing no brighter
// than what surrounds it. Box sums over an integral image make it a few
// additions per hypothesis.
#pragma once

#include <opencv2/core.hpp>

#include "tl/core/housing_hypotheses.h"

namespace tl {

// The mean brightnesses the test compares, 0-255.
struct HousingContrast {
  double lamp = 0.0;      // within the lamp's square
  double housing = 0.0;   // within the housing box, outside the lamp's square
  double surround = 0.0;  // in a ring about the housing box
};

class EarlyRejection {
 public:
  // Prepares the test for the BGR `photograph` (brightness: the largest of
  // the three channels).
  explicit EarlyRejection(const cv::Mat& photograph);
  // The same from the photograph's brightness (8-bit, one channel), when
  // the search has it already.
  static EarlyRejection ofBrightness(const cv::Mat& brightness);

  HousingContrast contrastOf(const HousingHypothesis& hypothesis) const;
  // Whether the hypothesis is worth its descriptors.
  bool passes(const HousingHypothesis& hypothesis) const;

 private:
  // Sum and pixel count of `box` clipped to the photograph.
  double boxSum(const cv::Rect& box, double& pixels) const;
  EarlyRejection() = default;
  void sum(const cv::Mat& brightness);
  double cornerSum(int row, int column) const;
  cv::Mat integral_;  // (rows + 1) x (cols + 1), 32-bit whole or 64-bit float sums
  cv::Rect frame_;
};

// How much brighter than its housing the lamp must be, and how much
// brighter than its surround the housing may be, in brightness steps.
// The housing may be brighter by this share of the lamp's own contrast
// against the surround, for the bloom.
constexpr double kLampOverHousing = 0.0;
constexpr double kHousingOverSurround = 10.0;
constexpr double kBloomShare = 0.3;

}  // namespace tl
