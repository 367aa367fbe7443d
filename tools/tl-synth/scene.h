// One labelled street photograph.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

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

// Photograph `index` of the set made from `seed`. It depends on nothing
// else, so a photograph is the same whatever the size of the set.
Photograph makePhotograph(uint64_t seed, uint32_t index, const cv::Size& size);

}  // namespace tl::synth
