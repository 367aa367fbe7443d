// The wide search's housing boxes around one lamp: several layouts of a
// head, the lamp in the place its colour takes in each, at several widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/adaptive_lamps.h"

namespace tl {

// How the lamps of a head are arranged.
enum class HousingLayout {
  ThreeStacked,   // three lamps one above the other
  TwoStacked,     // two lamps one above the other
  ThreeSideBySide // three lamps in a row
};

// Whether a head of `layout` runs across (a row of lamps) rather than down.
constexpr bool isRowOfLamps(HousingLayout layout) {
  return layout == HousingLayout::ThreeSideBySide;
}

// One housing box to be tried for one lamp.
struct HousingHypothesis {
  std::size_t lamp;  // index of the lamp in the photograph's list
  LampColour lampColour;
  HousingLayout layout;
  cv::Rect housingBox;  // may reach beyond the photograph
  cv::Rect lampBox;     // the lamp's square within it
};

// The widths of a head's lamp slot over the lamp's diameter that are tried
// for each layout, so that housings up to about five lamp diameters wide
// are reached.
// A slot is `slotLength` of the housing's width long along the row of lamps
// (real slots are a little shorter than wide).
struct LayoutWidths {
  HousingLayout layout;
  float slotLength;
  std::vector<float> slotOverDiameter;
};
const std::vector<LayoutWidths>& housingLayoutWidths();

// At most this many hypotheses per photograph.
constexpr std::size_t kWideHypothesisLimit = 2000;

// The hypotheses of `lamp` (index `lampIndex`): for each layout and width,
// the box whose slot holds the lamp where its colour sits (red at the top
// or left, green at the bottom or right). Boxes are whole pixels, at least
// one lamp across.
void appendHousingHypotheses(const WideLamp& lamp, std::size_t lampIndex,
                             std::vector<HousingHypothesis>& hypotheses);

// The box of a lamp: a square of its diameter (at least 2 pixels) about its
// centre.
cv::Rect lampSquare(const WideLamp& lamp);

}  // namespace tl
