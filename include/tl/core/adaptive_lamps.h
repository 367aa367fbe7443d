// The wide search's lamp finder: bright spots of a few sizes whose colour
// is read from a saturation-weighted hue vote over the spot and its rim, so
// that weakly saturated lamps and lamps washed out to a white core with a
// coloured rim are found as well as the vivid ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "tl/core/types.h"

namespace tl {

// One lit lamp as the wide search sees it: a red or green disc.
struct WideLamp {
  LampColour lampColour;
  float centreX;
  float centreY;
  float diameter;  // the spot's longer side in pixels
  float evidence;  // larger is surer; lamps are kept in this order
};

// At most this many lamps per photograph, the surest first, so that the
// time a photograph takes stays bounded whatever it shows.
constexpr std::size_t kWideLampLimit = 300;

// The sides of the brightness top-hats' square kernels. A small kernel keeps
// small lamps apart that a large one would merge into the bright sky
// behind them; a spot is taken from the smallest kernel it fits.
inline constexpr int kTopHatKernels[] = {5, 9, 15, 25};

// The brightness of a BGR photograph (8-bit): HSV's value, the largest
// of the three channels, for the wide search's lamp finder and its early
// rejection.
cv::Mat brightnessOf(const cv::Mat& photograph);

// Lamps of red or green found in the BGR `photograph`, the surest first,
// at most `limit` (kWideLampLimit unless told). Spots of about 3 pixels
// across and more are found. A photograph that is empty or not 8-bit BGR
// gives none.
std::vector<WideLamp> findAdaptiveLamps(const cv::Mat& photograph,
                                        std::size_t limit = kWideLampLimit);
// The same with the photograph's brightness (brightnessOf), which the wide
// search computes once for every stage.
std::vector<WideLamp> findAdaptiveLamps(const cv::Mat& photograph, const cv::Mat& value,
                                        std::size_t limit);

// The lamp of a Candidate of the classic colour stage: its box's centre and
// longer side, with `evidence`.
WideLamp lampOfCandidate(const Candidate& candidate, float evidence);

// The lamps of the wide search: those of the classic `candidates` first
// (their colour tests are the surest evidence), then the adaptive ones that
// do not repeat a lamp already held, at most `limit` in all.
std::vector<WideLamp> mergeLamps(const std::vector<Candidate>& candidates,
                                 const std::vector<WideLamp>& adaptive,
                                 std::size_t limit = kWideLampLimit);

// What the hue vote over a spot and its rim says, for `saturation`-weighted
// pixels of OpenCV hue (0-180): the lamp colour (red or green, nothing
// when neither wins) and the share of the vote it won.
struct HueVote {
  double red = 0.0;
  double green = 0.0;
  double other = 0.0;  // yellow, blue, magenta: what no lit red or green lamp shows
  void add(int hue, int saturation);
  std::optional<LampColour> colour() const;
  double share() const;  // of the winning colour in the whole vote; 0 without a vote
};

}  // namespace tl
