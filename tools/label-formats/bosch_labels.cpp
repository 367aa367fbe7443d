// Bosch Small Traffic Lights Dataset: a YAML list of photographs,
//
//   - boxes:
//     - {label: Green, occluded: false, x_max: 752.25, x_min: 749.0,
//        y_max: 355.75, y_min: 345.125}
//     path: ./rgb/train/2015-05-29-15-29-39_arastradero_traffic_light_loop_bag/10648.png
//
// Coordinates are fractional. As the dataset's own reader does, corners
// given the wrong way round are swapped and clamped to the frame (0 to
// width - 1, 0 to height - 1); then each corner is rounded to the nearest
// pixel.
#include <algorithm>
#include <yaml-cpp/yaml.h>

#include "conversion_steps.h"

namespace tl {
namespace {

const cv::Size kBoschFrameSize(1280, 720);

// Fewer bytes than any row takes: a photograph ("- path: a") or a box
// ("- {label: Red, x_max: 2, ...}") written out takes ten and more, one
// repeated by an alias in a flow list ("*a, ") three. Only aliases of
// aliases give more rows than that.
constexpr std::size_t kLeastBytesPerRow = 2;

std::string where(const YAML::Node& node) {
  return "line " + std::to_string(node.Mark().line + 1);
}

}  // namespace

bool convertBosch(const std::string& text, const ConversionOptions& options,
                  Conversion& conversion, std::string& error) {
  const cv::Size frameSize = options.frameSize.empty() ? kBoschFrameSize : options.frameSize;
  // An alias repeats what its anchor names without repeating its text, so
  // aliases of aliases make rows grow with the square of the file (and
  // beyond): 300 KB would give millions of rows.
  const std::size_t rowBound = text.size() / kLeastBytesPerRow + 1;
  std::size_t rowsSeen = 0;
  const auto withinRowBound = [rowBound](std::size_t rows) { return rows <= rowBound; };
  const std::string tooManyRows =
      "more photographs and boxes than " + std::to_string(text.size()) +
      " bytes can hold written out (YAML aliases repeating them?)";
  try {
    const YAML::Node photographs = YAML::Load(text);
    if (!photographs.IsSequence()) {
      error = "expected a list of photographs, each with its path and boxes";
      return false;
    }
    for (const YAML::Node& photograph : photographs) {
      if (!photograph.IsMap() || !photograph["path"]) {
        error = where(photograph) + ": a photograph without a path";
        return false;
      }
      const std::string file = photographPath(photograph["path"].as<std::string>(), options);
      if (file.empty()) {
        conversion.skipped.push_back(where(photograph) + ": no file name");
        continue;
      }
      const YAML::Node boxes = photograph["boxes"];
      if (boxes && !boxes.IsNull() && !boxes.IsSequence()) {
        error = where(boxes) + ": \"boxes\" is not a list of boxes";
        return false;
      }
      if (!withinRowBound(++rowsSeen)) {
        error = where(photograph) + ": " + tooManyRows;
        return false;
      }
      std::size_t lights = 0;
      if (boxes && !boxes.IsNull()) {
        for (const YAML::Node& box : boxes) {
          if (!withinRowBound(++rowsSeen)) {
            error = where(box) + ": " + tooManyRows;
            return false;
          }
          const std::string label = box["label"].as<std::string>();
          const std::optional<LightClass> lightClass = lightClassNamed(label);
          if (!lightClass) {
            ++conversion.unmappedClasses[label];
            continue;
          }
          double xMin = box["x_min"].as<double>(), xMax = box["x_max"].as<double>();
          double yMin = box["y_min"].as<double>(), yMax = box["y_max"].as<double>();
          if (xMin > xMax) std::swap(xMin, xMax);
          if (yMin > yMax) std::swap(yMin, yMax);
          const auto clampTo = [](double v, int size) {
            return std::max(std::min(v, static_cast<double>(size - 1)), 0.0);
          };
          const std::optional<cv::Rect> rect =
              boxBetweenCorners(clampTo(xMin, frameSize.width), clampTo(yMin, frameSize.height),
                                clampTo(xMax, frameSize.width), clampTo(yMax, frameSize.height));
          if (!rect) {
            conversion.skipped.push_back(where(box) + ": box smaller than a pixel");
            continue;
          }
          const bool occluded = box["occluded"] && box["occluded"].as<bool>();
          addLight(conversion, file, *rect, *lightClass, occluded, options);
          ++lights;
        }
      }
      if (lights == 0) addPhotograph(conversion, file);
    }
  } catch (const YAML::Exception& e) {
    error = e.mark.is_null() ? e.msg : "line " + std::to_string(e.mark.line + 1) + ": " + e.msg;
    return false;
  }
  return true;
}

}  // namespace tl
