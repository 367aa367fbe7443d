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
#include <charconv>
#include <string>
#include <tinyxml2.h>

#include "conversion_steps.h"

namespace tl {
namespace {

// A child that is absent and a child without text both come back as null, so callers have one case
// to handle. The pointer belongs to the document and must not outlive it.
const char* childText(const tinyxml2::XMLElement* parent, const char* name) {
  const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
  return child != nullptr && child->GetText() != nullptr ? child->GetText() : nullptr;
}

// The two failures stay apart because convertPascalVoc reports them differently: Missing at the
// line of the object, NotANumber at the line of the corner itself, with its text.
enum class ChildNumber { Read, Missing, NotANumber };

// The whole text of the child, blanks around it aside, as a decimal number:
// "413abc" and "0x87" are no coordinates.
ChildNumber childNumber(const tinyxml2::XMLElement* parent, const char* name, double& value,
                        std::string& text) {
  const char* raw = childText(parent, name);
  if (raw == nullptr) return ChildNumber::Missing;
  // Kept untrimmed for the caller's error message; on Missing it is left as it was.
  text = raw;
  // from_chars does not skip leading blanks, and a trailing blank would leave stop short of end,
  // so both are cut off first.
  const std::string::size_type first = text.find_first_not_of(" \t\r\n");
  const std::string::size_type last = text.find_last_not_of(" \t\r\n");
  const std::string number =
      first == std::string::npos ? "" : text.substr(first, last - first + 1);
  const char* end = number.data() + number.size();
  // The fixed format knows no exponent: "4e2" stops at the e, "0x87" at the x, and both then fail
  // the test that stop has reached the end.
  const auto [stop, status] =
      std::from_chars(number.data(), end, value, std::chars_format::fixed);
  return !number.empty() && status == std::errc() && stop == end ? ChildNumber::Read
                                                                 : ChildNumber::NotANumber;
}

// The match is exact: a missing child, "yes" or " 1 " with blanks around it all count as false.
bool childFlag(const tinyxml2::XMLElement* parent, const char* name) {
  const char* text = childText(parent, name);
  return text != nullptr && (std::string(text) == "1" || std::string(text) == "true" ||
                             std::string(text) == "True");
}

}  // namespace

// Malformed input ends the conversion with false and an error. An object of an unmapped class or
// with an unusable box is merely noted in the conversion, and the loop goes on.
bool convertPascalVoc(const std::string& text, const ConversionOptions& options,
                      Conversion& conversion, std::string& error) {
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    error = "line " + std::to_string(document.ErrorLineNum()) + ": " + document.ErrorStr();
    return false;
  }
  const tinyxml2::XMLElement* annotation = document.FirstChildElement("annotation");
  // The null test comes first, so a missing <annotation> and a missing <filename> end in the same
  // error.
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
    // Tested before the box is read, so an object of an unmapped class may have a broken <bndbox>
    // without failing the file. An object without a name is counted under the empty string.
    if (!lightClass) {
      ++conversion.unmappedClasses[className];
      continue;
    }
    const tinyxml2::XMLElement* bndbox = object->FirstChildElement("bndbox");
    double corners[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax
    static const char* const kCornerNames[4] = {"xmin", "ymin", "xmax", "ymax"};
    for (int c = 0; c < 4; ++c) {
      std::string text;
      // A null bndbox is turned into Missing here, so the NotANumber branch below can rely on both
      // bndbox and the corner element being there.
      const ChildNumber read = bndbox == nullptr ? ChildNumber::Missing
                                                 : childNumber(bndbox, kCornerNames[c],
                                                               corners[c], text);
      if (read == ChildNumber::Missing) {
        error = "line " + std::to_string(object->GetLineNum()) +
                ": an <object> without a complete <bndbox>";
        return false;
      }
      if (read == ChildNumber::NotANumber) {
        error = "line " + std::to_string(bndbox->FirstChildElement(kCornerNames[c])->GetLineNum()) +
                ": <" + kCornerNames[c] + "> \"" + text + "\" is not a number";
        return false;
      }
    }
    const double xMin = corners[0], yMin = corners[1], xMax = corners[2], yMax = corners[3];
    // Just the lower corners move by one. With xmin 413 and xmax 430 the box runs from 412 to 430,
    // 18 columns wide, which is 430 - 413 + 1.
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
  // A photograph whose objects were all unmapped or skipped is still recorded, as is one without
  // objects.
  if (lights == 0) addPhotograph(conversion, file);
  return true;
}

}  // namespace tl
