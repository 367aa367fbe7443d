#include "labels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

#include "light_types.h"

namespace tl {
namespace {

constexpr int kFieldCount = 7;

}  // namespace

// Splits one line at its commas. A field may be quoted ("a,b"), a quote
// inside a quoted field doubled (""). False with `what` set for a quote
// that is not closed or text between a closing quote and the next comma.
bool splitFields(const std::string& line, std::vector<std::string>& fields, std::string& what) {
  fields.clear();
  std::string field;
  std::string::size_type i = 0;
  while (true) {
    field.clear();
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) {
          what = "unclosed quote in field " + std::to_string(fields.size() + 1);
          return false;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != ',') {
        what = "text after the closing quote of field " + std::to_string(fields.size() + 1);
        return false;
      }
    } else {
      const std::string::size_type comma = line.find(',', i);
      const std::string::size_type end = comma == std::string::npos ? line.size() : comma;
      field = line.substr(i, end - i);
      i = end;
    }
    fields.push_back(field);
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

namespace {

// A whole field as a number: a decimal integer or a decimal fraction such
// as "412.375" (label tools store sub-pixel boxes), finite and within the
// range of a pixel coordinate. No blanks, no sign other than a leading '-'.
bool parseCoordinate(const std::string& field, double& value) {
  if (field.empty()) return false;
  const char* first = field.data();
  const char* last = field.data() + field.size();
  const auto [end, status] = std::from_chars(first, last, value, std::chars_format::fixed);
  return status == std::errc() && end == last && std::isfinite(value) &&
         std::fabs(value) < 2147483648.0;
}

// Nearest integer, halves to the even one (default rounding mode).
int64_t roundCoordinate(double value) { return static_cast<int64_t>(std::llrint(value)); }

bool isBlank(const std::string& line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

std::string lineError(int lineNumber, const std::string& what) {
  return "line " + std::to_string(lineNumber) + ": " + what;
}

// Parses one data row; on failure sets `what` to the reason.
bool parseRow(const std::vector<std::string>& fields, LabelledLight& row, std::string& what) {
  row = LabelledLight{};
  row.file = fields[0];
  if (row.file.empty()) {
    what = "empty file name";
    return false;
  }
  const bool noLight =
      std::all_of(fields.begin() + 1, fields.end(), [](const std::string& f) { return f.empty(); });
  if (noLight) return true;

  static const char* const kBoxNames[] = {"x", "y", "width", "height"};
  double box[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (!parseCoordinate(fields[1 + i], box[i])) {
      what = std::string("bad ") + kBoxNames[i] + " \"" + fields[1 + i] + "\"";
      return false;
    }
  }
  // Fractional boxes become the pixels nearest to their edges: both corners
  // are rounded, so a box keeps its place whatever its size.
  const int64_t left = roundCoordinate(box[0]);
  const int64_t top = roundCoordinate(box[1]);
  const int64_t right = roundCoordinate(box[0] + box[2]);
  const int64_t bottom = roundCoordinate(box[1] + box[3]);
  if (left < 0 || top < 0) {
    what = "negative box position";
    return false;
  }
  if (right <= left || bottom <= top) {
    what = "box width and height must be positive";
    return false;
  }
  if (right > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max()) {
    what = "box too large";
    return false;
  }
  row.box = cv::Rect(static_cast<int>(left), static_cast<int>(top),
                     static_cast<int>(right - left), static_cast<int>(bottom - top));
  row.colour = fields[5];
  row.shape = fields[6];
  if (!isLabelColour(row.colour)) {
    what = "unknown colour \"" + row.colour + "\" (red, green, yellow, off or unknown)";
    return false;
  }
  if (!isLabelShape(row.shape)) {
    what = "unknown shape \"" + row.shape + "\" (round, left, up, right or unknown)";
    return false;
  }
  return true;
}

const std::vector<std::string>& splitHeader() {
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> names;
    std::string what;
    splitFields(kLabelsHeader, names, what);
    return names;
  }();
  return fields;
}

// A file name as a field: quoted when it holds a comma, a quote or a line
// end, so that it reads back as it was written.
std::string fileField(const std::string& file) {
  if (file.find_first_of(",\"\n\r") == std::string::npos) return file;
  std::string quoted = "\"";
  for (char c : file) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

bool hasLight(const LabelledLight& row) { return !row.colour.empty(); }

bool isLabelColour(const std::string& colour) {
  return lampColourOfWord(colour) >= 0 || colour == "yellow" || colour == "off" ||
         colour == "unknown";
}

bool isLabelShape(const std::string& shape) {
  return shapeOfWord(shape).has_value() || shape == "unknown";
}

bool parseLabels(const std::string& text, std::vector<LabelledLight>& rows, std::string& error) {
  rows.clear();
  // Spreadsheet programs start their UTF-8 exports with a byte order mark.
  static const std::string kByteOrderMark = "\xEF\xBB\xBF";
  std::istringstream in(text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0
                            ? text.substr(kByteOrderMark.size())
                            : text);
  std::string line;
  int lineNumber = 0;
  bool headerSeen = false;
  std::vector<std::string> fields;
  const auto fail = [&](const std::string& what) {
    error = lineError(lineNumber, what);
    rows.clear();
    return false;
  };
  std::string more;
  while (std::getline(in, line)) {
    ++lineNumber;
    // A quoted field may hold line ends: the row goes on until its quotes
    // are closed (an odd count of them leaves one open).
    bool quoteOpen = std::count(line.begin(), line.end(), '"') % 2 == 1;
    while (quoteOpen && std::getline(in, more)) {
      ++lineNumber;
      line += '\n';
      line += more;
      if (std::count(more.begin(), more.end(), '"') % 2 == 1) quoteOpen = false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isBlank(line)) continue;
    std::string what;
    const bool split = splitFields(line, fields, what);
    if (!headerSeen) {
      if (!split || fields != splitHeader()) {
        return fail(std::string("expected the header \"") + kLabelsHeader + "\"");
      }
      headerSeen = true;
      continue;
    }
    if (!split) return fail(what);
    if (static_cast<int>(fields.size()) != kFieldCount) {
      return fail("expected " + std::to_string(kFieldCount) + " fields, found " +
                  std::to_string(fields.size()));
    }
    LabelledLight row;
    if (!parseRow(fields, row, what)) return fail(what);
    rows.push_back(std::move(row));
  }
  if (!headerSeen) {
    error = std::string("no header: expected \"") + kLabelsHeader + "\"";
    return false;
  }
  return true;
}

bool readLabelsFile(const std::string& path, std::vector<LabelledLight>& rows, std::string& error) {
  rows.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  std::string parseError;
  if (!parseLabels(content.str(), rows, parseError)) {
    error = path + ": " + parseError;
    return false;
  }
  return true;
}

std::string formatLabels(const std::vector<LabelledLight>& rows) {
  std::string text = std::string(kLabelsHeader) + "\n";
  for (const LabelledLight& row : rows) {
    text += fileField(row.file);
    if (hasLight(row)) {
      text += "," + std::to_string(row.box.x) + "," + std::to_string(row.box.y) + "," +
              std::to_string(row.box.width) + "," + std::to_string(row.box.height) + "," +
              row.colour + "," + row.shape + "\n";
    } else {
      text += ",,,,,,\n";
    }
  }
  return text;
}

bool writeLabelsFile(const std::string& path, const std::vector<LabelledLight>& rows,
                     std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  const std::string text = formatLabels(rows);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

double intersectionOverUnion(const cv::Rect& a, const cv::Rect& b) {
  const int64_t aw = std::max(a.width, 0), ah = std::max(a.height, 0);
  const int64_t bw = std::max(b.width, 0), bh = std::max(b.height, 0);
  const int64_t left = std::max<int64_t>(a.x, b.x);
  const int64_t top = std::max<int64_t>(a.y, b.y);
  const int64_t right = std::min<int64_t>(a.x + aw, b.x + bw);
  const int64_t bottom = std::min<int64_t>(a.y + ah, b.y + bh);
  const int64_t overlap = (right > left && bottom > top) ? (right - left) * (bottom - top) : 0;
  const int64_t unionArea = aw * ah + bw * bh - overlap;
  if (unionArea <= 0) return 0.0;
  return static_cast<double>(overlap) / static_cast<double>(unionArea);
}

}  // namespace tl
