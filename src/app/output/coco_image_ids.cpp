/*
 * Looks up the id a COCO file gives an image, by its whole file_name or by the part after the last
 * slash.
 */
#include "tl/app/output/coco_image_ids.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tl {

Result<CocoImageIds> CocoImageIds::load(const std::string& path) {
  CocoImageIds ids;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) return Problem{"cannot be read"};
  try {
    const nlohmann::json document = nlohmann::json::parse(text.str());
    if (!document.is_object() || !document.contains("images") || !document["images"].is_array())
      return Problem{"expected a COCO object with an \"images\" list"};
    for (const nlohmann::json& image : document["images"]) {
      const std::string name = image.at("file_name").get<std::string>();
      const int64_t id = image.at("id").get<int64_t>();
      // emplace keeps the first id when a file_name is repeated.
      ids.byFileName_.emplace(name, id);
      const std::size_t slash = name.find_last_of('/');
      if (slash == std::string::npos) continue;
      const auto [it, inserted] = ids.byBaseName_.emplace(name.substr(slash + 1), id);
      // A base name met again is ambiguous and stays without an id: after a/1.jpg and b/1.jpg,
      // 1.jpg alone finds nothing.
      if (!inserted) it->second.reset();
    }
  } catch (const nlohmann::json::exception& e) {
    return Problem{e.what()};
  }
  return ids;
}

std::optional<int64_t> CocoImageIds::idOf(const std::string& name) const {
  // The whole name goes first, so an exact entry wins over an ambiguous base name.
  if (const auto it = byFileName_.find(name); it != byFileName_.end()) return it->second;
  if (const auto it = byBaseName_.find(name); it != byBaseName_.end()) return it->second;
  return std::nullopt;
}

}  // namespace tl
