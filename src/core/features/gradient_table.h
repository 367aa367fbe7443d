// The orientation descriptor's table of gradient magnitudes and bins, as
// the tests read it. Internal to the core.
#pragma once

namespace tl {

// gradientMagnitude and orientationBin (orientation_histogram.h) as read
// from the table the descriptor uses, which they fill once for every pair
// in -255..255.
float tabulatedGradientMagnitude(int dx, int dy);
int tabulatedOrientationBin(int dx, int dy);

}  // namespace tl
