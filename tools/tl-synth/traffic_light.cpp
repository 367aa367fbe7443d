#include "traffic_light.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "palette.h"

namespace tl::synth {
namespace {

constexpr int kShift = 8;  // fractional bits of the glyph outlines
constexpr double kOne = 1 << kShift;
constexpr int kSupersampling = 4;

// A stroked left arrow: the shaft, then the two strokes of its head.
const std::vector<std::pair<cv::Point2d, cv::Point2d>> kLeftArrowStrokes = {
    {{0.08, 0.5}, {0.94, 0.5}}, {{0.08, 0.5}, {0.48, 0.13}}, {{0.08, 0.5}, {0.48, 0.87}}};

// A point of the left arrow's unit cell turned into `shape`'s cell of
// `size` pixels, in fixed point.
cv::Point inCell(Shape shape, cv::Point2d p, int size) {
  const double extent = (size - 1) * kOne;
  if (shape == Shape::RightArrow) p.x = 1.0 - p.x;
  if (shape == Shape::UpArrow) std::swap(p.x, p.y);
  return cv::Point(static_cast<int>(std::lround(p.x * extent)),
                   static_cast<int>(std::lround(p.y * extent)));
}

std::vector<cv::Point> cellOutline(Shape shape, int size, const ArrowForm& form) {
  const double head = form.headLength, half = form.headHalfWidth, shaft = form.shaftHalfWidth;
  const std::vector<cv::Point2d> leftArrow = {{0.0, 0.5},          {head, 0.5 - half},
                                              {head, 0.5 - shaft}, {1.0, 0.5 - shaft},
                                              {1.0, 0.5 + shaft},  {head, 0.5 + shaft},
                                              {head, 0.5 + half}};
  std::vector<cv::Point> outline;
  for (const cv::Point2d& p : leftArrow) outline.push_back(inCell(shape, p, size));
  return outline;
}

int slotOf(LitLamp lit) {
  switch (lit) {
    case LitLamp::Red:
      return 0;
    case LitLamp::Amber:
      return 1;
    case LitLamp::Green:
      return 2;
    case LitLamp::None:
      break;
  }
  return -1;
}

// A white of `level` (BGR), `cold` more blue than red: what a washed-out
// lamp's colour is mixed towards.
cv::Scalar tintedWhite(double level, double cold) {
  return cv::Scalar(std::clamp(level + cold / 2, 0.0, 255.0), level,
                    std::clamp(level - cold / 2, 0.0, 255.0));
}

// The part of the housing facing the camera.
cv::Rect frontOf(const TrafficLight& light) {
  const cv::Rect& h = light.housing;
  const int side = static_cast<int>(std::lround(std::abs(light.turn) * h.width));
  if (side <= 0 || h.width - side < 3) return h;
  return cv::Rect(light.turn < 0 ? h.x + side : h.x, h.y, h.width - side, h.height);
}

// The lamps' pitch along a housing `length` long: three slots and an end
// cap at each end.
double lampPitch(const TrafficLight& light, double length) {
  return length / (3.0 + 2.0 * light.endCap);
}

cv::Point2d slotCentre(const TrafficLight& light, int slot) {
  const cv::Rect h = frontOf(light);
  const double along = slot + 0.5 + light.endCap;
  if (light.sideBySide) {
    const double pitch = lampPitch(light, h.width);
    return cv::Point2d(h.x + along * pitch - 0.5, h.y + h.height / 2.0 - 0.5);
  }
  const double pitch = lampPitch(light, h.height);
  return cv::Point2d(h.x + h.width / 2.0 - 0.5, h.y + along * pitch - 0.5);
}

cv::Vec3d toVec(const cv::Scalar& s) { return cv::Vec3d(s[0], s[1], s[2]); }

cv::Vec3b toPixel(const cv::Vec3d& v) {
  return cv::Vec3b(cv::saturate_cast<uint8_t>(v[0]), cv::saturate_cast<uint8_t>(v[1]),
                   cv::saturate_cast<uint8_t>(v[2]));
}

// How a lit lamp glows: its colour, a core washed out towards white, a
// halo beyond its edge, and the softness of the edge.
struct Glow {
  cv::Vec3d colour;
  double coreStrength = 0.0;  // share of white at the very centre
  double coreRadius = 0.0;    // in pixels
  double haloStrength = 0.0;  // opacity of the halo at the lamp's edge
  double haloWidth = 1.0;     // pixels over which the halo fades to a third
  double edgeSoftness = 1.0;  // pixels over which the edge goes from lit to dark
};

Glow drawGlow(Random& random, LitLamp lit, double radius) {
  Glow glow;
  cv::Scalar colour = lit == LitLamp::Red     ? litRed(random)
                      : lit == LitLamp::Green ? litGreen(random)
                                              : amberPaint(random);
  // Real lamps are seldom as bright as they could be.
  glow.colour = toVec(colour) * random.uniform(0.6, 1.0);
  const int core = random.weighted({0.35, 0.4, 0.25});
  if (core == 1) {
    glow.coreStrength = random.uniform(0.4, 1.0);
    glow.coreRadius = radius * random.uniform(0.3, 0.8);
  } else if (core == 2) {
    // Burnt out: a white lamp whose colour shows only in its rim and halo.
    glow.coreStrength = random.uniform(0.85, 1.0);
    glow.coreRadius = radius * random.uniform(0.6, 0.9);
  }
  // Bloom: a bright lamp spreads beyond its disc in the camera; a burnt-out
  // one always.
  if (core == 2 || random.chance(0.8)) {
    glow.haloStrength = random.uniform(core == 2 ? 0.45 : 0.2, 0.8);
    glow.haloWidth = std::max(0.7, radius * random.uniform(0.15, 0.6));
  }
  glow.edgeSoftness = random.uniform(0.6, 1.0 + radius / 6.0);
  return glow;
}

// Arrow lamps light a figure of many small sources behind a mask: their
// shape stays legible, with less bloom and a core that washes out less.
Glow arrowGlow(Glow glow) {
  glow.coreStrength *= 0.5;
  glow.haloStrength *= 0.4;
  glow.haloWidth = std::max(0.7, glow.haloWidth * 0.6);
  glow.edgeSoftness = 0.6 + (glow.edgeSoftness - 0.6) * 0.5;
  return glow;
}

// Coverage in [0, 1] of the lit glyph at each pixel of a `side` x `side`
// cell centred on the lamp: a disc of `radius` or an arrow inside it.
cv::Mat glyphCoverage(const TrafficLight& light, int side, double radius, double arrowScale,
                      double softness) {
  const Shape shape = light.shape;
  cv::Mat coverage(side, side, CV_64FC1, cv::Scalar(0.0));
  const double c = (side - 1) / 2.0;
  if (shape == Shape::Round) {
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double d = std::hypot(x - c, y - c);
        coverage.at<double>(y, x) = std::clamp((radius - d) / softness + 0.5, 0.0, 1.0);
      }
    }
    return coverage;
  }
  const int cell = std::max(3, static_cast<int>(std::lround(2 * radius * arrowScale)));
  cv::Mat fine = arrowGlyph(shape, cell * kSupersampling, light.arrowStroke, light.arrowForm);
  cv::Mat coarse;
  cv::resize(fine, coarse, cv::Size(cell, cell), 0, 0, cv::INTER_AREA);
  const int offset = (side - cell) / 2;
  cv::Mat placed(side, side, CV_64FC1, cv::Scalar(0.0));
  coarse.convertTo(placed(cv::Rect(offset, offset, cell, cell)), CV_64F, 1.0 / 255.0);
  const double sigma = std::max(0.0, softness - 0.6) * 0.6;
  if (sigma > 0.05) cv::GaussianBlur(placed, placed, cv::Size(0, 0), sigma);
  return placed;
}

