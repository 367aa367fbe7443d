// LISA Traffic Light Dataset: frameAnnotationsBOX.csv and BULB.csv, ';'
// between fields, a header naming the columns, one row per light:
//
//   Filename;Annotation tag;Upper left corner X;Upper left corner Y;
//   Lower right corner X;Lower right corner Y;Origin file;...
//
// BOX rows hold the housing, BULB rows the lit lamp; a lamp becomes the
// housing that the detector itself places around a lamp of its colour.
#include <array>
#include <charconv>
#include <sstream>

#include "conversion_steps.h"
#include "tl/core/region_geometry.h"
#include "tl/core/types.h"

namespace tl {
namespace {

const cv::Size kLisaFrameSize(1280, 960);

std::vector<std::string> splitAt(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  // getline yields no field after a final separator, so "a;b;" would give two fields. The empty
  // third is added here to keep the count equal to the header's.
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

bool parseNumber(const std::string& field, double& value) {
  const char* last = field.data() + field.size();
  const auto [end, status] =
      std::from_chars(field.data(), last, value, std::chars_format::fixed);
  // Requires the whole field to be used: "12px" stops at 'p' and "1e3" at 'e', since the fixed
  // format takes no exponent. Leading blanks and '+' are refused too. from_chars ignores the
  // locale, so the decimal sign is always a point.
  return !field.empty() && status == std::errc() && end == last;
}

// Left to Bottom must stay adjacent and in this order: convertLisa reaches them as Left + c and
// passes them to boxBetweenCorners in the same sequence. kColumnNames follows the same order.
enum Column { File, Tag, Left, Top, Right, Bottom, ColumnCount };
constexpr const char* kColumnNames[ColumnCount] = {
    "Filename",           "Annotation tag",       "Upper left corner X",
    "Upper left corner Y", "Lower right corner X", "Lower right corner Y"};

// Line ends as "\n", "\r\n" or a lone "\r" (as older spreadsheet programs
// on the Mac write them), all made "\n".
std::string withLineFeeds(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      lines += text[i];
    } else {
      lines += '\n';
      // Skips the '\n' of a "\r\n" pair, which would otherwise count as an extra empty line and
      // shift the line numbers in messages.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return lines;
}

std::string lineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

// Reads the header to learn where each column stands, then turns every later line into at most one
// row. A short line or a bad number fails the file, even if the tag is unknown, because numbers
// are parsed before the class is looked up. An unknown tag, a missing file name or an empty box
// drops only that line.
bool convertLisa(const std::string& text, bool lampBoxes, const ConversionOptions& options,
                 Conversion& conversion, std::string& error) {
  const cv::Size frameSize = options.frameSize.empty() ? kLisaFrameSize : options.frameSize;
  std::istringstream in(withLineFeeds(text));
  std::string line;
  int lineNumber = 0;
  std::array<int, ColumnCount> column{};
  bool headerSeen = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Removes a UTF-8 byte order mark; left in place it would stick to the first column name, and
    // "Filename" would not be found.
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // Skipped only after counting, so the numbers in messages match the lines of the file.
    if (line.empty()) continue;
    const std::vector<std::string> fields = splitAt(line, ';');
    if (!headerSeen) {
      for (int c = 0; c < ColumnCount; ++c) {
        column[c] = -1;
        for (std::size_t f = 0; f < fields.size(); ++f) {
          // Columns are found by exact name and may stand in any order, with others between them.
          // If a name appears twice, the last one is used.
          if (fields[f] == kColumnNames[c]) column[c] = static_cast<int>(f);
        }
        if (column[c] < 0) {
          error = lineError(lineNumber, std::string("no column \"") + kColumnNames[c] +
                                            "\" in the header (fields separated by ';')");
          return false;
        }
      }
      headerSeen = true;
      continue;
    }
    std::array<std::string, ColumnCount> value;
    for (int c = 0; c < ColumnCount; ++c) {
      // Guards the indexing below. With a needed column at index 5 and a line of 5 fields, the
      // message says at least 6 were expected and 5 found.
      if (column[c] >= static_cast<int>(fields.size())) {
        error = lineError(lineNumber, "expected at least " + std::to_string(column[c] + 1) +
                                          " fields, found " + std::to_string(fields.size()));
        return false;
      }
      value[c] = fields[column[c]];
    }
    double corners[4];
    for (int c = 0; c < 4; ++c) {
      if (!parseNumber(value[Left + c], corners[c])) {
        error = lineError(lineNumber, std::string("bad ") + kColumnNames[Left + c] + " \"" +
                                          value[Left + c] + "\"");
        return false;
      }
    }
    const std::string file = photographPath(value[File], options);
    const std::optional<LightClass> lightClass = lightClassNamed(value[Tag]);
    if (!lightClass) {
      ++conversion.unmappedClasses[value[Tag]];
      continue;
    }
    std::optional<cv::Rect> box =
        boxBetweenCorners(corners[0], corners[1], corners[2], corners[3]);
    if (file.empty() || !box) {
      conversion.skipped.push_back(lineError(lineNumber, file.empty() ? "no file name"
                                                                      : "empty box"));
      continue;
    }
    if (lampBoxes) {
      const LampColour lampColour =
          lightClass->colour == "green" ? LampColour::Green : LampColour::Red;
      const cv::Rect housing = computeHousingBox(lampColour, *box, frameSize.width, frameSize.height);
      if (housing.width <= 0 || housing.height <= 0) {
        conversion.skipped.push_back(lineError(lineNumber, "lamp outside the photograph"));
        continue;
      }
      box = housing;
    }
    // No occlusion is read from these files, hence the constant false; keepOccluded changes
    // nothing for them.
    addLight(conversion, file, *box, *lightClass, false, options);
  }
  // Reached with no header when the text is empty or holds only blank lines. A header without any
  // rows is accepted and adds nothing.
  if (!headerSeen) {
    error = "no header line";
    return false;
  }
  return true;
}

}  // namespace tl
