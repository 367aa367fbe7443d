/*
 * Converts labelled photographs into one COCO ground-truth document. Each photograph gives an
 * image entry, even without lights, and each of its lights an annotation that points back to it by
 * id and carries the category from categoryOfLight. The category list is written from the same id
 * range, and the document is assembled only after every size has been read.
 */
#include "coco_ground_truth.h"

#include "light_types.h"
#include "tl/core/light_categories.h"
#include "tl/version.h"

namespace tl {

int32_t categoryOfLight(const std::string& colour, const std::string& shape) {
  const int32_t lampColour = lampColourOfWord(colour);
  if (lampColour >= 0) {
    // A type of 0 means that the shape gives no light type for this colour, so a red or green
    // light keeps its colour and falls into that colour's unknown-shape category.
    const int32_t type = lightTypeOf(colour, shape);
    if (type != 0) return type;
    return static_cast<LampColour>(lampColour) == LampColour::Red
               ? LightCategory::RedUnknownShape
               : LightCategory::GreenUnknownShape;
  }
  if (colour == "yellow") return LightCategory::Yellow;
  if (colour == "off") return LightCategory::Off;
  return LightCategory::Unknown;
}

bool cocoGroundTruth(const std::vector<PhotographLabels>& photographs, const PhotographSize& sizeOf,
                     nlohmann::ordered_json& document, std::string& error) {
  nlohmann::ordered_json images = nlohmann::ordered_json::array();
  nlohmann::ordered_json annotations = nlohmann::ordered_json::array();
  int64_t imageId = 0;
  int64_t annotationId = 0;
  for (const PhotographLabels& photograph : photographs) {
    const std::optional<cv::Size> size = sizeOf(photograph.file);
    // One unreadable size ends the whole conversion, and `document` is left as the caller passed
    // it.
    if (!size) {
      error = "cannot read photograph " + photograph.file + " for its width and height";
      return false;
    }
    images.push_back({{"id", ++imageId},
                      {"file_name", photograph.file},
                      {"width", size->width},
                      {"height", size->height}});
    for (const LabelledLight& light : photograph.rows) {
      if (!hasLight(light)) continue;
      const int32_t category = categoryOfLight(light.colour, light.shape);
      const cv::Rect& b = light.box;
      // Annotation ids run on across photographs, while imageId still holds the id given to the
      // current one. The width is widened before the multiplication so that the area is computed
      // in 64 bits.
      annotations.push_back({{"id", ++annotationId},
                             {"image_id", imageId},
                             {"category_id", category},
                             {"bbox", {b.x, b.y, b.width, b.height}},
                             {"area", static_cast<int64_t>(b.width) * b.height},
                             {"iscrowd", 0},
                             {"ignore", isIgnoredLightCategory(category) ? 1 : 0}});
    }
  }
  nlohmann::ordered_json categories = nlohmann::ordered_json::array();
  // Last is itself a category, hence the inclusive bound.
  for (int32_t id = LightCategory::First; id <= LightCategory::Last; ++id) {
    categories.push_back(
        {{"id", id}, {"name", lightCategoryName(id)}, {"supercategory", "traffic light"}});
  }
  document = {{"info", {{"description", "traffic lights labelled in labels.csv"},
                        {"version", kVersion}}},
              {"images", images},
              {"annotations", annotations},
              {"categories", categories}};
  return true;
}

}  // namespace tl
