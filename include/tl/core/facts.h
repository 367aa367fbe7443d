// The cascade's facts: lamp colours, shapes, light types, the five
// classifier roles, the patch sizes, the descriptors' cells and blocks, and
// the feature lengths that follow from them. Every other file takes them
// from here, so the detector, the trainer and the generator cannot drift
// apart.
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

// Red and green, the colours the cascade classifies, and their words (in
// labels.csv, the report lines and the tools' tables), by LampColour.
constexpr int kLitColourCount = 2;
inline constexpr const char* kLampColourWords[kLitColourCount] = {"red", "green"};

// Shape of a lit lamp, in the order the cascade tries them: the first
// positive shape classifier decides, and the right arrow, which has no
// classifier of its own, is what is left.
enum class Shape { Round, LeftArrow, UpArrow, RightArrow };
constexpr int kShapeCount = 4;

// The word of each Shape in labels.csv and beside a drawn box, and in the
// report line.
inline constexpr const char* kShapeWords[kShapeCount] = {"round", "left", "up", "right"};
inline constexpr const char* kShapeReportWords[kShapeCount] = {"round", "left arrow", "up arrow",
                                                               "right arrow"};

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
constexpr int32_t First = RedRound;
constexpr int32_t Last = GreenUpArrow;
}  // namespace LightType

// The LightType of a red or green lamp of `shape`.
constexpr int32_t lightTypeOf(int32_t lampColour, Shape shape) {
  constexpr int32_t kRed[kShapeCount] = {LightType::RedRound, LightType::RedLeftArrow,
                                         LightType::RedUpArrow, LightType::RedRightArrow};
  constexpr int32_t kGreen[kShapeCount] = {LightType::GreenRound, LightType::GreenLeftArrow,
                                           LightType::GreenUpArrow, LightType::GreenRightArrow};
  return (lampColour == LampColour::Green ? kGreen : kRed)[static_cast<int>(shape)];
}

// The lamp colour and shape of a LightType from First to Last.
constexpr int32_t lampColourOf(int32_t lightType) {
  return lightType >= LightType::GreenRound ? LampColour::Green : LampColour::Red;
}
constexpr Shape shapeOf(int32_t lightType) {
  constexpr Shape kShapes[4] = {Shape::Round, Shape::LeftArrow, Shape::RightArrow, Shape::UpArrow};
  return kShapes[(lightType - LightType::First) % 4];
}

// The classifiers of the cascade, by their index in the classifier file:
// the housing classifier of each lamp colour, then one per shape but the
// right arrow.
namespace ClassifierRole {
constexpr int RedHousing = 0;
constexpr int GreenHousing = 1;
constexpr int RoundLamp = 2;
constexpr int LeftArrowLamp = 3;
constexpr int UpArrowLamp = 4;
}  // namespace ClassifierRole
constexpr int kClassifierRoles = 5;
// What each classifier tells, in the trainer's words.
inline constexpr const char* kClassifierRoleNames[kClassifierRoles] = {
    "red housing", "green housing", "round lamp", "left-arrow lamp", "up-arrow lamp"};
constexpr int kHousingClassifiers = kLitColourCount;  // one per lit colour

// The housing classifier of a red or green lamp.
constexpr int housingRoleOf(int32_t lampColour) {
  return lampColour == LampColour::Green ? ClassifierRole::GreenHousing
                                         : ClassifierRole::RedHousing;
}
constexpr bool isHousingRole(int role) { return role < kHousingClassifiers; }

// The fixed patches the descriptors see: the housing 30 wide and 60 high,
// the lamp 40 x 40.
constexpr int kHousingPatchWidth = 30;
constexpr int kHousingPatchHeight = 60;
constexpr int kLampPatchSide = 40;

// The orientation descriptor's cells, blocks and stride in pixels, and its
// bins per cell; the colour descriptor's blocks and bins per channel.
constexpr int kCellSize = 5;
constexpr int kBlockSize = 10;
constexpr int kBlockStride = 5;
constexpr int kOrientationBins = 9;
constexpr int kColourBlockSize = 5;
constexpr int kColourBinCount = 10;
constexpr int kColourChannels = 3;

constexpr int orientationFeatureLength(int width, int height) {
  const int blocks =
      ((width - kBlockSize) / kBlockStride + 1) * ((height - kBlockSize) / kBlockStride + 1);
  const int cellsPerBlock = (kBlockSize / kCellSize) * (kBlockSize / kCellSize);
  return blocks * cellsPerBlock * kOrientationBins;
}
constexpr int colourFeatureLength(int width, int height) {
  return (width / kColourBlockSize) * (height / kColourBlockSize) * kColourChannels *
         kColourBinCount;
}

// The housing features: orientation then colour values of the housing
// patch; the lamp features: orientation values of the lamp patch.
constexpr int kHousingFeatureLength =
    orientationFeatureLength(kHousingPatchWidth, kHousingPatchHeight) +
    colourFeatureLength(kHousingPatchWidth, kHousingPatchHeight);
constexpr int kLampFeatureLength = orientationFeatureLength(kLampPatchSide, kLampPatchSide);
static_assert(kHousingFeatureLength == 4140, "the classifier files hold 4140 housing weights");
static_assert(kLampFeatureLength == 1764, "the classifier files hold 1764 lamp weights");

// The features a classifier of `role` scores, and so its weight count.
constexpr int featureLengthOfRole(int role) {
  return isHousingRole(role) ? kHousingFeatureLength : kLampFeatureLength;
}

// The weight counts of a set of the five classifiers, in role order.
inline std::vector<int32_t> classifierLengths() {
  std::vector<int32_t> lengths;
  for (int role = 0; role < kClassifierRoles; ++role) lengths.push_back(featureLengthOfRole(role));
  return lengths;
}

}  // namespace tl
