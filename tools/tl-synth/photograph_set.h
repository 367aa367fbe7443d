// Writing a numbered set of photographs and their labels.csv.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

#include "scene.h"

namespace tl::synth {

struct SetRequest {
  std::string folder;  // must exist
  uint64_t seed = 0;
  uint32_t count = 0;
  cv::Size size;
  int jobs = 1;  // photographs made at once; the files do not depend on it
  SceneKind kind = SceneKind::Lights;
  HeadLooks looks;
};

// Writes photographs 0001.jpg ... and labels.csv into the folder. Returns
// false with `error` set when a file cannot be made; `lights` is the number
// of labelled lights.
bool writePhotographSet(const SetRequest& request, int64_t& lights, std::string& error);

}  // namespace tl::synth
