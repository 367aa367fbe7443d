// labels.csv as COCO ground truth, for COCO evaluators beside the results
// of tl-detect --detections found.json:
//
//   {"info": {...},
//    "images": [{"id": 1, "file_name": "0001.jpg", "width": 1280, "height": 720}, ...],
//    "annotations": [{"id": 1, "image_id": 1, "category_id": 2, "bbox": [x, y, w, h],
//                     "area": w * h, "iscrowd": 0, "ignore": 0}, ...],
//    "categories": [{"id": 1, "name": "red_round", "supercategory": "traffic light"}, ...]}
//
// with the categories of light_categories.h. Yellow, off and unknown
// lights are ignored regions ("ignore": 1): a Detection on one counts
// neither way, as tl-eval counts it. Images are numbered from 1 in the
// order of their first row.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "evaluation.h"

namespace tl {

// The category id of a labelled colour and shape.
int32_t categoryOfLight(const std::string& colour, const std::string& shape);

// The size of a photograph named as in labels.csv; none when it cannot be
// read.
using PhotographSize = std::function<std::optional<cv::Size>(const std::string& file)>;

// The ground-truth document of `photographs`. False with `error` naming
// the photograph whose size cannot be told.
bool cocoGroundTruth(const std::vector<PhotographLabels>& photographs, const PhotographSize& sizeOf,
                     nlohmann::ordered_json& document, std::string& error);

}  // namespace tl
