/*
 * Loads a saved detections file into lists per photograph, and reshapes such a list for the curve
 * code. The file's ending picks one of two parsers; both check the light type, the box and the
 * score, and stop at the first bad entry with an error naming its place. CSV rows carry the
 * photograph's name themselves, while COCO results have an image id that the caller's function
 * translates. The detections go into the map in the order they are read, which asHousingScores
 * keeps.
 */
#include "detections_input.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "labels.h"
#include "tl/core/light_type_names.h"

namespace tl {
namespace {

// Compared as a whole line, because readCsv finds its fields by position.
constexpr const char* kCsvHeader = "file,frame,colour,shape,light_type,x,y,width,height,score";

// The whole text has to be the number: "12.5" read as an integer stops at the point and is
// refused. strtod also accepts "nan" and "inf", which the finite test turns away.
template <typename Number>
bool parseNumber(const std::string& text, Number& value) {
  if constexpr (std::is_floating_point_v<Number>) {
    char* end = nullptr;
    value = static_cast<Number>(std::strtod(text.c_str(), &end));
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
  } else {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
  }
}

bool isJsonPath(const std::string& path) {
  if (path.size() < 5) return false;
  std::string end = path.substr(path.size() - 5);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".json";
}

bool validBox(const Detection& d) { return d.width > 0 && d.height > 0; }

bool readCsv(const std::string& path, const std::string& text, FileDetections& detections,
             std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  std::vector<std::string> fields;
  while (std::getline(lines, line)) {
    ++number;
    // getline leaves the carriage return of a CRLF line in place, where it would spoil the header
    // comparison and the score.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != kCsvHeader) {
        error = path + ": line 1: expected the header " + kCsvHeader;
        return false;
      }
      continue;
    }
    // Blank lines are skipped after counting, so the line numbers in errors match the file.
    if (line.empty()) continue;
    std::string what;
    ThresholdDetection found{};
    Detection& d = found.detection;
    // The order matters: the field count is checked before any field is indexed, and the box after
    // its sides are parsed. Frame, colour and shape are not looked at; the light type alone says
    // what was detected.
    const bool parsed = splitFields(line, fields, what) && fields.size() == 10 &&
                        parseNumber(fields[4], d.lightType) && isLightType(d.lightType) &&
                        parseNumber(fields[5], d.x) && parseNumber(fields[6], d.y) &&
                        parseNumber(fields[7], d.width) && parseNumber(fields[8], d.height) &&
                        validBox(d) && parseNumber(fields[9], found.housingScore);
    if (!parsed) {
      // A reason given by splitFields goes first; the general message covers the other checks.
      error = path + ": line " + std::to_string(number) + ": " +
              (what.empty() ? "expected a light type 1 to 8, a box and a score" : what);
      return false;
    }
    // Keyed by the file column alone, so rows of different frames of one file share a list.
    detections[fields[0]].push_back(found);
  }
  if (number == 0) {
    error = path + ": empty, expected the header " + kCsvHeader;
    return false;
  }
  return true;
}

bool readCoco(const std::string& path, const std::string& text, const ImageNameOf& nameOf,
              FileDetections& detections, std::string& error) {
  // Declared outside the try so that the handler can name the result being read; 0 means that the
  // text itself did not parse.
  std::size_t entry = 0;
  try {
    const nlohmann::json list = nlohmann::json::parse(text);
    if (!list.is_array()) {
      error = path + ": expected a COCO results list [{\"image_id\", \"category_id\", \"bbox\", "
                     "\"score\"}, ...]";
      return false;
    }
    for (const nlohmann::json& result : list) {
      ++entry;
      // at() throws for a missing key and get() for a wrong type, and the handler below turns both
      // into an error.
      const int64_t imageId = result.at("image_id").get<int64_t>();
      ThresholdDetection found{};
      Detection& d = found.detection;
      d.lightType = result.at("category_id").get<int32_t>();
      const nlohmann::json& bbox = result.at("bbox");
      // tl-detect writes whole pixels; others may not: the box between the
      // rounded corners.
      const double x = bbox.at(0).get<double>(), y = bbox.at(1).get<double>();
      const double right = x + bbox.at(2).get<double>(), bottom = y + bbox.at(3).get<double>();
      d.x = static_cast<int32_t>(std::lround(x));
      d.y = static_cast<int32_t>(std::lround(y));
      // Taken from the rounded corners. With x = 10.4 and width 5.2 the corners round to 10 and
      // 16, a width of 6, where rounding the width itself would give 5.
      d.width = static_cast<int32_t>(std::lround(right)) - d.x;
      d.height = static_cast<int32_t>(std::lround(bottom)) - d.y;
      found.housingScore = result.at("score").get<float>();
      // The box is tested after rounding: from 10.1 to 10.4 both corners become 10, and the empty
      // box is refused.
      if (!isLightType(d.lightType) || !validBox(d) || !std::isfinite(found.housingScore)) {
        error = path + ": result " + std::to_string(entry) +
                ": expected a category 1 to 8, a box and a score";
        return false;
      }
      const std::optional<std::string> name = nameOf(imageId);
      if (!name) {
        error = path + ": result " + std::to_string(entry) + ": no photograph has image id " +
                std::to_string(imageId);
        return false;
      }
      detections[*name].push_back(found);
    }
  } catch (const nlohmann::json::exception& e) {
    error = path + (entry > 0 ? ": result " + std::to_string(entry) : std::string()) + ": " +
            e.what();
    return false;
  }
  return true;
}

}  // namespace

bool readDetectionsFile(const std::string& path, const ImageNameOf& nameOf,
                        FileDetections& detections, std::string& error) {
  // Nothing of an earlier file remains. After a false return the map may hold the entries read
  // before the error.
  detections.clear();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    error = "cannot read the detections file " + path;
    return false;
  }
  return isJsonPath(path) ? readCoco(path, text.str(), nameOf, detections, error)
                                    : readCsv(path, text.str(), detections, error);
}

std::vector<CandidateScores> asHousingScores(const std::vector<ThresholdDetection>& detections) {
  // Entry i of the result stands for detection i, so indices can be carried over.
  std::vector<CandidateScores> scores(detections.size());
  for (std::size_t i = 0; i < detections.size(); ++i) {
    const Detection& d = detections[i].detection;
    scores[i][0] = {detections[i].housingScore, d.lightType, cv::Rect(d.x, d.y, d.width, d.height)};
  }
  return scores;
}

}  // namespace tl
