// Colours for the scenes, chosen against the detector's lamp colour tests:
// large areas stay well clear of both tests, lit lamps and coloured
// distractors pass theirs with a wide margin, so blur, noise, brightness
// changes and JPEG do not move them across.
#pragma once

#include <opencv2/core.hpp>

#include "random.h"

namespace tl::synth {

// The detector's lamp tests on a BGR colour.
double redScore(const cv::Scalar& bgr);
double greenScore(const cv::Scalar& bgr);

// Both scores at most this: the colour of everything that is not meant to
// look like a lamp. The tests are linear, so a mixture of quiet colours is
// quiet too.
constexpr double kQuietLimit = 25.0;
bool isQuiet(const cv::Scalar& bgr);

// A quiet shade of `base`: lighter or darker by up to the widest `spread`,
// each channel (blue, green, red) tinted by up to a quarter of its own;
// drawn again until quiet, grey when that fails.
cv::Scalar quietColour(Random& random, const cv::Scalar& base, const cv::Scalar& spread);

// A lit lamp colour: its own score at least kLitMinimum, the other test far
// below the threshold.
constexpr double kLitMinimum = 180.0;
cv::Scalar litRed(Random& random);
cv::Scalar litGreen(Random& random);

// Colours of red and green things that are not lights.
cv::Scalar distractorRed(Random& random);
cv::Scalar distractorGreen(Random& random);
// Yellow and amber paint and glass: they pass the red test.
cv::Scalar amberPaint(Random& random);

// `a` moved towards `b` by `t` in [0, 1].
cv::Scalar mix(const cv::Scalar& a, const cv::Scalar& b, double t);

}  // namespace tl::synth
