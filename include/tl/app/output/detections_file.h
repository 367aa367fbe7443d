// The detections file of tl-detect --detections: every Detection of the
// run as data for other programs.
//
// A name ending in ".json" (any letter case) gets a COCO results list, as
// COCO evaluators load beside a ground-truth file:
//   [{"image_id": ID, "category_id": LIGHT_TYPE, "bbox": [x, y, width, height],
//     "score": S}, ...]
// with the categories of light_categories.h (the id of a Detection's
// category is its LightType) and as image id the frame number, or the id a
// ground-truth file gives the photograph (CocoImageIds). Any other name
// gets CSV, a header and one row per Detection:
//   file,frame,colour,shape,light_type,x,y,width,height,score
// The score is the housing classifier's value at the accepting scale, the
// frame the photograph's position in the list counted from 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tl/app/output/output_file.h"
#include "tl/core/verification.h"

namespace tl {

class DetectionsFile {
 public:
  // Opens `path` for writing: a CSV file grows by whole rows; a JSON list
  // is written beside it by finish and renamed into place, so an existing
  // file keeps what it held until then. Only regular files (new or
  // existing) are opened: the file, or why it could not be.
  static Result<std::unique_ptr<DetectionsFile>> open(std::string path);
  ~DetectionsFile();
  DetectionsFile(const DetectionsFile&) = delete;
  DetectionsFile& operator=(const DetectionsFile&) = delete;

  // Adds one processed photograph and its Detections; `imageId` is the
  // photograph's id in a COCO file. A CSV file gets its rows at once,
  // flushed.
  void add(const std::string& name, int frame, int64_t imageId, const Verification& found);
  // Completes the file; the problem when anything could not be written
  // (its reason empty when no reason is known).
  Done finish();
  const std::string& path() const { return path_; }

 private:
  explicit DetectionsFile(std::string path);

  std::string path_;
  bool json_;
  // Set once the file could not be opened or written.
  std::optional<Problem> failure_;
  GrowingFile rowsFile_;
  ReplacedFile documentFile_;
  std::unique_ptr<nlohmann::ordered_json> results_;
};

// Appends to the JSON array `list` the COCO results of one photograph's
// Detections: {"image_id", "category_id", "bbox", "score"} each, in order.
void appendCocoResults(int64_t imageId, const Verification& found, nlohmann::ordered_json& list);

// True for a path that gets COCO-style JSON rather than CSV.
bool isJsonDetectionsPath(const std::string& path);

// One field of a CSV row: quoted when it holds a comma, a quote or a line
// end, quotes doubled inside.
std::string csvField(const std::string& text);

}  // namespace tl
