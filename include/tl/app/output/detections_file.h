// The detections file of tl-detect --detections: every Detection of the
// run as data for other programs.
//
// A name ending in ".json" (any letter case) gets a COCO-style document:
//   {"info": {...}, "categories": [{"id": 1, "name": "red_round", ...}, ...],
//    "images": [{"id": FRAME, "file_name": NAME}, ...],
//    "annotations": [{"id": N, "image_id": FRAME, "file_name": NAME, "category_id": LIGHT_TYPE,
//                     "bbox": [x, y, width, height], "area": w * h, "iscrowd": 0,
//                     "score": S}, ...]}
// with a category per LightType (its id is the LightType). Any other name
// gets CSV, a header and one row per Detection:
//   file,frame,colour,shape,light_type,x,y,width,height,score
// The score is the housing classifier's value at the accepting scale, the
// frame the photograph's position in the list counted from 1.
#pragma once

#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tl/core/verification.h"

namespace tl {

class DetectionsFile {
 public:
  // Opens `path` for writing (a CSV file at once; a JSON document is
  // written by finish).
  explicit DetectionsFile(std::string path);
  ~DetectionsFile();
  DetectionsFile(const DetectionsFile&) = delete;
  DetectionsFile& operator=(const DetectionsFile&) = delete;

  // Adds one processed photograph and its Detections. A CSV file gets its
  // rows at once, flushed.
  void add(const std::string& name, int frame, const Verification& found);
  // Completes the file. False when anything could not be written.
  bool finish();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool json_;
  bool failed_ = false;
  std::FILE* csv_ = nullptr;
  std::unique_ptr<nlohmann::ordered_json> document_;
  long long annotations_ = 0;
};

// True for a path that gets COCO-style JSON rather than CSV.
bool isJsonDetectionsPath(const std::string& path);

// One field of a CSV row: quoted when it holds a comma, a quote or a line
// end, quotes doubled inside.
std::string csvField(const std::string& text);

}  // namespace tl
