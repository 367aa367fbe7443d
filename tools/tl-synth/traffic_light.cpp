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

// Outlines in a unit cell, x to the right and y down.
const std::vector<cv::Point2d> kLeftArrow = {{0.0, 0.5},  {0.55, 0.08}, {0.55, 0.34}, {1.0, 0.34},
                                             {1.0, 0.66}, {0.55, 0.66}, {0.55, 0.92}};

std::vector<cv::Point> cellOutline(LampShape shape, int size) {
  std::vector<cv::Point> outline;
  const double extent = (size - 1) * kOne;
  for (const cv::Point2d& p : kLeftArrow) {
    double x = p.x;
    double y = p.y;
    if (shape == LampShape::Right) x = 1.0 - x;
    if (shape == LampShape::Up) std::swap(x, y);
    outline.emplace_back(static_cast<int>(std::lround(x * extent)),
                         static_cast<int>(std::lround(y * extent)));
  }
  return outline;
}

}  // namespace

const char* shapeWord(LampShape shape) {
  switch (shape) {
    case LampShape::Round:
      return "round";
    case LampShape::Left:
      return "left";
    case LampShape::Up:
      return "up";
    case LampShape::Right:
      return "right";
  }
  return "unknown";
}

cv::Rect housingAroundLamp(const cv::Rect& lampBox, bool red) {
  const float side = static_cast<float>(std::max(lampBox.width, lampBox.height));
  const double b = side;
  const double top = red ? lampBox.y - 0.5 * b : lampBox.y - 2.8 * b;
  return cv::Rect(static_cast<int>(std::nearbyint(lampBox.x - 0.5 * b)),
                  static_cast<int>(std::nearbyint(top)), static_cast<int>(std::nearbyint(2 * b)),
                  static_cast<int>(std::nearbyint(4.3 * b)));
}

cv::Mat lampGlyph(LampShape shape, int size) {
  cv::Mat glyph = cv::Mat::zeros(size, size, CV_8UC1);
  if (shape == LampShape::Round) {
    const double centre = (size - 1) / 2.0 * kOne;
    cv::circle(glyph, cv::Point(static_cast<int>(centre), static_cast<int>(centre)),
               static_cast<int>(centre), cv::Scalar(255), cv::FILLED, cv::LINE_8, kShift);
  } else {
    const std::vector<std::vector<cv::Point>> outlines = {cellOutline(shape, size)};
    cv::fillPoly(glyph, outlines, cv::Scalar(255), cv::LINE_8, kShift);
  }
  return glyph;
}

TrafficLight makeTrafficLight(bool red, LampShape shape, int cellSize, cv::Point lampTopLeft) {
  TrafficLight light;
  light.red = red;
  light.shape = shape;
  light.glyph = lampGlyph(shape, cellSize);
  const cv::Rect lit = cv::boundingRect(light.glyph);
  light.lampBox = cv::Rect(lampTopLeft.x, lampTopLeft.y, lit.width, lit.height);
  light.housing = housingAroundLamp(light.lampBox, red);
  return light;
}

void drawTrafficLight(cv::Mat& image, const TrafficLight& light, Random& random) {
  const cv::Rect& h = light.housing;
  const double b = h.width / 2.0;
  // Slightly warm: JPEG ringing around a red lamp lowers red nearby, and a
  // cold dark grey would then pass the green test.
  const cv::Scalar body = quietColour(random, cv::Scalar(28, 30, 34), cv::Scalar(18, 18, 18));
  const cv::Scalar rim = quietColour(random, body + cv::Scalar(25, 25, 25), cv::Scalar(8, 8, 8));
  // A lighter rim inside the box, so nothing is drawn outside the label.
  const int rimWidth = std::max(1, static_cast<int>(b / 8));
  cv::rectangle(image, h, rim, cv::FILLED);
  cv::rectangle(
      image,
      cv::Rect(h.x + rimWidth, h.y + rimWidth, h.width - 2 * rimWidth, h.height - 2 * rimWidth),
      body, cv::FILLED);

  // Lamp discs centred on the lit glyph, 1.15 lamp sizes apart.
  const cv::Rect lit = cv::boundingRect(light.glyph);
  const cv::Point2d glyphCentre(light.lampBox.x + (light.lampBox.width - 1) / 2.0,
                                light.lampBox.y + (light.lampBox.height - 1) / 2.0);
  const int litIndex = light.red ? 0 : 2;
  const cv::Scalar tints[3] = {cv::Scalar(30, 30, 90), cv::Scalar(30, 70, 90),
                               cv::Scalar(80, 90, 40)};
  const double radius = std::max(1.0, b / 2.0 - 0.5);
  for (int k = 0; k < 3; ++k) {
    const cv::Point2d centre(glyphCentre.x, glyphCentre.y + (k - litIndex) * 1.15 * b);
    const cv::Point c(static_cast<int>(std::lround(centre.x * 16)),
                      static_cast<int>(std::lround(centre.y * 16)));
    const bool isLit = k == litIndex;
    // An unlit lamp keeps a trace of its colour, never enough to pass a test.
    double tint = random.uniform(0.1, 0.45);
    cv::Scalar lamp = mix(body, tints[k], tint);
    while (!isQuiet(lamp)) {
      tint *= 0.7;
      lamp = mix(body, tints[k], tint);
    }
    if (isLit) lamp = mix(body, cv::Scalar(0, 0, 0), 0.5);  // the dark face behind an arrow
    cv::circle(image, c, static_cast<int>(std::lround((radius + 0.8) * 16)),
               mix(body, cv::Scalar(0, 0, 0), 0.6), cv::FILLED, cv::LINE_AA, 4);
    cv::circle(image, c, static_cast<int>(std::lround(radius * 16)), lamp, cv::FILLED, cv::LINE_AA,
               4);
  }

  // The lit glyph, brighter towards its middle.
  const cv::Scalar colour = light.red ? litRed(random) : litGreen(random);
  const cv::Scalar highlight = light.red ? cv::Scalar(120, 120, 255) : cv::Scalar(215, 255, 170);
  const double strength = random.uniform(0.0, 0.4);
  const cv::Point offset(light.lampBox.x - lit.x, light.lampBox.y - lit.y);
  const double halfSize = std::max(1.0, light.glyph.cols / 2.0);
  for (int r = 0; r < light.glyph.rows; ++r) {
    const int y = r + offset.y;
    if (y < 0 || y >= image.rows) continue;
    for (int c = 0; c < light.glyph.cols; ++c) {
      const int x = c + offset.x;
      if (light.glyph.at<uint8_t>(r, c) == 0 || x < 0 || x >= image.cols) continue;
      const double dx = (c - (light.glyph.cols - 1) / 2.0) / halfSize;
      const double dy = (r - (light.glyph.rows - 1) / 2.0) / halfSize;
      const double nearness = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
      const cv::Scalar pixel = mix(colour, highlight, strength * nearness);
      image.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uint8_t>(pixel[0]), cv::saturate_cast<uint8_t>(pixel[1]),
                    cv::saturate_cast<uint8_t>(pixel[2]));
    }
  }
}

}  // namespace tl::synth
