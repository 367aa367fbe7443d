// Drawing of Detections and their report lines.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tl/core/types.h"

namespace tl {

// For each Detection in order: appends its report line to `reportText` and
// draws its box and shape label on `copy` in the lamp's colour. A LightType
// outside 1 to 8 appends "\t wrong traffic light type!" and draws nothing.
void annotateDetections(const std::vector<Detection>& detections, cv::Mat& copy,
                        std::string& reportText);

// The pixels that annotateDetections draws for the shape label of
// `detection` (the label starts just right of and below its box), so that
// a picture can be chosen whose labels all lie inside it. Empty for a
// LightType outside 1 to 8.
cv::Rect shapeLabelArea(const Detection& detection);

}  // namespace tl
