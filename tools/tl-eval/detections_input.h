// Reading a detections file made earlier, to score it without running the
// detector: tl-detect's CSV (file,frame,colour,shape,light_type,x,y,width,
// height,score) or a COCO results list ([{"image_id", "category_id",
// "bbox", "score"}, ...], categories of light_categories.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tl/core/housing_scores.h"

namespace tl {

// The Detections of each photograph, by its name in the file (CSV) or by
// the name the image id stands for (COCO), in the file's order.
using FileDetections = std::map<std::string, std::vector<ThresholdDetection>>;

// The photograph name of a COCO image id; none for an id it does not know.
using ImageNameOf = std::function<std::optional<std::string>(int64_t)>;

// Reads the file at `path`: COCO results when it ends in ".json", CSV
// otherwise. False with `error` set (naming the file, and the line or
// entry) for a file that cannot be read or is malformed, and for an image
// id `nameOf` does not know.
bool readDetectionsFile(const std::string& path, const ImageNameOf& nameOf,
                        FileDetections& detections, std::string& error);

// The Detections as the ladders of housing_scores.h: one Candidate each,
// scored at its first scale only, so the curves sweep the file's scores.
std::vector<CandidateScores> asHousingScores(const std::vector<ThresholdDetection>& detections);

}  // namespace tl
