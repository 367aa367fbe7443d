// Drawing one upright traffic light head as real streets show them: a dark
// housing of varying proportions with three lamp slots (red at the top,
// amber, green at the bottom) under visors, sometimes on a backplate; one
// lamp lit as a disc or an arrow smaller than the disc, with a soft edge, a
// halo and often a washed-out core, or no lamp lit at all.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "head_looks.h"
#include "random.h"
#include "tl/core/facts.h"

namespace tl::synth {

// Which lamp of a head is lit.
enum class LitLamp { Red, Amber, Green, None };

// The proportions of a filled arrow, as shares of its cell: how far the
// head reaches along the arrow, half its width across, and half the
// shaft's thickness. Signal arrows differ from one maker to another.
struct ArrowForm {
  double headLength = 0.55;
  double headHalfWidth = 0.42;
  double shaftHalfWidth = 0.16;
};

// The lit pixels of an arrow of `shape` (not Round) drawn in a `size` x
// `size` cell (8-bit mask, lit pixels 255): filled in `form`, or with
// `stroke` above 0 as three strokes of that share of the cell (shaft and
// chevron).
cv::Mat arrowGlyph(Shape shape, int size, double stroke = 0.0, const ArrowForm& form = {});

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
  ArrowForm arrowForm;
  // Above 0: the lamp is a grid of LEDs this many pixels apart, each a dot
  // of ledDot of the pitch across.
  double ledPitch = 0.0;
  double ledDot = 0.6;
  bool washedArrow = false;  // an arrow whose lit core burns out like a disc's
  // Seen a little from one side: this share of the width shows the
  // housing's side face, on the left when negative.
  double turn = 0.0;
  // Three lamps in a row, red on the left, instead of stacked: the housing
  // is wider than tall.
  bool sideBySide = false;
  // Above 0: the lit colour is this share mixed towards `washWhite`, as a
  // weakly saturated lamp or one that burns out in a flat dashcam frame.
  double wash = 0.0;
  cv::Scalar washWhite;
  // A green lamp's blue raised towards its green by this share (0 to 1):
  // many real green lamps are cyan.
  double cyan = 0.0;
  // Above 0: the backplate reaches this many pixels beyond the housing, in
  // the body's colour lifted by `plateLift` towards a light grey, and the
  // label takes it in, as the whole head's box.
  int plateMargin = 0;
  double plateLift = 0.0;
  bool glare = false;  // drawn as HeadLooks::glare says
  // The housing's length beyond its end lamps' slots, at each end, in
  // lamp pitches (HeadLooks::endCaps).
  double endCap = 0.0;
  int labelPad = 0;  // pixels the label reaches beyond the head on every side
};

// A head whose housing is `height` pixels tall, at `topLeft`. Draws its
// proportions: aspect (width / height) 0.3 to 0.65, a lamp disc 0.5 to 0.95
// of its slot and of the width, and its look (body colour, backplate,
// visors, arrow form, LEDs, a turn to one side), then what `looks` adds:
// a glaring head is 0.33 to 0.45 as wide as tall, its lamps 0.85 to 1 of
// the slot, washed 0.2 to 0.7 towards a white of 215 to 255.
TrafficLight planTrafficLight(Random& random, LitLamp lit, Shape shape, int height,
                              cv::Point topLeft, const HeadLooks& looks = {});

// The same head as German streets often show it, drawn after it was
// planned: wider (aspect 0.33 to 0.75) with smaller lamps (0.3 to 0.8 of a
// slot), more than half of them on a backplate from dark to light grey
// that the label takes in, its lit colour weakly saturated (as bright as a white of 190 to 255
// and washed 0.1 to 0.7 towards it,
// tinted warm or cold) and a green one from green to cyan. A glaring head
// keeps its proportions and its lamps' look.
void washOut(TrafficLight& light, Random& random);

// The same head with its lamps in a row: the housing box turned a quarter,
// its lamps and look kept, seen square on.
TrafficLight sideways(const TrafficLight& light);

// The same head moved by `offset`.
TrafficLight besideOf(const TrafficLight& light, cv::Point offset);

// The labelled box: the housing, with its backplate when the label takes
// that in.
cv::Rect labelBox(const TrafficLight& light);

// Colour and shape words of the label.
std::string colourWord(const TrafficLight& light);
std::string shapeWordOf(const TrafficLight& light);

// The box around the housing that drawing may touch (backplate, halo).
cv::Rect drawnExtent(const TrafficLight& light);

// Paints the backplate, the housing, the visors and the lamps of `light`.
void drawTrafficLight(cv::Mat& image, const TrafficLight& light, Random& random);

}  // namespace tl::synth
