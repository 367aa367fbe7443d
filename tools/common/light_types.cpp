/*
 * Translates label words to the detector's colours, shapes and LightTypes, and back. A word's
 * position in its table is its value, so the tables' order matters. Words without a match come
 * back as -1, nullopt or 0, by function.
 */
#include "light_types.h"

#include "tl/core/light_type_names.h"

namespace tl {
namespace {

// The index of `word` in `words`, or -1.
template <std::size_t N>
int indexOf(const std::string& word, const char* const (&words)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (word == words[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

int32_t lampColourOfWord(const std::string& colour) {
  for (int i = 0; i < kLitColourCount; ++i)
    if (colour == kLampColours[i].word) return i;
  return -1;
}

std::optional<Shape> shapeOfWord(const std::string& shape) {
  const int index = indexOf(shape, kShapeWords);
  if (index < 0) return std::nullopt;
  // Right only while kShapeWords lists its words in the order of Shape's values.
  return static_cast<Shape>(index);
}

int32_t lightTypeOf(const std::string& colour, const std::string& shape) {
  const int32_t lampColour = lampColourOfWord(colour);
  const std::optional<Shape> lampShape = shapeOfWord(shape);
  if (lampColour < 0 || !lampShape) return 0;
  // The row found above picks the colour value; this calls the overload taking a colour and a
  // Shape.
  return lightTypeOf(kLampColours[lampColour].colour, *lampShape);
}

std::string colourOfLightType(int32_t lightType) {
  return isLightType(lightType) ? colourName(lampColourOf(lightType)) : "";
}

std::string shapeOfLightType(int32_t lightType) {
  return isLightType(lightType) ? shapeName(shapeOf(lightType)) : "";
}

}  // namespace tl