// `coverage` seen through a grid of LEDs `pitch` pixels apart, each lit
// over `dot` of the pitch: the dots shine, the diffuser between them
// glows less, and a lens blurs dots that small together.
cv::Mat ledDots(const cv::Mat& coverage, double pitch, double dot) {
  cv::Mat dots(coverage.size(), CV_64FC1);
  const double c = (coverage.cols - 1) / 2.0;
  for (int y = 0; y < dots.rows; ++y) {
    for (int x = 0; x < dots.cols; ++x) {
      const double u = (x - c) / pitch, v = (y - c) / pitch;
      const double d = std::hypot(u - std::round(u), v - std::round(v));
      dots.at<double>(y, x) = std::clamp((dot / 2.0 - d) * pitch + 0.5, 0.0, 1.0);
    }
  }
  cv::GaussianBlur(dots, dots, cv::Size(0, 0), pitch * 0.25);
  cv::Mat lit = coverage.mul(dots * 0.4 + 0.6);
  return lit;
}

// The glow's colour of a washed-out head: green raised towards cyan, as
// bright as its white (real lamps outshine the drawn ones), then mixed
// towards that white. Draws nothing, so other heads keep their bytes.
cv::Vec3d washedColour(const TrafficLight& light, cv::Vec3d colour) {
  if (light.lit == LitLamp::Green) {
    colour[0] = std::min(255.0, colour[0] + (colour[1] * 1.1 - colour[0]) * light.cyan);
  }
  const double brightest = std::max({colour[0], colour[1], colour[2], 1.0});
  colour *= light.washWhite[1] / brightest;
  return colour * (1.0 - light.wash) + toVec(light.washWhite) * light.wash;
}

