#include "tl/app/annotation.h"

#include <opencv2/imgproc.hpp>

#include "tl/app/text_format.h"

namespace tl {
namespace {

// How one LightType is reported and drawn.
struct LightTypeLook {
  const char* description;  // colour and shape as the report line names them
  const char* label;        // shape as drawn beside the box
  cv::Scalar colour;        // blue, green, red
};

const cv::Scalar kRed(0, 0, 255, 0);
const cv::Scalar kGreen(0, 255, 0, 0);

// Indexed by LightType - 1.
const LightTypeLook kLooks[] = {
    {"red round", "round", kRed},           {"red left arrow", "left", kRed},
    {"red right arrow", "right", kRed},     {"red up arrow", "up", kRed},
    {"green round", "round", kGreen},       {"green left arrow", "left", kGreen},
    {"green right arrow", "right", kGreen}, {"green up arrow", "up", kGreen},
};

constexpr int kBoxThickness = 3;
constexpr int kLabelFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC;
constexpr double kLabelScale = 1.0;
constexpr int kLabelThickness = 2;

}  // namespace

void annotateDetections(const std::vector<Detection>& detections, cv::Mat& copy,
                        std::string& reportText) {
  constexpr int lookCount = static_cast<int>(sizeof(kLooks) / sizeof(kLooks[0]));
  for (const Detection& detection : detections) {
    if (detection.lightType < 1 || detection.lightType > lookCount) {
      // No line end: whatever is appended next continues this line.
      reportText += "\t wrong traffic light type!";
      continue;
    }
    const LightTypeLook& look = kLooks[detection.lightType - 1];
    const cv::Point corner(detection.x, detection.y);
    const cv::Point oppositeCorner(detection.x + detection.width, detection.y + detection.height);
    // Bottom-left of the text: one pixel right of and below the box.
    const cv::Point labelOrigin(oppositeCorner.x + 1, oppositeCorner.y + 1);

    appendFormatted(reportText, "\t %s; position x: %d, position y: %d; \n", look.description,
                    detection.x, detection.y);
    cv::rectangle(copy, corner, oppositeCorner, look.colour, kBoxThickness, cv::LINE_8, 0);
    cv::putText(copy, look.label, labelOrigin, kLabelFont, kLabelScale, look.colour,
                kLabelThickness, cv::LINE_8);
  }
}

}  // namespace tl
