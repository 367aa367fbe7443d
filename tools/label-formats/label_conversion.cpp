/*
 * Chooses the reader for a label file and supplies the steps that readers share when they build
 * rows. A LabelFormat comes from a name or from a guess by path and text; convertLabelText hands
 * the text to the matching reader, which calls back here to clean paths, round boxes and append
 * rows. Nothing is kept between calls: rows, counts and skipped entries gather in the caller's
 * Conversion, which is added to and not cleared here, so the results of several files can pile up
 * in one.
 */
#include "label_conversion.h"

#include <cmath>
#include <limits>

#include "conversion_steps.h"

namespace tl {
namespace {

struct FormatName {
  LabelFormat format;
  const char* name;
};
// Both directions of the name lookup and the list of names read this table, and its order is the
// order of that list. A new format needs an entry here and a case in convertLabelText.
constexpr FormatName kFormatNames[] = {
    {LabelFormat::LisaBox, "lisa-box"}, {LabelFormat::LisaBulb, "lisa-bulb"},
    {LabelFormat::Bosch, "bosch"},      {LabelFormat::DriveU, "driveu"},
    {LabelFormat::Coco, "coco"},        {LabelFormat::PascalVoc, "voc"},
};

bool endsWith(const std::string& text, const std::string& end) {
  // The size test must come first: for a shorter text the unsigned subtraction would wrap around
  // and compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const char* nameOfLabelFormat(LabelFormat format) {
  for (const FormatName& entry : kFormatNames) {
    if (entry.format == format) return entry.name;
  }
  return "";
}

std::vector<std::string> labelFormatNames() {
  std::vector<std::string> names;
  for (const FormatName& entry : kFormatNames) names.push_back(entry.name);
  return names;
}

std::optional<LabelFormat> labelFormatNamed(const std::string& name) {
  for (const FormatName& entry : kFormatNames) {
    if (name == entry.name) return entry.format;
  }
  return std::nullopt;
}

std::optional<LabelFormat> guessLabelFormat(const std::string& path, const std::string& text) {
  const std::string name = lowerCase(path);
  if (endsWith(name, ".csv")) {
    // Searches the whole path, so a directory named "bulb" also selects the lamp format.
    return name.find("bulb") != std::string::npos ? LabelFormat::LisaBulb : LabelFormat::LisaBox;
  }
  if (endsWith(name, ".yaml") || endsWith(name, ".yml")) return LabelFormat::Bosch;
  if (endsWith(name, ".xml")) return LabelFormat::PascalVoc;
  if (endsWith(name, ".json")) {
    // DriveU names every photograph's "image_path"; COCO lists "annotations".
    if (text.find("\"image_path\"") != std::string::npos) return LabelFormat::DriveU;
    if (text.find("\"annotations\"") != std::string::npos) return LabelFormat::Coco;
  }
  return std::nullopt;
}

bool convertLabelText(LabelFormat format, const std::string& text,
                      const ConversionOptions& options, Conversion& conversion,
                      std::string& error) {
  // Has no default case, which lets a compiler warn about an enumerator that is not handled; the
  // error below is left for values outside the enumeration.
  switch (format) {
    case LabelFormat::LisaBox:
      return convertLisa(text, false, options, conversion, error);
    case LabelFormat::LisaBulb:
      return convertLisa(text, true, options, conversion, error);
    case LabelFormat::Bosch:
      return convertBosch(text, options, conversion, error);
    case LabelFormat::DriveU:
      return convertDriveU(text, options, conversion, error);
    case LabelFormat::Coco:
      return convertCoco(text, options, conversion, error);
    case LabelFormat::PascalVoc:
      return convertPascalVoc(text, options, conversion, error);
  }
  error = "unknown label format";
  return false;
}

std::optional<cv::Rect> boxBetweenCorners(double left, double top, double right, double bottom) {
  const double corners[] = {left, top, right, bottom};
  for (double c : corners) {
    // Must precede the rounding, as llrint gives no usable result for NaN, infinity or a value too
    // large for its type.
    if (!std::isfinite(c) || std::fabs(c) >= 2147483647.0) return std::nullopt;
  }
  const auto x0 = static_cast<int64_t>(std::llrint(left));
  const auto y0 = static_cast<int64_t>(std::llrint(top));
  const auto x1 = static_cast<int64_t>(std::llrint(right));
  const auto y1 = static_cast<int64_t>(std::llrint(bottom));
  // Tested after rounding: 10.2 to 10.9 becomes 10 to 11, one pixel wide, but 10.6 to 11.4 becomes
  // 11 to 11 and gives none. With x0 and y0 not negative, the differences below also fit an int.
  if (x1 <= x0 || y1 <= y0 || x0 < 0 || y0 < 0) return std::nullopt;
  if (x1 > std::numeric_limits<int>::max() || y1 > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                  static_cast<int>(y1 - y0));
}

std::string photographPath(const std::string& path, const ConversionOptions& options) {
  std::string cleaned = path;
  while (cleaned.rfind("./", 0) == 0) cleaned.erase(0, 2);
  if (options.baseNames) {
    // Looks for both separators, so "a\b.png" is cut to "b.png" on every platform. A path ending
    // in a separator becomes empty, which callers have to check.
    const std::string::size_type slash = cleaned.find_last_of("/\\");
    if (slash != std::string::npos) cleaned.erase(0, slash + 1);
  }
  return cleaned;
}

void addLight(Conversion& conversion, const std::string& file, const cv::Rect& box,
              const LightClass& lightClass, bool occluded, const ConversionOptions& options) {
  LabelledLight row{file, box, lightClass.colour, lightClass.shape};
  // A light whose colour is already unknown is left alone, so it is not counted under a second
  // reason.
  if (occluded && !options.keepOccluded && row.colour != "unknown") {
    row.colour = "unknown";
    row.shape = "unknown";
    ++conversion.writtenAsUnknown["occluded"];
  }
  conversion.rows.push_back(std::move(row));
}

void addPhotograph(Conversion& conversion, const std::string& file) {
  // The empty box and empty strings set this row apart from a light of unknown class, which has a
  // real box and the word "unknown".
  conversion.rows.push_back({file, cv::Rect(), "", ""});
}

}  // namespace tl