void drawLitLamp(cv::Mat& image, const TrafficLight& light, cv::Point2d centre, Random& random) {
  const double radius = light.lampDiameter / 2.0;
  Glow drawn = drawGlow(random, light.lit, radius);
  if (light.wash > 0.0) drawn.colour = washedColour(light, drawn.colour);
  if (light.glare) {
    drawn.coreStrength = random.uniform(0.75, 1.0);
    drawn.coreRadius = radius * random.uniform(0.6, 0.95);
    drawn.haloStrength = random.uniform(0.5, 0.9);
    drawn.haloWidth = std::max(0.7, radius * random.uniform(0.3, 0.8));
  }
  const Glow glow = light.shape == Shape::Round || light.washedArrow ? drawn : arrowGlow(drawn);
  const double arrowScale = random.uniform(0.7, 0.95);
  const int reach = static_cast<int>(std::ceil(radius + 3.0 * glow.haloWidth + 2.0));
  const int side = 2 * reach + 1;
  cv::Mat coverage = glyphCoverage(light, side, radius, arrowScale, glow.edgeSoftness);
  if (light.ledPitch > 0.0) coverage = ledDots(coverage, light.ledPitch, light.ledDot);
  const cv::Vec3d white(245, 245, 245);
  const int cx = static_cast<int>(std::lround(centre.x));
  const int cy = static_cast<int>(std::lround(centre.y));
  // The halo follows the glyph: arrows light less of the face.
  const double haloRadius = light.shape == Shape::Round ? radius : radius * arrowScale * 0.7;
  for (int r = 0; r < side; ++r) {
    const int y = cy - reach + r;
    if (y < 0 || y >= image.rows) continue;
    for (int c = 0; c < side; ++c) {
      const int x = cx - reach + c;
      if (x < 0 || x >= image.cols) continue;
      const double d = std::hypot(c - reach, r - reach);
      cv::Vec3d pixel = cv::Vec3d(image.at<cv::Vec3b>(y, x));
      if (glow.haloStrength > 0.0) {
        const double beyond = std::max(0.0, d - haloRadius);
        const double a = glow.haloStrength * std::exp(-beyond / glow.haloWidth);
        pixel = pixel * (1.0 - a) + glow.colour * a;
      }
      const double cover = coverage.at<double>(r, c);
      if (cover > 0.0) {
        double core = 0.0;
        if (glow.coreRadius > 0.0) {
          core = glow.coreStrength * std::clamp(1.0 - d / glow.coreRadius, 0.0, 1.0);
        }
        const cv::Vec3d lit = glow.colour * (1.0 - core) + white * core;
        pixel = pixel * (1.0 - cover) + lit * cover;
      }
      image.at<cv::Vec3b>(y, x) = toPixel(pixel);
    }
  }
}

}  // namespace

