// The records and codes shared by every stage of the detector.
#pragma once

#include <cstdint>
#include <vector>

#include "tl/core/facts.h"

namespace tl {

// One coloured blob of a lamp mask: its LampColour and bounding box.
struct Candidate {
  LampColour lampColour;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// One classified light: its LightType and the housing box at the scale
// that confirmed it.
struct Detection {
  int32_t lightType;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// A Detection with the score its housing classifier gave at the accepting
// scale step.
struct ScoredDetection {
  Detection detection;
  float housingScore;
};

inline bool operator==(const Candidate& a, const Candidate& b) {
  return a.lampColour == b.lampColour && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height;
}
inline bool operator==(const Detection& a, const Detection& b) {
  return a.lightType == b.lightType && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height;
}

using FeatureVector = std::vector<float>;

// The five (or more) linear classifiers of the cascade, as read from the
// classifier file, classifier k in ClassifierRole k.
struct ClassifierSet {
  int32_t count = 0;
  std::vector<int32_t> lengths;             // count weight counts
  std::vector<float> biases;                // count biases
  std::vector<std::vector<float>> weights;  // count weight vectors, vector k of lengths[k]
};

}  // namespace tl
