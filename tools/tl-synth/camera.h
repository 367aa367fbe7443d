// What the camera does to a drawn scene: exposure, focus, sensor noise and
// JPEG compression.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "random.h"

namespace tl::synth {

// Changes the brightness, blurs and adds noise, in place. A share
// `crushedShadows` of frames is exposed for a bright sky: values below a
// black point of 15 to 45 go to black and the rest is stretched over the
// range and darkened by a gamma of 1 to 1.5.
void applyCamera(cv::Mat& image, Random& random, double crushedShadows = 0.0);

// Flat, dull light as on an overcast day through a dashcam: every colour
// faded towards its own grey (by 0 to 0.35) and a light grey haze (0 to 0.2)
// over the frame, in place.
void applyFlatLight(cv::Mat& image, Random& random);

// The JPEG bytes of `image` at a quality drawn from `random` between
// `lowestQuality` and 95; empty when encoding fails.
std::vector<uint8_t> encodeJpeg(const cv::Mat& image, Random& random, int lowestQuality = 55);

}  // namespace tl::synth