cv::Mat arrowGlyph(Shape shape, int size, double stroke, const ArrowForm& form) {
  cv::Mat glyph = cv::Mat::zeros(size, size, CV_8UC1);
  if (stroke <= 0.0) {
    // A left arrow in a unit cell, x to the right and y down.
    const std::vector<std::vector<cv::Point>> outlines = {cellOutline(shape, size, form)};
    cv::fillPoly(glyph, outlines, cv::Scalar(255), cv::LINE_8, kShift);
    return glyph;
  }
  const int thickness = std::max(1, static_cast<int>(std::lround(stroke * size)));
  for (const auto& [from, to] : kLeftArrowStrokes) {
    cv::line(glyph, inCell(shape, from, size), inCell(shape, to, size), cv::Scalar(255), thickness,
             cv::LINE_AA, kShift);
  }
  return glyph;
}

namespace {

// The side of one lamp's square slot: the lamps' pitch along the housing,
// or its width across if smaller.
double slotSide(const TrafficLight& light) {
  const cv::Rect& h = light.housing;
  const double length = light.sideBySide ? h.width : h.height;
  const double across = light.sideBySide ? h.height : h.width;
  return std::min(lampPitch(light, length), across);
}

}  // namespace

TrafficLight planTrafficLight(Random& random, LitLamp lit, Shape shape, int height,
                              cv::Point topLeft, const HeadLooks& looks) {
  TrafficLight light;
  light.lit = lit;
  light.shape = shape;
  // Three lamps stacked: narrow heads whose lamps fill the width, and wider
  // ones with a body around smaller lamps.
  const double aspect = random.uniform(0.3, 0.65);
  const int width = std::max(4, static_cast<int>(std::lround(height * aspect)));
  light.housing = cv::Rect(topLeft.x, topLeft.y, width, height);
  const double fill = random.uniform(0.5, 0.92);
  light.lampDiameter = std::clamp(fill * slotSide(light), 2.0, 40.0);
  // Mostly near black; dark grey, olive and dull yellow bodies too.
  const int kind = random.weighted({0.55, 0.2, 0.1, 0.15});
  const cv::Scalar bases[4] = {cv::Scalar(24, 26, 28), cv::Scalar(62, 64, 66),
                               cv::Scalar(40, 58, 52), cv::Scalar(35, 150, 118)};
  const cv::Scalar spreads[4] = {cv::Scalar(14, 14, 14), cv::Scalar(14, 14, 14),
                                 cv::Scalar(14, 14, 14), cv::Scalar(25, 30, 30)};
  light.body = quietColour(random, bases[kind], spreads[kind]);
  light.backplate = random.chance(looks.backplates);
  if (looks.labelBackplates && light.backplate) {
    light.plateMargin = std::max(1, static_cast<int>(std::lround(std::min(width, height) *
                                                                 random.uniform(0.12, 0.35))));
    light.plateLift = random.uniform(0.0, 0.8);
  }
  // Many arrows are drawn as strokes, a chevron on a thin shaft; filled
  // ones come with heads long and short, wide and narrow.
  if (random.chance(0.4)) light.arrowStroke = random.uniform(0.12, 0.24);
  light.arrowForm.headLength = random.uniform(0.38, 0.62);
  light.arrowForm.headHalfWidth = random.uniform(0.32, 0.47);
  light.arrowForm.shaftHalfWidth = random.uniform(0.08, 0.19);
  light.visors = random.chance(0.6);
  // LED lamps: a grid of dots, which blur into one disc or arrow when small.
  if (light.lampDiameter >= 16.0 && random.chance(0.3)) {
    light.ledPitch = random.uniform(2.0, std::max(2.0, light.lampDiameter / 5.0));
    light.ledDot = random.uniform(0.45, 0.85);
  }
  light.washedArrow = random.chance(0.3);
  if (random.chance(0.3)) light.turn = random.uniform(-0.25, 0.25);
  if (looks.glare > 0.0 && random.chance(looks.glare)) {
    light.glare = true;
    light.housing.width =
        std::max(4, static_cast<int>(std::lround(height * random.uniform(0.33, 0.45))));
    light.turn = 0.0;
    light.lampDiameter = std::clamp(random.uniform(0.85, 1.0) * slotSide(light), 2.0, 40.0);
    light.wash = random.uniform(0.2, 0.7);
    const double level = random.uniform(215.0, 255.0);
    const double cold = random.uniform(-15.0, 20.0);
    light.washWhite = tintedWhite(level, cold);
    light.cyan = random.uniform(0.0, 1.0);
    light.body = quietColour(random, cv::Scalar(20, 21, 22), cv::Scalar(10, 10, 10));
    light.visors = random.chance(0.3);
    if (light.lampDiameter < 16.0) light.ledPitch = 0.0;
  }
  if (looks.endCaps > 0.0 && random.chance(looks.endCaps)) {
    // The lamps keep their share of the slot, which shrinks with the caps.
    const double before = slotSide(light);
    light.endCap = random.uniform(0.15, 0.6);
    light.lampDiameter = std::max(2.0, light.lampDiameter * slotSide(light) / before);
  }
  if (looks.labelSlack > 0.0) {
    light.labelPad = static_cast<int>(
        std::lround(random.uniform(0.0, looks.labelSlack) * light.housing.width));
  }
  light.lampDiameter = std::max(2.0, std::min(light.lampDiameter, 0.95 * frontOf(light).width));
  return light;
}

