// COCO object detection labels (JSON):
//
//   {"images": [{"id": 1, "file_name": "0001.png", "width": 1280, "height": 720}],
//    "annotations": [{"id": 7, "image_id": 1, "category_id": 2,
//                     "bbox": [412.0, 96.5, 18.0, 39.0]}],
//    "categories": [{"id": 2, "name": "red_round"}]}
//
// "bbox" is [x, y, width, height] in pixels from the top-left corner.
// Categories are mapped by name; those that name no traffic light (COCO's
// "person", ...) are left out and counted.
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "conversion_steps.h"
#include "json_document.h"

namespace tl {
namespace {

// `where`'s id field `key`, a whole number; false with `error` naming the
// place otherwise.
bool idOf(const nlohmann::json& where, const char* key, const std::string& place, int64_t& id,
          std::string& error) {
  // The test for the key has to come before the [] below: on a const value, [] with a key that is
  // absent is undefined behaviour in nlohmann::json, not an exception.
  if (!where.is_object() || !where.contains(key)) {
    error = place + ": no \"" + key + "\"";
    return false;
  }
  if (!wholeNumberId(where[key], id)) {
    error = place + ": \"" + key + "\" is " + where[key].dump() + ", not a whole number";
    return false;
  }
  return true;
}

// Counts from 1 for the reader of the message, so index 0 is reported as entry 1.
std::string entry(const char* list, std::size_t index) {
  return std::string("\"") + list + "\" entry " + std::to_string(index + 1);
}

}  // namespace

// Collects category names and image ids first, then groups annotations by image, and only then
// writes rows. The annotations may come in any order, yet the rows of a photograph stay together
// and follow the order of "images". A bad id fails the whole file, while an unusable box or an
// unlisted image costs only its own entry. Whatever was appended to `conversion` before a failure
// stays there.
bool convertCoco(const std::string& text, const ConversionOptions& options,
                 Conversion& conversion, std::string& error) {
  nlohmann::json document;
  if (!parseJsonDocument(text, document, error)) return false;
  try {
    if (!document.is_object() || !document.contains("images") ||
        !document.contains("annotations")) {
      error = "expected an object with the lists \"images\" and \"annotations\"";
      return false;
    }
    // The loops below index these values by position, so each has to be an array. "categories" is
    // checked only when present, because a file may omit it.
    for (const char* list : {"images", "annotations", "categories"}) {
      if (document.contains(list) && !document[list].is_array()) {
        error = std::string("\"") + list + "\" is " + document[list].type_name() + ", not a list";
        return false;
      }
    }
    std::map<int64_t, std::string> categoryNames;
    const nlohmann::json& categories = document.value("categories", nlohmann::json::array());
    for (std::size_t c = 0; c < categories.size(); ++c) {
      int64_t id = 0;
      if (!idOf(categories[c], "id", entry("categories", c), id, error)) return false;
      // A category without a "name" throws here and fails the file through the catch below. When
      // an id is repeated, the last name wins.
      categoryNames[id] = categories[c].at("name").get<std::string>();
    }
    std::set<int64_t> imageIds;
    const nlohmann::json& images = document["images"];
    for (std::size_t i = 0; i < images.size(); ++i) {
      int64_t id = 0;
      if (!idOf(images[i], "id", entry("images", i), id, error)) return false;
      imageIds.insert(id);
    }
    // Holds pointers into `document`, so `document` must neither change nor go away before the
    // last loop has finished.
    std::map<int64_t, std::vector<const nlohmann::json*>> annotationsOf;
    const nlohmann::json& annotations = document["annotations"];
    for (std::size_t a = 0; a < annotations.size(); ++a) {
      int64_t imageId = 0;
      if (!idOf(annotations[a], "image_id", entry("annotations", a), imageId, error))
        return false;
      // It belongs to no photograph listed, so there is no row to put it in.
      if (imageIds.count(imageId) == 0) {
        conversion.skipped.push_back(entry("annotations", a) + ": image_id " +
                                     std::to_string(imageId) + " names no photograph");
        continue;
      }
      annotationsOf[imageId].push_back(&annotations[a]);
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
      const nlohmann::json& image = images[i];
      const std::string file = photographPath(image.at("file_name").get<std::string>(), options);
      // Can be empty although "file_name" is not: "./" is stripped to nothing, and so is "day/"
      // when only base names are kept.
      if (file.empty()) {
        conversion.skipped.push_back(entry("images", i) + ": a photograph without a file name");
        continue;
      }
      int64_t imageId = 0;
      idOf(image, "id", "", imageId, error);  // checked above
      std::size_t lights = 0;
      for (const nlohmann::json* annotation : annotationsOf[imageId]) {
        int64_t categoryId = 0;
        if (!idOf(*annotation, "category_id", file + ": an annotation", categoryId, error))
          return false;
        const auto name = categoryNames.find(categoryId);
        // An id without a category still gets a name to be counted under. For id 3 that is
        // "category 3", which normalises to "category3", is not in the class table and so ends up
        // in unmappedClasses.
        const std::string className =
            name != categoryNames.end() ? name->second : "category " + std::to_string(categoryId);
        const std::optional<LightClass> lightClass = lightClassNamed(className);
        if (!lightClass) {
          ++conversion.unmappedClasses[className];
          continue;
        }
        // Read only after the class is known, so an annotation that is left out anyway, such as a
        // "person", cannot fail the file through a missing "bbox".
        const nlohmann::json& bbox = annotation->at("bbox");
        const double x = bbox.at(0).get<double>(), y = bbox.at(1).get<double>();
        // Adds the size before rounding, so the edges are rounded and not the width and height.
        // For [412.0, 96.5, 18.0, 39.0] the corners are (412, 96.5) and (430, 135.5); halves go to
        // even, giving y from 96 to 136 and a height of 40.
        const std::optional<cv::Rect> box =
            boxBetweenCorners(x, y, x + bbox.at(2).get<double>(), y + bbox.at(3).get<double>());
        if (!box) {
          conversion.skipped.push_back(file + ": a box outside the photograph or empty");
          continue;
        }
        // A crowd annotation takes the path of an occluded light: addLight writes it as unknown
        // unless keepOccluded is set.
        const bool crowd = annotation->value("iscrowd", 0) != 0;
        addLight(conversion, file, *box, *lightClass, crowd, options);
        ++lights;
      }
      // Also reached when every annotation was left out, so a photograph showing only a "person"
      // still gets its row.
      if (lights == 0) addPhotograph(conversion, file);
    }
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return false;
  }
  error.clear();
  return true;
}

}  // namespace tl
