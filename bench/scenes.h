// Drawn scenes and classifier sets shared by the benchmarks and the output
// digest.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/types.h"

namespace tl::bench {

// Rows and columns of housings, each with one lit lamp: red at the top or
// green at the bottom, in a few sizes.
cv::Mat crowdedStreet(int width, int height);

// Five classifiers with zero weights: the housing bias alone decides.
ClassifierSet constantClassifiers(float housingBias);

// Four photographs of blurred noise with 40 red and green blobs each, round
// and square, some with holes, some across the border: Candidates of every
// kind, on a background with gradients everywhere.
std::vector<cv::Mat> blobScenes();

// Five classifiers with random weights around zero, so that housing and
// shape scores fall on both sides.
ClassifierSet randomClassifiers(uint64_t seed);

}  // namespace tl::bench