void washOut(TrafficLight& light, Random& random) {
  const TrafficLight planned = light;
  const int height = light.housing.height;
  light.housing.width = std::max(4, static_cast<int>(std::lround(height * random.uniform(0.33, 0.75))));
  light.turn = 0.0;
  light.lampDiameter = std::clamp(random.uniform(0.3, 0.8) * slotSide(light), 2.0, 40.0);
  if (light.lampDiameter < 16.0) light.ledPitch = 0.0;
  light.wash = random.uniform(0.1, 0.7);
  const double level = random.uniform(190.0, 255.0);
  const double cold = random.uniform(-20.0, 25.0);
  light.washWhite = tintedWhite(level, cold);
  light.cyan = random.uniform(0.0, 1.0);
  light.backplate = random.chance(0.55);
  if (light.backplate) {
    const int across = std::min(light.housing.width, height);
    light.plateMargin = std::max(1, static_cast<int>(std::lround(across * random.uniform(0.12, 0.35))));
    light.plateLift = random.uniform(0.0, 0.8);
  } else {
    light.plateMargin = 0;  // a plate the plan labelled is not drawn here
  }
  if (planned.glare) {
    light.housing.width = planned.housing.width;
    light.lampDiameter = planned.lampDiameter;
    light.ledPitch = planned.ledPitch;
    light.wash = planned.wash;
    light.washWhite = planned.washWhite;
  }
}

TrafficLight sideways(const TrafficLight& light) {
  TrafficLight turned = light;
  turned.housing = cv::Rect(light.housing.x, light.housing.y, light.housing.height,
                            light.housing.width);
  turned.turn = 0.0;
  turned.sideBySide = true;
  return turned;
}

TrafficLight besideOf(const TrafficLight& light, cv::Point offset) {
  TrafficLight other = light;
  other.housing += offset;
  return other;
}

cv::Rect labelBox(const TrafficLight& light) {
  const int m = light.plateMargin + light.labelPad;
  const cv::Rect& h = light.housing;
  return m > 0 ? cv::Rect(h.x - m, h.y - m, h.width + 2 * m, h.height + 2 * m) : h;
}

std::string colourWord(const TrafficLight& light) {
  switch (light.lit) {
    case LitLamp::Red:
      return factsOf(LampColour::Red).word;
    case LitLamp::Green:
      return factsOf(LampColour::Green).word;
    case LitLamp::Amber:
      return "yellow";
    case LitLamp::None:
      break;
  }
  return "off";
}

std::string shapeWordOf(const TrafficLight& light) {
  return light.lit == LitLamp::None ? "unknown" : kShapeWords[static_cast<int>(light.shape)];
}

cv::Rect drawnExtent(const TrafficLight& light) {
  const cv::Rect& h = light.housing;
  const int across = std::min(h.width, h.height);
  const int margin = static_cast<int>(std::ceil(across * 0.45)) + 2;
  return cv::Rect(h.x - margin, h.y - margin, h.width + 2 * margin, h.height + 2 * margin);
}

