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

}  // namespace tl
