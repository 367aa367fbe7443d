// How a camera images lamps only a few pixels across: the lamp is far
// smaller than what the optics and the sensor spread it over, so what the
// photograph shows is mostly blur, bloom, a clipped core and the colour
// errors of demosaicing and halved chroma, not the drawn disc or arrow.
#pragma once

#include <opencv2/core.hpp>

#include "random.h"
#include "traffic_light.h"

namespace tl::synth {

// Paints `light` as `drawTrafficLight` does, but drawn at 3 to 6 times its
// size and brought down through a lens: the lit lamp overexposed (its light
// raised 1.5 to 10 times, evenly on a log scale, so its brightest channel
// clips; its weak channels keep 0.25 to 1 of their light, from a pure red
// to one whose core turns orange or white), a bloom of 1 to 4 pixels, a
// blur of 0.3 to 1.8 pixels and now and then a motion streak of 1 to 4
// pixels, then averaged back to the photograph's pixels, with sensor noise
// of 0 to 4 grey levels. Meant for a frame that went through `applyCamera`
// already: the head takes the place of its exposure and blur there.
void drawThroughLens(cv::Mat& image, const TrafficLight& light, Random& random);

// What a camera's processing does to a whole frame, in place: demosaicing
// from a colour filter mosaic (colour fringes at sharp edges), sharpening
// (halos), and chroma stored at half the resolution as a video codec does
// (colour bleeding around small lamps).
void applySensorProcessing(cv::Mat& image, Random& random);

}  // namespace tl::synth
