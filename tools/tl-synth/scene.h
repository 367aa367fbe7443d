// One labelled street photograph.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "head_looks.h"

namespace tl::synth {

struct SceneLight {
  cv::Rect housing;    // lies wholly inside the photograph
  std::string colour;  // "red", "green", "yellow" or "off"
  std::string shape;   // "round", "left", "up", "right" or, unlit, "unknown"
};

struct Photograph {
  std::vector<uint8_t> jpeg;  // empty when encoding failed
  std::vector<SceneLight> lights;
};

// What the photographs of a set hold.
enum class SceneKind {
  // Streets with 0 to 5 upright heads, three lamps stacked.
  Lights,
  // Streets without any traffic light (every label row empty), crowded with
  // what real photographs hold and the detector may take for a lamp: deep
  // blue sky through foliage, sun specks, lit windows and their
  // reflections, car tail and brake lights near and far, street lamps,
  // signs, glare, heavy noise and JPEG blocking. Negatives only.
  Background,
  // Streets whose heads hold three lamps side by side (red on the left),
  // labelled as drawn: wider than tall.
  SideBySide,
  // Streets as Lights, but most heads hang in front of a dark crown or a
  // wall in shade close to their housing's colour, so the housing is barely
  // darker than what is around it.
  LowContrast,
  // Streets in flat, dull light as a dashcam sees them on an overcast day:
  // heads wider with smaller lamps, more than half on a backplate that the
  // label takes in (the whole head's box), their lit colour weakly saturated or
  // burnt out towards a tinted white (green ones from green to cyan), some
  // in front of a backdrop close to their colour, faded colours over the
  // whole frame, and cars close by whose number plates and tail lights
  // stand in a row as a head's lamps.
  WashedOut,
  // Streets as Lights, with more heads, most of them small (housings 12 to
  // 60 rows of a 960-row frame, lamps of 3 to 15 pixels), each drawn
  // through a lens (lens.h) and the frame through a camera's processing:
  // small lamps as real cameras show them, a blur with a clipped core.
  SmallLamps,
};

// Photograph `index` of the set of `kind` made from `seed`. It depends on
// nothing else, so a photograph is the same whatever the size of the set;
// the sets of one seed but different kinds share no scene. `looks` adds to
// what the kind draws (nothing by default).
Photograph makePhotograph(uint64_t seed, uint32_t index, const cv::Size& size,
                          SceneKind kind = SceneKind::Lights, const HeadLooks& looks = {});

}  // namespace tl::synth
