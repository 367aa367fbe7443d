#include "tl/core/housing_hypotheses.h"

#include <algorithm>
#include <cmath>

namespace tl {
namespace {

// A head is a column (or row) of square slots, one per lamp; its box is
// the slots side by side.
int lampsOf(HousingLayout layout) { return layout == HousingLayout::TwoStacked ? 2 : 3; }

int roundToPixel(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

const std::vector<LayoutWidths>& housingLayoutWidths() {
  // The label's width over the blob's diameter has a median of 2.3 to 2.6
  // on real streets; geometric steps of about 1.3 keep every width in
  // between within reach of an overlap of one half.
  static const std::vector<LayoutWidths> widths = {
      {HousingLayout::ThreeStacked, 0.7f, {2.0f, 2.9f}},
      {HousingLayout::TwoStacked, 0.8f, {1.7f, 2.4f, 3.4f, 4.8f}},
      {HousingLayout::ThreeSideBySide, 0.8f, {2.5f}},
  };
  return widths;
}

cv::Rect lampSquare(const WideLamp& lamp) {
  const double side = std::max(2.0, static_cast<double>(lamp.diameter));
  return cv::Rect(roundToPixel(lamp.centreX - 0.5 * side), roundToPixel(lamp.centreY - 0.5 * side),
                  roundToPixel(side), roundToPixel(side));
}

void appendHousingHypotheses(const WideLamp& lamp, std::size_t lampIndex,
                             std::vector<HousingHypothesis>& hypotheses) {
  const cv::Rect lampBox = lampSquare(lamp);
  for (const LayoutWidths& layoutWidths : housingLayoutWidths()) {
    const HousingLayout layout = layoutWidths.layout;
    const int lamps = lampsOf(layout);
    // Red takes the first slot, green the last.
    const int slot = lamp.lampColour == LampColour::Green ? lamps - 1 : 0;
    for (const float factor : layoutWidths.slotOverDiameter) {
      const double pitch = std::max(3.0, static_cast<double>(factor) * lamp.diameter);
      const double slotLength = pitch * layoutWidths.slotLength;
      const double along = slotLength * lamps;
      double left, top, width, height;
      if (!isRowOfLamps(layout)) {
        width = pitch;
        height = along;
        left = lamp.centreX - 0.5 * pitch;
        top = lamp.centreY - (slot + 0.5) * slotLength;
      } else {
        width = along;
        height = pitch;
        left = lamp.centreX - (slot + 0.5) * slotLength;
        top = lamp.centreY - 0.5 * pitch;
      }
      const cv::Rect box(roundToPixel(left), roundToPixel(top), roundToPixel(width),
                         roundToPixel(height));
      hypotheses.push_back(HousingHypothesis{lampIndex, lamp.lampColour, layout, box, lampBox});
    }
  }
}

}  // namespace tl
