// Precision/recall curves as text, as JSON and as a picture.
#pragma once

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <string>

#include "precision_recall.h"

namespace tl {

// Average precision per colour and overall, precision and recall at the
// operating point, and the curve at a few thresholds.
std::string formatCurveText(const PrecisionRecallCurves& curves);

// {"iou": 0.5, "operating_threshold": 0, "average_precision": {...},
//  "points": [{"threshold": t, "red": tally, "green": tally, "overall": tally}, ...]}
nlohmann::ordered_json curvesJson(const PrecisionRecallCurves& curves);

// A plot of the curves (recall across, precision up), one per colour and
// one overall, with the operating point of each marked.
cv::Mat drawCurves(const PrecisionRecallCurves& curves);

}  // namespace tl
