// What the evaluation found in one photograph, light by light, as JSON:
// its true detections, misses, false alarms and the Detections on lights
// that are not counted (yellow, off or unknown), with their boxes, by the
// rules of countPhotograph.
#pragma once

#include <nlohmann/json.hpp>

#include "precision_recall.h"

namespace tl {

// {"file": ..., "true_detections": [{"light": L, "detection": D}, ...],
//  "misses": [L, ...], "false_alarms": [D, ...], "ignored": [{"light": L, "detection": D}]}
// with L = {"box": [x, y, w, h], "colour": ..., "shape": ...} and
// D = {"box": [x, y, w, h], "light_type": "red_round", "score": housing score or null}.
// A light matched with the wrong colour is a miss and its Detection a false alarm.
nlohmann::ordered_json photographDetailsJson(const EvaluatedPhotograph& outcome,
                                             double iou = kMatchThreshold);

}  // namespace tl
