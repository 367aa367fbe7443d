// The categories of the COCO files the programs write and read: tl-detect's
// results, tl-labels' ground truth, tl-eval and the Python module all use
// this one table, so a results file and a ground-truth file always agree.
//
//   id  name            lights                                  in results
//   1   red_round       LightType 1 ... 8: id = LightType        yes
//   ... (red_left, red_right, red_up, green_round, green_left, green_right)
//   8   green_up
//   9   red_unknown     red, shape not known                     no
//   10  green_unknown   green, shape not known                   no
//   11  yellow          yellow                                   no, ignored region
//   12  off             unlit                                    no, ignored region
//   13  unknown         state not known                          no, ignored region
//
// A red or green light counts for its colour whatever its shape, as the
// evaluation counts it; the last three are what no evaluation counts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tl/core/light_type_names.h"

namespace tl {

namespace LightCategory {
constexpr int32_t RedUnknownShape = 9;
constexpr int32_t GreenUnknownShape = 10;
constexpr int32_t Yellow = 11;
constexpr int32_t Off = 12;
constexpr int32_t Unknown = 13;
constexpr int32_t First = LightType::First;
constexpr int32_t Last = Unknown;
}  // namespace LightCategory

// The name of a category from First to Last; empty for any other id.
inline std::string lightCategoryName(int32_t id) {
  if (isLightType(id)) return lightTypeName(id);
  switch (id) {
    case LightCategory::RedUnknownShape:
      return std::string(colourName(LampColour::Red)) + "_unknown";
    case LightCategory::GreenUnknownShape:
      return std::string(colourName(LampColour::Green)) + "_unknown";
    case LightCategory::Yellow: return "yellow";
    case LightCategory::Off: return "off";
    case LightCategory::Unknown: return "unknown";
    default: return "";
  }
}

// Lights of these categories are ignored regions: neither found nor missed.
constexpr bool isIgnoredLightCategory(int32_t id) {
  return id >= LightCategory::Yellow && id <= LightCategory::Unknown;
}


}  // namespace tl
