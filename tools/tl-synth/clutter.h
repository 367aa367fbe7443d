// Clutter of the background scenes: what real streets hold that passes the
// lamp colour tests without being a traffic light.
#pragma once

#include <opencv2/core.hpp>

#include "random.h"
#include "scenery.h"

namespace tl::synth {

// Windowed facades (lit, dark and mirroring the sky), sunlit specks in dark
// crowns, street lamps, car tail and brake lights near and far, tall
// tail-light clusters of cars close by, striped barrier boards, lit signs, a
// reflection on the road and glare with coloured ghosts.
void drawBackgroundClutter(cv::Mat& image, Random& random, const StreetLayout& layout);

// A dashcam's look on top of the camera's: strong colour noise and haze
// from the windscreen.
void applyDashcam(cv::Mat& image, Random& random);

}  // namespace tl::synth
