/*
 * Judges a housing hypothesis by mean brightness alone: the lamp must outshine its housing, and
 * the housing must not be much brighter than its surroundings. The brightness image is summed once
 * into an integral image, after which contrastOf gets each mean from a few corner look-ups and
 * passes compares them. Input of the wrong type or an empty image leaves no sums, and passes then
 * rejects every hypothesis.
 */
#include "tl/core/early_rejection.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "tl/core/adaptive_lamps.h"

namespace tl {

EarlyRejection::EarlyRejection(const cv::Mat& photograph) {
  if (photograph.empty() || photograph.type() != CV_8UC3) return;
  sum(brightnessOf(photograph));
}

EarlyRejection EarlyRejection::ofBrightness(const cv::Mat& brightness) {
  EarlyRejection rejection;
  if (!brightness.empty() && brightness.type() == CV_8UC1) rejection.sum(brightness);
  return rejection;
}

void EarlyRejection::sum(const cv::Mat& brightness) {
  // Whole sums: 32-bit while the whole photograph's sum fits, which holds
  // every box's sum exactly at half the memory of 64-bit floats.
  const double largestSum = 255.0 * static_cast<double>(brightness.total());
  cv::integral(brightness, integral_,
               largestSum <= static_cast<double>(std::numeric_limits<int32_t>::max()) ? CV_32S
                                                                                       : CV_64F);
  frame_ = cv::Rect(0, 0, brightness.cols, brightness.rows);
}

double EarlyRejection::cornerSum(int row, int column) const {
  return integral_.depth() == CV_32S ? static_cast<double>(integral_.at<int32_t>(row, column))
                                     : integral_.at<double>(row, column);
}

double EarlyRejection::boxSum(const cv::Rect& box, double& pixels) const {
  // Parts beyond the photograph add neither brightness nor pixels, so means at the border stay
  // true means.
  const cv::Rect clipped = box & frame_;
  pixels = static_cast<double>(clipped.area());
  if (clipped.area() <= 0) return 0.0;
  const int x0 = clipped.x, y0 = clipped.y;
  const int x1 = clipped.x + clipped.width, y1 = clipped.y + clipped.height;
  // The integral has one more row and column than the image, so x1 and y1, one past the box, are
  // valid indices. The top-left corner is subtracted twice and added back once.
  return cornerSum(y1, x1) - cornerSum(y0, x1) - cornerSum(y1, x0) + cornerSum(y0, x0);
}

HousingContrast EarlyRejection::contrastOf(const HousingHypothesis& hypothesis) const {
  HousingContrast contrast;
  if (integral_.empty()) return contrast;
  const cv::Rect& housing = hypothesis.housingBox;
  // Clipped to the housing so that subtracting the lamp's sum and pixels below removes only what
  // the housing's contain.
  const cv::Rect lamp = hypothesis.lampBox & housing;
  // A 20 x 50 housing gets a ring of 10 and an outer box of 40 x 70.
  const int ring = std::max(2, std::min(housing.width, housing.height) / 2);
  const cv::Rect outer(housing.x - ring, housing.y - ring, housing.width + 2 * ring,
                       housing.height + 2 * ring);
  double lampPixels = 0.0, housingPixels = 0.0, outerPixels = 0.0;
  const double lampSum = boxSum(lamp, lampPixels);
  const double housingSum = boxSum(housing, housingPixels);
  const double outerSum = boxSum(outer, outerPixels);
  if (lampPixels > 0.0) contrast.lamp = lampSum / lampPixels;
  if (housingPixels > lampPixels) {
    contrast.housing = (housingSum - lampSum) / (housingPixels - lampPixels);
  }
  if (outerPixels > housingPixels) {
    contrast.surround = (outerSum - housingSum) / (outerPixels - housingPixels);
  } else {
    // With no ring pixels inside the photograph, the housing stands in as its own surround.
    contrast.surround = contrast.housing;
  }
  return contrast;
}

bool EarlyRejection::passes(const HousingHypothesis& hypothesis) const {
  if (integral_.empty()) return false;  // no photograph to hold a housing
  const HousingContrast c = contrastOf(hypothesis);
  // The lamp's bloom brightens the housing around it, so a bright lamp
  // allows a brighter housing.
  return c.lamp >= c.housing + kLampOverHousing &&
         c.housing <= c.surround + kHousingOverSurround + kBloomShare * (c.lamp - c.surround);
}

}  // namespace tl
