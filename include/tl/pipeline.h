// Detection for one photograph.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tl/names.h"
#include "tl/types.h"

namespace tl {

// Loads the classifiers from `classifierPath` (anew on every call), finds the
// Candidates of `photograph` and appends the confirmed Detections to
// `detections`. An empty `photograph` stands for one that could not be
// loaded: "load image error!" is printed and false returned. Returns false
// too when the classifier file cannot be used; true otherwise.
bool detectTrafficLights(const cv::Mat& photograph, std::vector<Detection>& detections,
                         const std::string& classifierPath = kClassifierFileName);

}  // namespace tl
