// The names of lamp colours, shapes and light types in the files the
// programs write for other programs (detections, labels), from the words
// of facts.h.
#pragma once

#include <cstdint>
#include <string>

#include "tl/core/facts.h"

namespace tl {

// A colour's word; yellow, which has no row in kLampColours, its own.
constexpr const char* colourName(LampColour colour) {
  return isLitColour(colour) ? factsOf(colour).word : "yellow";
}

constexpr const char* shapeName(Shape shape) { return kShapeWords[static_cast<int>(shape)]; }

constexpr bool isLightType(int32_t lightType) {
  return lightType >= LightType::First && lightType <= LightType::Last;
}

// "red_round", "green_left", ... for a LightType from First to Last.
inline std::string lightTypeName(int32_t lightType) {
  return std::string(colourName(lampColourOf(lightType))) + "_" + shapeName(shapeOf(lightType));
}

}  // namespace tl
