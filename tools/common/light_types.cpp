#include "light_types.h"

#include "tl/core/types.h"

namespace tl {
namespace {

// The index of `word` in `words`, or -1.
template <std::size_t N>
int indexOf(const std::string& word, const char* const (&words)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (word == words[i]) return static_cast<int>(i);
  return -1;
}

bool isLightType(int32_t lightType) {
  return lightType >= LightType::First && lightType <= LightType::Last;
}

}  // namespace

int32_t lightTypeOf(const std::string& colour, const std::string& shape) {
  const int lampColour = indexOf(colour, kLampColourWords);
  const int shapeIndex = indexOf(shape, kShapeWords);
  if (lampColour < 0 || shapeIndex < 0) return 0;
  return lightTypeOf(lampColour, static_cast<Shape>(shapeIndex));
}

std::string colourOfLightType(int32_t lightType) {
  return isLightType(lightType) ? kLampColourWords[lampColourOf(lightType)] : "";
}

std::string shapeOfLightType(int32_t lightType) {
  return isLightType(lightType) ? kShapeWords[static_cast<int>(shapeOf(lightType))] : "";
}

}  // namespace tl
