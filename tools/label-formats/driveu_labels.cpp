// DriveU Traffic Light Dataset, label files of version 2 (JSON):
//
//   {"images": [{"image_path": ".../DE_BBBR667_2015-04-17_10-50-05-633939_k0.tiff",
//                "labels": [{"x": 1060, "y": 151, "w": 10, "h": 25, "track_id": "...",
//                            "attributes": {"state": "red", "pictogram": "circle",
//                                           "occlusion": "not_occluded", ...}}]}]}
//
// Boxes are whole pixels already; the class comes from the "state" and
// "pictogram" attributes.
#include <nlohmann/json.hpp>

#include "conversion_steps.h"
#include "json_document.h"

namespace tl {
namespace {

// Gives "" for a key that is absent or holds something other than a string, so an odd attribute
// never throws. The caller then sees a value that matches none of the words it compares with.
std::string attribute(const nlohmann::json& attributes, const char* key) {
  const auto it = attributes.find(key);
  return it != attributes.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

// Walks photographs and their labels once, appending rows as it goes, so rows written before a
// failure remain in `conversion`. A missing "image_path" or coordinate throws and fails the file;
// an unknown state or an empty box drops just that label.
bool convertDriveU(const std::string& text, const ConversionOptions& options,
                   Conversion& conversion, std::string& error) {
  nlohmann::json document;
  if (!parseJsonDocument(text, document, error)) return false;
  try {
    // The order of the tests matters: `document` is not const, so [] on an absent key would insert
    // a null instead of reporting it.
    if (!document.is_object() || !document.contains("images") || !document["images"].is_array()) {
      error = "expected an object with a list \"images\"";
      return false;
    }
    for (const nlohmann::json& image : document["images"]) {
      const std::string file = photographPath(image.at("image_path").get<std::string>(), options);
      if (file.empty()) {
        conversion.skipped.push_back("a photograph without a path");
        continue;
      }
      if (image.contains("labels") && !image["labels"].is_array()) {
        error = file + ": \"labels\" is " + std::string(image["labels"].type_name()) +
                ", not a list";
        return false;
      }
      std::size_t lights = 0;
      // A photograph without "labels" gets an empty list here, runs no pass of the loop and is
      // written by addPhotograph below.
      for (const nlohmann::json& label : image.value("labels", nlohmann::json::array())) {
        const nlohmann::json attributes = label.value("attributes", nlohmann::json::object());
        const std::string state = attribute(attributes, "state");
        const std::string pictogram = attribute(attributes, "pictogram");
        bool notForCars = false;
        const std::optional<LightClass> lightClass =
            driveuLightClass(state, pictogram, notForCars);
        // Comes before the pictogram is counted, so a tram lamp with an unlisted state appears in
        // unmappedClasses alone, not in writtenAsUnknown as well.
        if (!lightClass) {
          ++conversion.unmappedClasses["state " + state];
          continue;
        }
        if (notForCars) ++conversion.writtenAsUnknown["pictogram " + pictogram];
        const double x = label.at("x").get<double>(), y = label.at("y").get<double>();
        // The format stores a size, the helper takes corners: x 1060, y 151, w 10, h 25 become
        // (1060, 151) and (1070, 176).
        const std::optional<cv::Rect> box =
            boxBetweenCorners(x, y, x + label.at("w").get<double>(),
                              y + label.at("h").get<double>());
        if (!box) {
          conversion.skipped.push_back(file + ": a box outside the photograph or empty");
          continue;
        }
        // Only this exact word counts as occluded; a missing attribute reads as "" and leaves the
        // light visible. A light already unknown through its pictogram is not counted again, since
        // addLight skips the colour "unknown".
        const bool occluded = attribute(attributes, "occlusion") == "occluded";
        addLight(conversion, file, *box, *lightClass, occluded, options);
        ++lights;
      }
      // Counts rows written, not labels read, so a photograph whose labels were all dropped is
      // still listed.
      if (lights == 0) addPhotograph(conversion, file);
    }
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace tl
