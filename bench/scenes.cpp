/*
 * Makes synthetic photographs and classifier sets from fixed rules and seeds, so a repeated call
 * gives the same input. The street and the constant classifiers use no random numbers; the blob
 * scenes draw over blurred noise, and the random classifiers take their layout from the constant
 * set and replace its values.
 */
#include "scenes.h"

#include <opencv2/imgproc.hpp>

namespace tl::bench {
namespace {

cv::Mat uniformNoise(int rows, int cols, uint64_t seed) {
  cv::Mat image(rows, cols, CV_8UC3);
  cv::RNG rng(seed);
  // The upper bound is exclusive, so bytes run from 0 to 255.
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

}  // namespace

cv::Mat crowdedStreet(int width, int height) {
  cv::Mat scene(height, width, CV_8UC3, cv::Scalar(60, 55, 50));
  const int cellWidth = 60;
  const int cellHeight = 120;
  int index = 0;
  for (int top = 10; top + cellHeight <= height; top += cellHeight) {
    for (int left = 10; left + cellWidth <= width; left += cellWidth, ++index) {
      const int radius = 5 + index % 4;
      const int lamp = 2 * radius + 2;
      const cv::Rect housing(left + 10, top + 10, 2 * lamp, 4 * lamp);
      cv::rectangle(scene, housing, cv::Scalar(20, 20, 20), cv::FILLED);
      const bool red = index % 2 == 0;
      // For radius 5 the housing is 24 x 48 and the centre lies 6 + 2 = 8 pixels from its top or
      // bottom edge, which keeps the whole disc inside.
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

std::vector<cv::Mat> blobScenes() {
  std::vector<cv::Mat> list;
  // One generator serves all four scenes, so adding, removing or reordering a draw changes every
  // blob after it.
  cv::RNG rng(2024);
  for (int i = 0; i < 4; ++i) {
    const int cols = 320 + 97 * i;
    const int rows = 240 + 61 * i;
    cv::Mat scene;
    cv::GaussianBlur(uniformNoise(rows, cols, 500 + i), scene, cv::Size(9, 9), 4.0);
    for (int blob = 0; blob < 40; ++blob) {
      const cv::Point centre(rng.uniform(-10, cols + 10), rng.uniform(-10, rows + 10));
      const int radius = rng.uniform(2, 25);
      const bool red = rng.uniform(0, 2) == 0;
      const cv::Scalar colour = red ? cv::Scalar(rng.uniform(0, 60), rng.uniform(0, 60), 230)
                                    : cv::Scalar(rng.uniform(60, 160), 235, rng.uniform(0, 50));
      // About one blob in three is a rectangle, with centre as its top left corner; its height
      // takes one more draw than a circle does.
      if (rng.uniform(0, 3) == 0) {
        cv::rectangle(scene, cv::Rect(centre.x, centre.y, radius, rng.uniform(2, 40)), colour,
                      cv::FILLED);
      } else {
        cv::circle(scene, centre, radius, colour, cv::FILLED);
      }
      if (rng.uniform(0, 4) == 0) {
        // On a rectangle this disc cuts into the corner, since centre lies there.
        cv::circle(scene, centre, radius / 2, cv::Scalar(0, 0, 0), cv::FILLED);  // a hole
      }
    }
    list.push_back(scene);
  }
  return list;
}

// A set of five classifiers with random weights around zero, so that
// housing and shape scores fall on both sides.
ClassifierSet randomClassifiers(uint64_t seed) {
  // Only the count and the lengths survive from this set: the loop overwrites every weight and all
  // five biases, the -1 ones included.
  ClassifierSet set = constantClassifiers(0.0f);
  cv::RNG rng(seed);
  for (std::size_t k = 0; k < set.weights.size(); ++k) {
    for (float& w : set.weights[k]) w = static_cast<float>(rng.gaussian(0.05));
    set.biases[k] = static_cast<float>(rng.gaussian(0.2));
  }
  return set;
}

}  // namespace tl::bench
