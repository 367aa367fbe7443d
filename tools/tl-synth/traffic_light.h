// Drawing one upright traffic light head as real streets show them: a dark
// housing of varying proportions with three lamp slots (red at the top,
// amber, green at the bottom) under visors, sometimes on a backplate; one
// lamp lit as a disc or an arrow smaller than the disc, with a soft edge, a
// halo and often a washed-out core, or no lamp lit at all.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "random.h"
#include "tl/core/facts.h"

namespace tl::synth {

// Which lamp of a head is lit.
enum class LitLamp { Red, Amber, Green, None };

// The lit pixels of an arrow of `shape` (not Round) drawn in a `size` x
// `size` cell (8-bit mask, lit pixels 255): filled, or with `stroke` above
// 0 as three strokes of that share of the cell (shaft and chevron).
cv::Mat arrowGlyph(Shape shape, int size, double stroke = 0.0);

struct TrafficLight {
  LitLamp lit = LitLamp::Red;
  Shape shape = Shape::Round;
  cv::Rect housing;         // the drawn housing body: the label
  double lampDiameter = 0;  // of every slot's disc, in pixels
  // How the head looks, drawn once when it is planned so that a second
  // head of the same pole can look the same.
  cv::Scalar body;
  bool backplate = false;
  bool visors = false;
  double arrowStroke = 0.0;  // 0: a filled arrow; else its strokes' share of the cell
};

// A head whose housing is `width` pixels wide, at `topLeft`. Draws its
// proportions: aspect (width / height) 0.45 to 0.8, a lamp disc 0.3 to 0.65
// of the width that always fits its slot.
TrafficLight planTrafficLight(Random& random, LitLamp lit, Shape shape, int width,
                              cv::Point topLeft);

// The same head moved by `offset`.
TrafficLight besideOf(const TrafficLight& light, cv::Point offset);

// Colour and shape words of the label.
std::string colourWord(const TrafficLight& light);
std::string shapeWordOf(const TrafficLight& light);

// The box around the housing that drawing may touch (backplate, halo).
cv::Rect drawnExtent(const TrafficLight& light);

// Paints the backplate, the housing, the visors and the lamps of `light`.
void drawTrafficLight(cv::Mat& image, const TrafficLight& light, Random& random);

}  // namespace tl::synth
