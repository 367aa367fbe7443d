// Drawn street scenes with traffic lights, for tests and the demo folder.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace tl::testing {

// One upright traffic light: a dark housing 2 lamps wide and 4.3 lamps tall
// with three lamps, the top (red) or bottom (green) one lit, on a pole.
struct DrawnLight {
  int32_t lampColour;  // LampColour::Red or LampColour::Green
  cv::Point housingTopLeft;
  int lampSize;  // diameter of a lamp in pixels
};

// The housing box of `light` in the scene.
cv::Rect housingBox(const DrawnLight& light);
// The bounding box of the lit lamp of `light`.
cv::Rect litLampBox(const DrawnLight& light);

// An overcast street of `size` (BGR): grey sky, grey and beige buildings, a
// road, and the lights. Only the lit lamps pass the detector's red or green
// colour tests; everything else is grey, beige or dark.
cv::Mat drawStreetScene(const cv::Size& size, const std::vector<DrawnLight>& lights);

}  // namespace tl::testing
