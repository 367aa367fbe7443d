/*
 * Writes the lights found either as one JSON array of COCO results or as CSV rows, whichever the
 * path's ending selects. open() creates the file at once; add() then collects JSON entries in
 * memory but sends CSV rows to the file photograph by photograph. finish() must come last: only
 * there is the JSON document written and committed, or the CSV file closed. A failed CSV append is
 * kept in failure_, which makes later add() calls do nothing and is what finish() returns.
 */
#include "tl/app/output/detections_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tl/core/light_type_names.h"

namespace tl {
namespace {

constexpr const char* kCsvHeader = "file,frame,colour,shape,light_type,x,y,width,height,score\n";

// Shortest text that reads back as the same float.
std::string scoreText(float score) {
  char text[32];
  // Nine significant digits tell any two floats apart; 0.1f becomes 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(score));
  return text;
}

// Scores are matched to detections by index; a detection beyond the end of the scores gets 0.
float scoreOf(const Verification& found, std::size_t i) {
  return i < found.housingScores.size() ? found.housingScores[i] : 0.0f;
}

// The score as a JSON number with the CSV file's digits: the float widened
// to a double would print as 17 digits of which the last eight are noise.
double jsonScore(float score) {
  // The library prints a non-finite number as null, so there are no digits to tidy.
  if (!std::isfinite(score)) return static_cast<double>(score);
  return std::strtod(scoreText(score).c_str(), nullptr);
}

}  // namespace

void appendCocoResults(int64_t imageId, const Verification& found, nlohmann::ordered_json& list) {
  for (std::size_t i = 0; i < found.detections.size(); ++i) {
    const Detection& d = found.detections[i];
    // A skipped entry still advances i, so the scores of the later ones stay matched.
    if (!isLightType(d.lightType)) continue;
    list.push_back({{"image_id", imageId},
                    {"category_id", d.lightType},
                    {"bbox", {d.x, d.y, d.width, d.height}},
                    {"score", jsonScore(scoreOf(found, i))}});
  }
}

bool isJsonDetectionsPath(const std::string& path) {
  // Without this test the subtraction below would wrap around for a shorter path.
  if (path.size() < 5) return false;
  std::string end = path.substr(path.size() - 5);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".json";
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// json_ is worked out from path_, as the parameter has been moved from by then; path_ must
// therefore be declared before json_.
DetectionsFile::DetectionsFile(std::string path)
    : path_(std::move(path)), json_(isJsonDetectionsPath(path_)) {}

Result<std::unique_ptr<DetectionsFile>> DetectionsFile::open(std::string path) {
  std::unique_ptr<DetectionsFile> file(new DetectionsFile(std::move(path)));
  if (file->json_) {
    file->results_ = std::make_unique<nlohmann::ordered_json>(nlohmann::ordered_json::array());
    // Fail early, before the run, when the file cannot be created; the
    // list replaces it whole when the run ends.
    if (Done opened = file->documentFile_.open(file->path_); !opened) return opened.problem();
    return file;
  }
  if (Done opened = file->rowsFile_.open(file->path_); !opened) return opened.problem();
  if (Done header = file->rowsFile_.append(kCsvHeader); !header) return header.problem();
  return file;
}

DetectionsFile::~DetectionsFile() = default;

void DetectionsFile::add(const std::string& name, int frame, int64_t imageId,
                         const Verification& found) {
  if (failure_) return;
  if (json_) {
    appendCocoResults(imageId, found, *results_);
    return;
  }
  std::string rows;
  for (std::size_t i = 0; i < found.detections.size(); ++i) {
    const Detection& d = found.detections[i];
    if (!isLightType(d.lightType)) continue;
    const float score = scoreOf(found, i);
    rows += csvField(name) + "," + std::to_string(frame) + "," +
            colourName(lampColourOf(d.lightType)) + "," + shapeName(shapeOf(d.lightType)) + "," +
            std::to_string(d.lightType) + "," + std::to_string(d.x) + "," + std::to_string(d.y) +
            "," + std::to_string(d.width) + "," + std::to_string(d.height) + "," +
            scoreText(score) + "\n";
  }
  if (rows.empty()) return;
  // All rows of a photograph go out in one append, so that a failed write can be taken back as a
  // whole.
  if (Done appended = rowsFile_.append(rows); !appended) failure_ = appended.problem();
}

Done DetectionsFile::finish() {
  if (json_) {
    if (failure_) return *failure_;
    if (Done written = documentFile_.write(results_->dump(2) + "\n"); !written) return written;
    return documentFile_.commit();
  }
  // Closed even after a failed append, but the earlier failure is the one returned, since it names
  // the cause.
  const Done closed = rowsFile_.close();
  if (failure_) return *failure_;
  return closed;
}

}  // namespace tl
