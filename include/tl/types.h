// The records and codes shared by every stage of the detector.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

// Colour of a lit lamp, as carried by a Candidate. No colour test marks
// yellow, so no Candidate of the detector carries it.
namespace LampColour {
constexpr int32_t Red = 0;
constexpr int32_t Green = 1;
constexpr int32_t Yellow = 2;
}  // namespace LampColour

// Colour and shape of a classified light, as carried by a Detection.
namespace LightType {
constexpr int32_t RedRound = 1;
constexpr int32_t RedLeftArrow = 2;
constexpr int32_t RedRightArrow = 3;
constexpr int32_t RedUpArrow = 4;
constexpr int32_t GreenRound = 5;
constexpr int32_t GreenLeftArrow = 6;
constexpr int32_t GreenRightArrow = 7;
constexpr int32_t GreenUpArrow = 8;
}  // namespace LightType

// One coloured blob of a lamp mask: its LampColour and bounding box.
struct Candidate {
  int32_t lampColour;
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
// classifier file. Classifier 0 scores red housings, 1 green housings, both
// on housing features; 2 round, 3 left-arrow and 4 up-arrow lamps on lamp
// features.
struct ClassifierSet {
  int32_t count = 0;
  std::vector<int32_t> lengths;             // count weight counts
  std::vector<float> biases;                // count biases
  std::vector<std::vector<float>> weights;  // count weight vectors, vector k of lengths[k]
};

// Lengths of the two feature vectors that verification builds at every
// scale step, and so the weight counts the cascade needs.
constexpr int kHousingFeatureLength = 4140;  // 1980 orientation + 2160 colour values
constexpr int kLampFeatureLength = 1764;     // orientation values of the 40 x 40 lamp patch

}  // namespace tl
