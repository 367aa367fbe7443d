// Drawing one upright traffic light: a dark housing with three lamps (red
// at the top, amber, green at the bottom), one of them lit as a disc or an
// arrow.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "random.h"

namespace tl::synth {

enum class LampShape { Round, Left, Up, Right };
const char* shapeWord(LampShape shape);

// The housing box the detector derives from the box of a lit lamp: about
// 2 lamp sizes wide and 4.3 tall, with a red lamp near its top and a green
// one near its bottom. Not clamped.
cv::Rect housingAroundLamp(const cv::Rect& lampBox, bool red);

// The lit pixels of a lamp of `shape` drawn in a `size` x `size` cell
// (8-bit mask, lit pixels 255).
cv::Mat lampGlyph(LampShape shape, int size);

struct TrafficLight {
  bool red = true;
  LampShape shape = LampShape::Round;
  cv::Mat glyph;     // lampGlyph(shape, cell size)
  cv::Rect lampBox;  // the lit pixels' bounding box in the photograph
  cv::Rect housing;  // housingAroundLamp(lampBox, red): the label
};

// A light whose lit glyph's box sits at `lampTopLeft`.
TrafficLight makeTrafficLight(bool red, LampShape shape, int cellSize, cv::Point lampTopLeft);

// Paints the housing, the three lamps and the lit glyph of `light`.
void drawTrafficLight(cv::Mat& image, const TrafficLight& light, Random& random);

}  // namespace tl::synth
