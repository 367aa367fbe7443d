#include "light_classes.h"

#include <cctype>
#include <map>

namespace tl {
namespace {

// Lower case, letters and digits only: "Green_Straight", "green-straight"
// and "greenStraight" are one name.
std::string normalised(const std::string& name) {
  std::string key;
  for (unsigned char c : name) {
    if (std::isalnum(c)) key += static_cast<char>(std::tolower(c));
  }
  return key;
}

// Keys are normalised names. "Straight" and "forward" arrows point up; a
// lamp with two arrows has no single shape of the detector.
const std::map<std::string, LightClass>& classTable() {
  static const std::map<std::string, LightClass> table = {
      // LISA annotation tags
      {"stop", {"red", "round"}},
      {"stopleft", {"red", "left"}},
      {"go", {"green", "round"}},
      {"goleft", {"green", "left"}},
      {"goforward", {"green", "up"}},
      {"warning", {"yellow", "round"}},
      {"warningleft", {"yellow", "left"}},
      // Bosch labels (and the plain colour names of other sets)
      {"red", {"red", "round"}},
      {"redleft", {"red", "left"}},
      {"redright", {"red", "right"}},
      {"redstraight", {"red", "up"}},
      {"redstraightleft", {"red", "unknown"}},
      {"redstraightright", {"red", "unknown"}},
      {"green", {"green", "round"}},
      {"greenleft", {"green", "left"}},
      {"greenright", {"green", "right"}},
      {"greenstraight", {"green", "up"}},
      {"greenstraightleft", {"green", "unknown"}},
      {"greenstraightright", {"green", "unknown"}},
      {"yellow", {"yellow", "round"}},
      {"off", {"off", "unknown"}},
      // this project's light types, as tl-detect names them
      {"redround", {"red", "round"}},
      {"redup", {"red", "up"}},
      {"greenround", {"green", "round"}},
      {"greenup", {"green", "up"}},
      // a light without its state, as COCO and many VOC sets label it
      {"trafficlight", {"unknown", "unknown"}},
      // the other categories of this project's COCO ground truth
      {"redunknown", {"red", "unknown"}},
      {"greenunknown", {"green", "unknown"}},
      {"unknown", {"unknown", "unknown"}},
  };
  return table;
}

}  // namespace

std::optional<LightClass> lightClassNamed(const std::string& name) {
  const auto it = classTable().find(normalised(name));
  if (it == classTable().end()) return std::nullopt;
  return it->second;
}

std::optional<LightClass> driveuLightClass(const std::string& state, const std::string& pictogram,
                                           bool& notForCars) {
  static const std::map<std::string, std::string> colours = {
      {"red", "red"},   {"green", "green"}, {"yellow", "yellow"},
      {"off", "off"},   {"unknown", "unknown"},
      {"red_yellow", "unknown"},  // both lamps lit: neither colour alone
  };
  static const std::map<std::string, std::string> shapes = {
      {"circle", "round"},
      {"arrow_left", "left"},
      {"arrow_right", "right"},
      {"arrow_straight", "up"},
  };
  notForCars = pictogram == "tram" || pictogram == "pedestrian" || pictogram == "bicycle" ||
               pictogram == "pedestrian_bicycle";
  const auto colour = colours.find(state);
  if (colour == colours.end()) return std::nullopt;
  if (notForCars) return LightClass{"unknown", "unknown"};
  const auto shape = shapes.find(pictogram);
  return LightClass{colour->second, shape == shapes.end() ? "unknown" : shape->second};
}

}  // namespace tl
