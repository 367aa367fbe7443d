// The image ids of a COCO ground-truth file, by file name, so that the
// results of a run name their photographs as that file does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tl/io/result.h"

namespace tl {

class CocoImageIds {
 public:
  // Reads the "images" list of the COCO file at `path`: each entry's "id"
  // and "file_name". The problem when it cannot be read or is no such list.
  static Result<CocoImageIds> load(const std::string& path);

  // The id of photograph `name`: the image whose file_name is `name`, else
  // the one whose file_name ends in "/" + `name` when only one does.
  std::optional<int64_t> idOf(const std::string& name) const;

 private:
  std::map<std::string, int64_t> byFileName_;
  std::map<std::string, std::optional<int64_t>> byBaseName_;  // none: more than one image
};

}  // namespace tl