void drawTrafficLight(cv::Mat& image, const TrafficLight& light, Random& random) {
  const cv::Rect& h = light.housing;
  if (light.backplate) {
    const int across = std::min(h.width, h.height);
    const bool labelled = light.plateMargin > 0;
    const int margin = labelled ? light.plateMargin
                                : std::max(1, static_cast<int>(across * random.uniform(0.15, 0.4)));
    const cv::Rect plate(h.x - margin, h.y - margin, h.width + 2 * margin, h.height + 2 * margin);
    const cv::Scalar plateColour =
        labelled ? mix(light.body, cv::Scalar(165, 165, 165), light.plateLift)
                 : mix(light.body, cv::Scalar(0, 0, 0), random.uniform(0.0, 0.5));
    cv::rectangle(image, plate, plateColour, cv::FILLED);
    if (random.chance(0.25)) {
      const cv::Scalar border =
          quietColour(random, cv::Scalar(200, 205, 210), cv::Scalar(30, 30, 30));
      cv::rectangle(image, plate, border, std::max(1, margin / 4));
    }
  }
  // The side face of a head turned a little away lies inside the label box,
  // beside the front that holds the lamps.
  const cv::Rect front = frontOf(light);
  if (front.width < h.width) {
    cv::rectangle(image, h, mix(light.body, cv::Scalar(0, 0, 0), 0.45), cv::FILLED);
  }
  const cv::Scalar rim = quietColour(random, light.body + cv::Scalar(18, 18, 18), cv::Scalar(6, 6, 6));
  const int rimWidth = std::max(1, std::min(front.width, front.height) / 14);
  cv::rectangle(image, front, rim, cv::FILLED);
  cv::rectangle(image,
                cv::Rect(front.x + rimWidth, front.y + rimWidth, front.width - 2 * rimWidth,
                         front.height - 2 * rimWidth),
                light.body, cv::FILLED);

  const double radius = light.lampDiameter / 2.0;
  const int litSlot = slotOf(light.lit);
  const cv::Scalar tints[3] = {cv::Scalar(30, 30, 90), cv::Scalar(30, 70, 90),
                               cv::Scalar(80, 90, 40)};
  const cv::Scalar face = mix(light.body, cv::Scalar(0, 0, 0), 0.55);
  for (int k = 0; k < 3; ++k) {
    const cv::Point2d centre = slotCentre(light, k);
    const cv::Point c(static_cast<int>(std::lround(centre.x * 16)),
                      static_cast<int>(std::lround(centre.y * 16)));
    if (light.visors) {
      // A hood over the upper half of the slot, a little wider than the lamp.
      const int hood = static_cast<int>(std::lround((radius * 1.25) * 16));
      cv::ellipse(image, c, cv::Size(hood, hood), 0, 180, 360,
                  mix(light.body, cv::Scalar(0, 0, 0), 0.7),
                  std::max(1, static_cast<int>(radius / 3)), cv::LINE_AA, 4);
    }
    // An unlit lamp keeps a trace of its colour, never enough to pass a test.
    // Against a bright sky unlit lamps are often as black as the housing.
    double tint = random.chance(0.4) ? random.uniform(0.0, 0.08) : random.uniform(0.1, 0.45);
    if (light.glare) tint *= 0.2;
    cv::Scalar lamp = mix(light.body, tints[k], tint);
    while (!isQuiet(lamp)) {
      tint *= 0.7;
      lamp = mix(light.body, tints[k], tint);
    }
    if (k == litSlot) lamp = face;
    cv::circle(image, c, static_cast<int>(std::lround((radius + 0.6) * 16)),
               mix(light.body, cv::Scalar(0, 0, 0), 0.6), cv::FILLED, cv::LINE_AA, 4);
    cv::circle(image, c, static_cast<int>(std::lround(radius * 16)), lamp, cv::FILLED,
               cv::LINE_AA, 4);
  }
  if (litSlot >= 0) drawLitLamp(image, light, slotCentre(light, litSlot), random);
}

}  // namespace tl::synth
