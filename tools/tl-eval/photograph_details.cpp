/*
 * Sorts the result of one photograph into true detections, misses, false alarms and ignored
 * matches, and returns them as one JSON object. Rows with a light are matched with the Detections
 * first; each light is then judged by its match, and Detections left without a light are gathered
 * last.
 */
#include "photograph_details.h"

#include "light_types.h"
#include "tl/core/light_type_names.h"

namespace tl {
namespace {

nlohmann::ordered_json boxJson(const cv::Rect& box) {
  return nlohmann::ordered_json::array({box.x, box.y, box.width, box.height});
}

nlohmann::ordered_json lightJson(const LabelledLight& light) {
  return {{"box", boxJson(light.box)}, {"colour", light.colour}, {"shape", light.shape}};
}

bool isCountedColour(const std::string& colour) { return lampColourOfWord(colour) >= 0; }

}  // namespace

nlohmann::ordered_json photographDetailsJson(const EvaluatedPhotograph& outcome, double iou) {
  // The Detections' scores, when the detector recorded them: the scored
  // Detections at threshold 0 are the detector's own, in the same order.
  const std::vector<ThresholdDetection> scored = detectionsAbove(outcome.housingScores, 0.0f);
  // With unequal counts scored[d] could belong to another Detection, so then each score of the
  // photograph is written as null.
  const bool haveScores = scored.size() == outcome.detections.size();
  const auto detectionJson = [&](std::size_t d) {
    const Detection& det = outcome.detections[d];
    nlohmann::ordered_json json = {{"box", boxJson({det.x, det.y, det.width, det.height})},
                                   {"light_type", isLightType(det.lightType) ? lightTypeName(det.lightType) : "none"}};
    json["score"] = haveScores ? nlohmann::ordered_json(scored[d].housingScore)
                               : nlohmann::ordered_json(nullptr);
    return json;
  };

  std::vector<LabelledLight> lights;
  std::vector<cv::Rect> boxes;
  for (const LabelledLight& row : outcome.rows) {
    if (!hasLight(row)) continue;
    // `lights` and `boxes` grow together, so the index a match gives for a box is also valid in
    // `lights`.
    lights.push_back(row);
    boxes.push_back(row.box);
  }
  std::vector<int> matchOfLight(lights.size(), -1);
  std::vector<bool> detectionMatched(outcome.detections.size(), false);
  for (const LightMatch& m : matchDetections(boxes, outcome.detections, iou)) {
    matchOfLight[m.light] = m.detection;
    detectionMatched[m.detection] = true;
  }

  nlohmann::ordered_json found = nlohmann::ordered_json::array();
  nlohmann::ordered_json misses = nlohmann::ordered_json::array();
  nlohmann::ordered_json falseAlarms = nlohmann::ordered_json::array();
  nlohmann::ordered_json ignored = nlohmann::ordered_json::array();
  for (std::size_t l = 0; l < lights.size(); ++l) {
    const int d = matchOfLight[l];
    if (!isCountedColour(lights[l].colour)) {
      // A light of an uncounted colour that no Detection matched is listed nowhere.
      if (d >= 0) ignored.push_back({{"light", lightJson(lights[l])}, {"detection", detectionJson(d)}});
      continue;
    }
    if (d < 0) {
      misses.push_back(lightJson(lights[l]));
    } else if (colourOfLightType(outcome.detections[d].lightType) == lights[l].colour) {
      found.push_back({{"light", lightJson(lights[l])}, {"detection", detectionJson(d)}});
    } else {
      // A green Detection on a red light puts the light among the misses and the Detection among
      // the false alarms. It stays marked as matched, so the loop below does not add it again.
      misses.push_back(lightJson(lights[l]));
      falseAlarms.push_back(detectionJson(d));
    }
  }
  for (std::size_t d = 0; d < outcome.detections.size(); ++d) {
    if (!detectionMatched[d]) falseAlarms.push_back(detectionJson(d));
  }
  // Each inner pair begins with a string, which makes the library build an object and not an
  // array.
  return {{"file", outcome.file},
          {"true_detections", found},
          {"misses", misses},
          {"false_alarms", falseAlarms},
          {"ignored", ignored}};
}

}  // namespace tl
