// The cascade's facts: lamp colours, shapes, light types, the five
// classifier roles, the patch sizes, the descriptors' cells and blocks, and
// the feature lengths that follow from them. Every other file takes them
// from here, so the detector, the trainer and the generator cannot drift
// apart.
#pragma once

#include <cstdint>
#include <vector>

namespace tl {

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

// Colour of a lit lamp, as carried by a Candidate. A colour the cascade
// classifies is its row in kLampColours. No colour test marks yellow, so
// yellow has no row and no Candidate of the detector carries it.
enum class LampColour : int32_t { Red = 0, Green = 1, Yellow = 2 };

// A pixel is lit in a colour when its lamp score, the weighted sum of its
// channels, lies strictly above this.
constexpr double kLampScoreThreshold = 75.0;

// A lamp colour's test: the score's weights of blue, green and red, each
// ten thousand times the weight, so whole numbers. The weights have four
// decimals, so a pixel's scaled score is exact in 32 bits.
struct LampTest {
  int32_t blue, green, red;
};
constexpr int32_t kLampTestScale = 10000;

// The colour a lamp's boxes and labels are drawn in, in the photograph's
// channel order.
struct DrawnColour {
  uint8_t blue, green, red;
};

// Everything that differs between lamp colours. Adding a colour means
// adding a row here (and to LampColour), then its housing classifier role
// and light types.
struct LampColourFacts {
  LampColour colour;
  const char* word;  // in labels.csv, the report lines and the tools' tables
  DrawnColour drawn;
  // The housing's top lies this many lamp sizes above the lamp's top: a
  // red lamp sits near the top of its housing, a green one near the bottom.
  double housingLampOffset;
  LampTest test;
  int housingRole;
  int32_t lightTypes[kShapeCount];  // by Shape
};

// Red first, then green: the order in which Candidates are listed.
// clang-format off
inline constexpr LampColourFacts kLampColours[] = {
    // colour          word     drawn        offset  test (blue, green, red)
    {LampColour::Red,   "red",   {0, 0, 255}, 0.5,    {-6769, -8861, 15863},
     ClassifierRole::RedHousing,
     {LightType::RedRound, LightType::RedLeftArrow, LightType::RedUpArrow,
      LightType::RedRightArrow}},
    {LampColour::Green, "green", {0, 255, 0}, 2.8,    {8805, 23434, -31988},
     ClassifierRole::GreenHousing,
     {LightType::GreenRound, LightType::GreenLeftArrow, LightType::GreenUpArrow,
      LightType::GreenRightArrow}},
};
// clang-format on
// The colours the cascade classifies.
constexpr int kLitColourCount = static_cast<int>(sizeof(kLampColours) / sizeof(kLampColours[0]));
constexpr int kHousingClassifiers = kLitColourCount;  // one per lit colour

// Whether `colour` has a row in kLampColours; its row.
constexpr bool isLitColour(LampColour colour) {
  return static_cast<int32_t>(colour) >= 0 && static_cast<int32_t>(colour) < kLitColourCount;
}
constexpr int colourIndex(LampColour colour) { return static_cast<int>(colour); }
constexpr const LampColourFacts& factsOf(LampColour colour) {
  return kLampColours[colourIndex(colour)];
}

namespace detail {
constexpr bool rowsAreInColourOrder() {
  for (int i = 0; i < kLitColourCount; ++i) {
    if (colourIndex(kLampColours[i].colour) != i || kLampColours[i].housingRole != i) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::rowsAreInColourOrder(),
              "row k of kLampColours is LampColour k, scored by housing classifier k");

// The words alone, by LampColour, for tables with one column per colour.
struct LampColourWords {
  const char* words[kLitColourCount];
  constexpr const char* operator[](int colour) const { return words[colour]; }
};
constexpr LampColourWords lampColourWords() {
  LampColourWords result{};
  for (int i = 0; i < kLitColourCount; ++i) result.words[i] = kLampColours[i].word;
  return result;
}
inline constexpr LampColourWords kLampColourWords = lampColourWords();

// The lamp score of one pixel (or of any colour, for the generator) in
// `colour`, in double precision: the red and the green products summed,
// then the blue one, each step rounded in that order.
constexpr double lampScore(LampColour colour, double blue, double green, double red) {
  const LampTest& test = factsOf(colour).test;
  const double scale = kLampTestScale;
  return (test.red / scale * red + test.green / scale * green) + test.blue / scale * blue;
}

// The LightType of a lit lamp of `colour` and `shape`.
constexpr int32_t lightTypeOf(LampColour colour, Shape shape) {
  return factsOf(colour).lightTypes[static_cast<int>(shape)];
}

// The lamp colour and shape of a LightType from First to Last.
constexpr LampColour lampColourOf(int32_t lightType) {
  for (const LampColourFacts& row : kLampColours) {
    for (const int32_t type : row.lightTypes) {
      if (type == lightType) return row.colour;
    }
  }
  return LampColour::Red;
}
constexpr Shape shapeOf(int32_t lightType) {
  constexpr Shape kShapes[4] = {Shape::Round, Shape::LeftArrow, Shape::RightArrow, Shape::UpArrow};
  return kShapes[(lightType - LightType::First) % 4];
}

// The housing classifier of a lit lamp.
constexpr int housingRoleOf(LampColour colour) { return factsOf(colour).housingRole; }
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
