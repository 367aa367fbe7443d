#include "labels.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

namespace tl {
namespace {

constexpr int kFieldCount = 7;

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type comma = line.find(',', start);
    if (comma == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

// A whole field as a decimal integer (an optional leading '-', digits only).
bool parseInt(const std::string& field, int& value) {
  if (field.empty()) return false;
  const char* first = field.data();
  const char* last = field.data() + field.size();
  const auto [end, status] = std::from_chars(first, last, value);
  return status == std::errc() && end == last;
}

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
  int box[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (!parseInt(fields[1 + i], box[i])) {
      what = std::string("bad ") + kBoxNames[i] + " \"" + fields[1 + i] + "\"";
      return false;
    }
  }
  if (box[0] < 0 || box[1] < 0) {
    what = "negative box position";
    return false;
  }
  if (box[2] <= 0 || box[3] <= 0) {
    what = "box width and height must be positive";
    return false;
  }
  if (box[0] > std::numeric_limits<int>::max() - box[2] ||
      box[1] > std::numeric_limits<int>::max() - box[3]) {
    what = "box too large";
    return false;
  }
  row.box = cv::Rect(box[0], box[1], box[2], box[3]);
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

}  // namespace

bool hasLight(const LabelledLight& row) { return !row.colour.empty(); }

bool isLabelColour(const std::string& colour) {
  return colour == "red" || colour == "green" || colour == "yellow" || colour == "off" ||
         colour == "unknown";
}

bool isLabelShape(const std::string& shape) {
  return shape == "round" || shape == "left" || shape == "up" || shape == "right" ||
         shape == "unknown";
}

bool parseLabels(const std::string& text, std::vector<LabelledLight>& rows, std::string& error) {
  rows.clear();
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  bool headerSeen = false;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isBlank(line)) continue;
    if (!headerSeen) {
      if (line != kLabelsHeader) {
        error = lineError(lineNumber, std::string("expected the header \"") + kLabelsHeader + "\"");
        rows.clear();
        return false;
      }
      headerSeen = true;
      continue;
    }
    const std::vector<std::string> fields = splitFields(line);
    if (static_cast<int>(fields.size()) != kFieldCount) {
      error = lineError(lineNumber, "expected " + std::to_string(kFieldCount) + " fields, found " +
                                        std::to_string(fields.size()));
      rows.clear();
      return false;
    }
    LabelledLight row;
    std::string what;
    if (!parseRow(fields, row, what)) {
      error = lineError(lineNumber, what);
      rows.clear();
      return false;
    }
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
    text += row.file;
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
