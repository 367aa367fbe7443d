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
#include <nlohmann/json.hpp>

#include "conversion_steps.h"

namespace tl {

bool convertCoco(const std::string& text, const ConversionOptions& options,
                 Conversion& conversion, std::string& error) {
  try {
    const nlohmann::json document = nlohmann::json::parse(text);
    if (!document.is_object() || !document.contains("images") ||
        !document.contains("annotations")) {
      error = "expected an object with the lists \"images\" and \"annotations\"";
      return false;
    }
    std::map<int64_t, std::string> categoryNames;
    for (const nlohmann::json& category : document.value("categories", nlohmann::json::array())) {
      categoryNames[category.at("id").get<int64_t>()] = category.at("name").get<std::string>();
    }
    std::map<int64_t, std::vector<const nlohmann::json*>> annotationsOf;
    for (const nlohmann::json& annotation : document["annotations"]) {
      annotationsOf[annotation.at("image_id").get<int64_t>()].push_back(&annotation);
    }
    for (const nlohmann::json& image : document["images"]) {
      const std::string file = photographPath(image.at("file_name").get<std::string>(), options);
      if (file.empty()) {
        conversion.skipped.push_back("a photograph without a file name");
        continue;
      }
      std::size_t lights = 0;
      for (const nlohmann::json* annotation : annotationsOf[image.at("id").get<int64_t>()]) {
        const int64_t categoryId = annotation->at("category_id").get<int64_t>();
        const auto name = categoryNames.find(categoryId);
        const std::string className =
            name != categoryNames.end() ? name->second : "category " + std::to_string(categoryId);
        const std::optional<LightClass> lightClass = lightClassNamed(className);
        if (!lightClass) {
          ++conversion.unmappedClasses[className];
          continue;
        }
        const nlohmann::json& bbox = annotation->at("bbox");
        const double x = bbox.at(0).get<double>(), y = bbox.at(1).get<double>();
        const std::optional<cv::Rect> box =
            boxBetweenCorners(x, y, x + bbox.at(2).get<double>(), y + bbox.at(3).get<double>());
        if (!box) {
          conversion.skipped.push_back(file + ": a box outside the photograph or empty");
          continue;
        }
        const bool crowd = annotation->value("iscrowd", 0) != 0;
        addLight(conversion, file, *box, *lightClass, crowd, options);
        ++lights;
      }
      if (lights == 0) addPhotograph(conversion, file);
    }
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace tl
