/*
 * Finds the COCO image id of a photograph by name. Loading fills two tables from the "images"
 * list, one by full file_name and one by the part after the last slash; a lookup tries the full
 * name first.
 */
#include "tl/app/output/coco_image_ids.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tl {

bool CocoImageIds::load(const std::string& path, std::string& error) {
  byFileName_.clear();
  byBaseName_.clear();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    error = path + ": cannot be read";
    return false;
  }
  try {
    const nlohmann::json document = nlohmann::json::parse(text.str());
    if (!document.is_object() || !document.contains("images") || !document["images"].is_array()) {
      error = path + ": expected a COCO object with an \"images\" list";
      return false;
    }
    for (const nlohmann::json& image : document["images"]) {
      const std::string name = image.at("file_name").get<std::string>();
      const int64_t id = image.at("id").get<int64_t>();
      // A file_name listed twice keeps its first id.
      byFileName_.emplace(name, id);
      const std::size_t slash = name.find_last_of('/');
      if (slash == std::string::npos) continue;
      const auto [it, inserted] = byBaseName_.emplace(name.substr(slash + 1), id);
      // With "a/1.jpg" and "b/1.jpg" the bare "1.jpg" is ambiguous: its entry stays, without an
      // id, so a third one cannot claim it either.
      if (!inserted) it->second.reset();
    }
  } catch (const nlohmann::json::exception& e) {
    // A missing key or a wrong type ends here too; entries read before it remain in the tables.
    error = path + ": " + e.what();
    return false;
  }
  return true;
}

std::optional<int64_t> CocoImageIds::idOf(const std::string& name) const {
  if (const auto it = byFileName_.find(name); it != byFileName_.end()) return it->second;
  if (const auto it = byBaseName_.find(name); it != byBaseName_.end()) return it->second;
  return std::nullopt;
}

}  // namespace tl
