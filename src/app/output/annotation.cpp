#include "tl/app/output/annotation.h"

#include <opencv2/imgproc.hpp>

#include "tl/app/output/text_format.h"

namespace tl {
namespace {

constexpr int kBoxThickness = 3;
constexpr int kLabelFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC;
constexpr double kLabelScale = 1.0;
constexpr int kLabelThickness = 2;

// Bottom-left of the text: one pixel right of and below the box.
cv::Point labelOrigin(const Detection& detection) {
  return cv::Point(detection.x + detection.width + 1, detection.y + detection.height + 1);
}

}  // namespace

void annotateDetections(const std::vector<Detection>& detections, cv::Mat& copy,
                        std::string& reportText) {
  for (const Detection& detection : detections) {
    if (detection.lightType < LightType::First || detection.lightType > LightType::Last) {
      // Kept for Detections from elsewhere: the cascade makes no other
      // LightType. No line end: whatever is appended next continues this line.
      reportText += "\t wrong traffic light type!";
      continue;
    }
    const LampColourFacts& lamp = factsOf(lampColourOf(detection.lightType));
    const auto shape = static_cast<int>(shapeOf(detection.lightType));
    const cv::Scalar colour(lamp.drawn.blue, lamp.drawn.green, lamp.drawn.red, 0);
    const cv::Point corner(detection.x, detection.y);
    const cv::Point oppositeCorner(detection.x + detection.width, detection.y + detection.height);

    // "red left arrow" and so on.
    appendFormatted(reportText, "\t %s %s; position x: %d, position y: %d; \n", lamp.word,
                    kShapeReportWords[shape], detection.x, detection.y);
    cv::rectangle(copy, corner, oppositeCorner, colour, kBoxThickness, cv::LINE_8, 0);
    cv::putText(copy, kShapeWords[shape], labelOrigin(detection), kLabelFont, kLabelScale, colour,
                kLabelThickness, cv::LINE_8);
  }
}

cv::Rect shapeLabelArea(const Detection& detection) {
  if (detection.lightType < LightType::First || detection.lightType > LightType::Last) return {};
  const auto shape = static_cast<int>(shapeOf(detection.lightType));
  int baseline = 0;
  const cv::Size text =
      cv::getTextSize(kShapeWords[shape], kLabelFont, kLabelScale, kLabelThickness, &baseline);
  // The measure is of the font's whole height; the stroke reaches a little
  // above it.
  const int stroke = kLabelThickness;
  const cv::Point origin = labelOrigin(detection);
  return cv::Rect(origin.x, origin.y - text.height - stroke, text.width,
                  text.height + baseline + 2 * stroke - 1);
}

}  // namespace tl
