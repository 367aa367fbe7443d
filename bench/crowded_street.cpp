/*
 * Builds its inputs by plain arithmetic, so equal arguments give equal pixels and equal
 * classifiers. The scene is a grid of 60 x 120 cells counted by one running index, which sets both
 * the size and the colour of each lamp.
 */
#include "crowded_street.h"

#include <opencv2/imgproc.hpp>

namespace tl::bench {

cv::Mat crowdedStreet(int width, int height) {
  cv::Mat scene(height, width, CV_8UC3, cv::Scalar(60, 55, 50));
  const int cellWidth = 60;
  const int cellHeight = 120;
  int index = 0;
  for (int top = 10; top + cellHeight <= height; top += cellHeight) {
    for (int left = 10; left + cellWidth <= width; left += cellWidth, ++index) {
      // Even indices give radius 5 or 7 and a red lamp, odd ones 6 or 8 and a green lamp. The
      // largest housing, 36 x 72 for radius 8, still fits its cell after the margin of 10.
      const int radius = 5 + index % 4;
      const int lamp = 2 * radius + 2;
      const cv::Rect housing(left + 10, top + 10, 2 * lamp, 4 * lamp);
      cv::rectangle(scene, housing, cv::Scalar(20, 20, 20), cv::FILLED);
      const bool red = index % 2 == 0;
      const cv::Point centre(housing.x + lamp, red ? housing.y + lamp / 2 + radius / 2
                                                   : housing.br().y - lamp / 2 - radius / 2);
      cv::circle(scene, centre, radius, red ? cv::Scalar(40, 40, 240) : cv::Scalar(120, 230, 40),
                 cv::FILLED);
    }
  }
  return scene;
}

ClassifierSet constantClassifiers(float housingBias) {
  ClassifierSet set;
  set.count = 5;
  set.lengths = {kHousingFeatureLength, kHousingFeatureLength, kLampFeatureLength,
                 kLampFeatureLength, kLampFeatureLength};
  set.biases = {housingBias, housingBias, -1.0f, -1.0f, -1.0f};
  for (int32_t length : set.lengths) set.weights.emplace_back(length, 0.0f);
  return set;
}

}  // namespace tl::bench
