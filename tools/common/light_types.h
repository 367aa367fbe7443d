// The words of labels.csv for the colours and shapes of the detector's
// LightTypes, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tl/core/facts.h"

namespace tl {

// The LampColour, as its row in kLampColours, of a colour word: 0 for "red",
// 1 for "green", -1 for any other (yellow, off, unknown), which no housing
// classifier learns.
int32_t lampColourOfWord(const std::string& colour);
// The Shape of a shape word; none for "unknown" and any other word.
std::optional<Shape> shapeOfWord(const std::string& shape);

// The LightType of a labelled colour and shape, or 0 when the pair names
// none (a colour other than red or green, or an unknown shape).
int32_t lightTypeOf(const std::string& colour, const std::string& shape);

// The colour word ("red", "green") and shape word ("round", "left", "up",
// "right") of a LightType; empty for a value that is not a LightType.
std::string colourOfLightType(int32_t lightType);
std::string shapeOfLightType(int32_t lightType);

}  // namespace tl
