/*
 * Draws random BGR colours and keeps only those whose red and green lamp scores fall where the
 * caller needs them. Lamp, distractor and amber colours go through drawUntil, which samples the
 * channels independently; scenery colours go through quietColour, which shifts them together. Both
 * stop after 64 tries and return a fixed colour. Rejected tries use up random numbers too, so
 * changing a limit or a range here also changes what is drawn later in the photograph.
 */
#include "palette.h"

#include <algorithm>

#include "tl/core/colour_segmentation.h"

namespace tl::synth {
namespace {

cv::Scalar drawChannels(Random& random, const cv::Scalar& base, const cv::Scalar& spread) {
  cv::Scalar colour;
  for (int c = 0; c < 3; ++c) {
    const int lo = std::clamp(static_cast<int>(base[c] - spread[c]), 0, 255);
    // Both ends can be drawn: litRed's red channel, 238 with spread 17, runs from 221 to 255.
    const int hi = std::clamp(static_cast<int>(base[c] + spread[c]), 0, 255);
    colour[c] = random.uniformInt(lo, hi);
  }
  return colour;
}

// Lighter or darker as a whole, with a slight tint: keeps the base's hue.
cv::Scalar drawShade(Random& random, const cv::Scalar& base, const cv::Scalar& spread) {
  const double widest = std::max({spread[0], spread[1], spread[2]});
  // One shift shared by the three channels moves the brightness; only the small tint below differs
  // between them.
  const double shift = random.uniform(-widest, widest);
  cv::Scalar colour;
  for (int c = 0; c < 3; ++c) {
    const double tint = random.uniform(-spread[c] / 4.0, spread[c] / 4.0);
    // For base blue 16 and spreads (12, 14, 12) the lowest sum is 16 - 14 - 3 = -1, which the
    // clamp turns into 0.
    colour[c] = std::clamp(std::round(base[c] + shift + tint), 0.0, 255.0);
  }
  return colour;
}

// The fallback is returned without being tested, so a caller must pass one that meets its own
// condition.
template <typename Accept>
cv::Scalar drawUntil(Random& random, const cv::Scalar& base, const cv::Scalar& spread,
                     const cv::Scalar& fallback, Accept accept) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    const cv::Scalar colour = drawChannels(random, base, spread);
    if (accept(colour)) return colour;
  }
  return fallback;
}

}  // namespace

double redScore(const cv::Scalar& bgr) {
  return lampScore(LampColour::Red, bgr[0], bgr[1], bgr[2]);
}

double greenScore(const cv::Scalar& bgr) {
  return lampScore(LampColour::Green, bgr[0], bgr[1], bgr[2]);
}

bool isQuiet(const cv::Scalar& bgr) {
  return redScore(bgr) <= kQuietLimit && greenScore(bgr) <= kQuietLimit;
}

cv::Scalar quietColour(Random& random, const cv::Scalar& base, const cv::Scalar& spread) {
  // Equal channels at the base's mean brightness: (80, 85, 90) gives 85. It is returned untested.
  const double grey = std::round((base[0] + base[1] + base[2]) / 3.0);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const cv::Scalar colour = drawShade(random, base, spread);
    if (isQuiet(colour)) return colour;
  }
  return cv::Scalar(grey, grey, grey);
}

cv::Scalar litRed(Random& random) {
  return drawUntil(
      random, cv::Scalar(45, 45, 238), cv::Scalar(40, 40, 17), cv::Scalar(30, 30, 240),
      [](const cv::Scalar& c) { return redScore(c) >= kLitMinimum && greenScore(c) < 0.0; });
}

cv::Scalar litGreen(Random& random) {
  // Real green lamps lean towards blue-green.
  return drawUntil(
      random, cv::Scalar(160, 225, 60), cv::Scalar(60, 30, 55), cv::Scalar(170, 240, 40),
      [](const cv::Scalar& c) { return greenScore(c) >= kLitMinimum && redScore(c) < 0.0; });
}

cv::Scalar distractorRed(Random& random) {
  // There is no upper bound on the score, so a distractor can be as strongly red as a lit lamp.
  return drawUntil(random, cv::Scalar(50, 45, 200), cv::Scalar(45, 40, 55), cv::Scalar(40, 30, 210),
                   [](const cv::Scalar& c) { return redScore(c) >= 120.0 && greenScore(c) < 0.0; });
}

cv::Scalar distractorGreen(Random& random) {
  return drawUntil(random, cv::Scalar(110, 170, 60), cv::Scalar(80, 60, 55),
                   cv::Scalar(90, 180, 40),
                   [](const cv::Scalar& c) { return greenScore(c) >= 120.0 && redScore(c) < 0.0; });
}

cv::Scalar amberPaint(Random& random) {
  return drawUntil(random, cv::Scalar(50, 180, 220), cv::Scalar(40, 30, 30),
                   cv::Scalar(40, 185, 215),
                   [](const cv::Scalar& c) { return redScore(c) >= 100.0 && greenScore(c) < 0.0; });
}

cv::Scalar mix(const cv::Scalar& a, const cv::Scalar& b, double t) { return a * (1.0 - t) + b * t; }

}  // namespace tl::synth
