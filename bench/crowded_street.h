// Drawn scenes and constant classifier sets shared by the benchmark and the
// output digest.
#pragma once

#include <opencv2/core.hpp>

#include "tl/types.h"

namespace tl::bench {

// Rows and columns of housings, each with one lit lamp: red at the top or
// green at the bottom, in a few sizes.
cv::Mat crowdedStreet(int width, int height);

// Five classifiers with zero weights: the housing bias alone decides.
ClassifierSet constantClassifiers(float housingBias);

}  // namespace tl::bench
