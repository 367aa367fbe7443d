#include "light_types.h"

#include "tl/core/types.h"

namespace tl {

int32_t lightTypeOf(const std::string& colour, const std::string& shape) {
  int32_t offset = 0;
  if (colour == "red") {
    offset = LightType::RedRound;
  } else if (colour == "green") {
    offset = LightType::GreenRound;
  } else {
    return 0;
  }
  // Within a colour the LightTypes run round, left, right, up.
  if (shape == "round") return offset;
  if (shape == "left") return offset + 1;
  if (shape == "right") return offset + 2;
  if (shape == "up") return offset + 3;
  return 0;
}

std::string colourOfLightType(int32_t lightType) {
  if (lightType >= LightType::RedRound && lightType <= LightType::RedUpArrow) return "red";
  if (lightType >= LightType::GreenRound && lightType <= LightType::GreenUpArrow) return "green";
  return "";
}

std::string shapeOfLightType(int32_t lightType) {
  if (colourOfLightType(lightType).empty()) return "";
  static const char* const kShapes[] = {"round", "left", "right", "up"};
  return kShapes[(lightType - 1) % 4];
}

}  // namespace tl
