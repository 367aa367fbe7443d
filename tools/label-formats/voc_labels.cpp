// Pascal VOC labels: one XML file per photograph,
//
//   <annotation>
//     <filename>0001.jpg</filename>
//     <object><name>Red</name><difficult>0</difficult>
//       <bndbox><xmin>413</xmin><ymin>97</ymin><xmax>430</xmax><ymax>135</ymax></bndbox>
//     </object>
//   </annotation>
//
// The VOC development kit counts pixels from 1 and includes both corners:
// xmin = 1 is the first column, so the box starts at xmin - 1 and ends
// after xmax.
#include <cstdlib>
#include <tinyxml2.h>

#include "conversion_steps.h"

namespace tl {
namespace {

const char* childText(const tinyxml2::XMLElement* parent, const char* name) {
  const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
  return child != nullptr && child->GetText() != nullptr ? child->GetText() : nullptr;
}

bool childNumber(const tinyxml2::XMLElement* parent, const char* name, double& value) {
  const char* text = childText(parent, name);
  if (text == nullptr) return false;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text;
}

bool childFlag(const tinyxml2::XMLElement* parent, const char* name) {
  const char* text = childText(parent, name);
  return text != nullptr && (std::string(text) == "1" || std::string(text) == "true" ||
                             std::string(text) == "True");
}

}  // namespace

bool convertPascalVoc(const std::string& text, const ConversionOptions& options,
                      Conversion& conversion, std::string& error) {
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    error = "line " + std::to_string(document.ErrorLineNum()) + ": " + document.ErrorStr();
    return false;
  }
  const tinyxml2::XMLElement* annotation = document.FirstChildElement("annotation");
  const char* filename = annotation != nullptr ? childText(annotation, "filename") : nullptr;
  if (filename == nullptr) {
    error = "expected <annotation> with a <filename>";
    return false;
  }
  const std::string file = photographPath(filename, options);
  if (file.empty()) {
    error = "an empty <filename>";
    return false;
  }
  std::size_t lights = 0;
  for (const tinyxml2::XMLElement* object = annotation->FirstChildElement("object");
       object != nullptr; object = object->NextSiblingElement("object")) {
    const char* name = childText(object, "name");
    const std::string className = name != nullptr ? name : "";
    const std::optional<LightClass> lightClass = lightClassNamed(className);
    if (!lightClass) {
      ++conversion.unmappedClasses[className];
      continue;
    }
    const tinyxml2::XMLElement* bndbox = object->FirstChildElement("bndbox");
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (bndbox == nullptr || !childNumber(bndbox, "xmin", xMin) ||
        !childNumber(bndbox, "ymin", yMin) || !childNumber(bndbox, "xmax", xMax) ||
        !childNumber(bndbox, "ymax", yMax)) {
      error = "line " + std::to_string(object->GetLineNum()) +
              ": an <object> without a complete <bndbox>";
      return false;
    }
    const std::optional<cv::Rect> box = boxBetweenCorners(xMin - 1, yMin - 1, xMax, yMax);
    if (!box) {
      conversion.skipped.push_back("line " + std::to_string(object->GetLineNum()) +
                                   ": a box outside the photograph or empty");
      continue;
    }
    const bool hard = childFlag(object, "difficult") || childFlag(object, "occluded");
    addLight(conversion, file, *box, *lightClass, hard, options);
    ++lights;
  }
  if (lights == 0) addPhotograph(conversion, file);
  return true;
}

}  // namespace tl
