/*
 * Paints the two large areas of a synthetic street, sky and road, and supplies the layout and the
 * zone test that the other painters use too. The layout comes first: the sky is filled down to
 * roadTop and the road from there to the last row. Each fill overwrites what is there, so both
 * must be painted before whatever stands in front of them.
 */
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "palette.h"
#include "scenery.h"

namespace tl::synth {
namespace {

// Row `bottom` itself is not painted. The clamping comes before t is worked out, so a band cut off
// by the frame still runs through its full gradient. With top 100 and bottom 201, row 150 gets t =
// 50 / 100 = 0.5; a single row takes t = 0 instead of dividing by zero.
void fillRowsBetween(cv::Mat& image, int top, int bottom, const cv::Scalar& upper,
                     const cv::Scalar& lower) {
  top = std::max(top, 0);
  bottom = std::min(bottom, image.rows);
  for (int y = top; y < bottom; ++y) {
    const double t = bottom - top > 1 ? static_cast<double>(y - top) / (bottom - top - 1) : 0.0;
    image.row(y).setTo(mix(upper, lower, t));
  }
}

}  // namespace

// Boxes that merely touch a zone share no area and count as clear. Without zones every box is
// clear, which is how background scenes leave the painters unrestricted.
bool KeepOut::clear(const cv::Rect& box) const {
  for (const cv::Rect& zone : zones_) {
    if ((zone & box).area() > 0) return false;
  }
  return true;
}

StreetLayout chooseLayout(Random& random, const cv::Size& size) {
  StreetLayout layout;
  // In a 720-row frame the horizon falls between rows 216 and 468, and the road starts at most 144
  // rows below it, never above.
  layout.horizon = static_cast<int>(size.height * random.uniform(0.3, 0.65));
  layout.roadTop = std::min(
      size.height - 1, layout.horizon + static_cast<int>(size.height * random.uniform(0.0, 0.2)));
  return layout;
}

void drawSky(cv::Mat& image, Random& random, const StreetLayout& layout,
             const SkyWeights& weights) {
  // Overcast, blue from pale to deep (a deep blue passes the green lamp
  // test, as real skies do), hazy warm or dusk.
  const int kind = random.weighted({weights.overcast, weights.blue, weights.hazy, weights.dusk});
  const bool blue = kind == 1;
  const bool dusk = kind == 3;
  cv::Scalar top, bottom;
  if (blue) {
    // From a pale blue to the deep blue of a clear southern sky.
    const double depth = std::sqrt(random.uniform(0.0, 1.0));  // deep skies the more common
    // The square root turns a draw of 0.25 into a depth of 0.5, so three skies in four are deeper
    // than halfway.
    top = mix(cv::Scalar(225, 200, 185), cv::Scalar(230, 112, 70), depth);
    const double redShift = random.uniform(-12, 12);
    const double greenShift = random.uniform(-12, 12);
    const double blueShift = random.uniform(-12, 12);
    top += cv::Scalar(blueShift, greenShift, redShift);
    bottom = mix(top, cv::Scalar(235, 220, 210), random.uniform(0.2, 0.7));
  } else {
    // Indexed by kind, so the order must follow that of the weights above; entry 1 goes unread, as
    // blue skies take the other branch.
    const cv::Scalar bases[4] = {cv::Scalar(190, 188, 185), cv::Scalar(200, 190, 188),
                                 cv::Scalar(175, 185, 192), cv::Scalar(70, 60, 62)};
    top = quietColour(random, bases[kind], cv::Scalar(30, 30, 30));
    const cv::Scalar horizonGlow = dusk ? cv::Scalar(120, 125, 130) : cv::Scalar(235, 235, 235);
    bottom = quietColour(random, mix(bases[kind], horizonGlow, 0.5), cv::Scalar(15, 15, 15));
  }
  fillRowsBetween(image, 0, layout.roadTop + 1, top, bottom);

  const int clouds = dusk ? 0 : random.uniformInt(0, blue ? 3 : 6);
  for (int i = 0; i < clouds; ++i) {
    const int y = random.uniformInt(0, std::max(0, layout.horizon - 1));
    const int x = random.uniformInt(0, image.cols - 1);
    const cv::Point centre(x, y);
    const int halfHeight = random.uniformInt(image.rows / 60 + 2, image.rows / 20 + 3);
    const int halfWidth = random.uniformInt(image.cols / 40 + 2, image.cols / 8 + 3);
    const cv::Size axes(halfWidth, halfHeight);
    const cv::Scalar colour =
        quietColour(random, cv::Scalar(225, 225, 225), cv::Scalar(25, 25, 25));
    cv::ellipse(image, centre, axes, 0, 0, 360, colour, cv::FILLED, cv::LINE_AA);
  }
}

void drawRoad(cv::Mat& image, Random& random, const StreetLayout& layout, const KeepOut& keepOut) {
  const cv::Scalar far = quietColour(random, cv::Scalar(110, 110, 110), cv::Scalar(25, 25, 25));
  const cv::Scalar near = quietColour(random, far * 0.7, cv::Scalar(10, 10, 10));
  fillRowsBetween(image, layout.roadTop, image.rows, far, near);

  // Pavement edge, then lane markings that widen towards the camera.
  const cv::Scalar kerb = quietColour(random, cv::Scalar(160, 160, 160), cv::Scalar(30, 30, 30));
  const int kerbHeight = std::max(2, image.rows / 120);
  cv::rectangle(image, cv::Rect(0, layout.roadTop, image.cols, kerbHeight), kerb, cv::FILLED);
  const int roadHeight = image.rows - layout.roadTop;
  if (roadHeight < 8) return;
  const bool yellowPaint = random.chance(0.3);
  const int centreX = random.uniformInt(image.cols / 3, 2 * image.cols / 3);
  // Each gap is as long as the dash before it. With a road of 300 rows the first dash starts 50
  // rows down and is 16 long, the next starts at 82. The minimum length of 3 keeps y moving, so
  // the loop ends.
  for (int y = layout.roadTop + roadHeight / 6; y < image.rows;) {
    const double depth = static_cast<double>(y - layout.roadTop) / roadHeight;
    const int dashLength = std::max(3, static_cast<int>(roadHeight * 0.12 * (0.3 + depth)));
    const int dashWidth = std::max(1, static_cast<int>(image.cols * 0.012 * (0.3 + depth)));
    const cv::Rect dash(centreX - dashWidth / 2, y, dashWidth, dashLength);
    cv::Scalar paint = quietColour(random, cv::Scalar(225, 225, 225), cv::Scalar(20, 20, 20));
    // A dash that overlaps a zone stays white, even when its neighbours are yellow.
    if (yellowPaint && keepOut.clear(dash)) {
      paint = amberPaint(random);
    }
    cv::rectangle(image, dash, paint, cv::FILLED);
    y += dashLength * 2;
  }
}

}  // namespace tl::synth
