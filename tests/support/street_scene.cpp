/*
 * Draws a street from plain OpenCV shapes, so that tests know where each light stands.
 * drawStreetScene() paints the background, then for each light the pole, the housing and the
 * lamps, later shapes covering earlier ones. housingBox() and litLampBox() share their geometry
 * with the drawing, so a change of proportions moves the expected boxes too.
 */
#include "street_scene.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tl/core/types.h"

namespace tl::testing {
namespace {

// Colours (blue, green, red) chosen away from the colour tests' thresholds.
const cv::Scalar kSkyTop(205, 195, 185);
const cv::Scalar kSkyBottom(225, 220, 215);
const cv::Scalar kGreyBuilding(110, 110, 110);
const cv::Scalar kBeigeBuilding(150, 170, 180);
const cv::Scalar kWindow(70, 70, 70);
const cv::Scalar kRoad(80, 80, 80);
const cv::Scalar kLaneMark(235, 235, 235);
const cv::Scalar kPole(55, 55, 55);
const cv::Scalar kHousing(25, 25, 25);
const cv::Scalar kUnlitLamp(45, 45, 45);
const cv::Scalar kLitRed(40, 40, 240);
const cv::Scalar kLitGreen(150, 240, 40);

// Lamp centres below the housing's top edge, in lamp sizes: red, yellow, green.
constexpr double kLampCentreRows[3] = {1.0, 2.15, 3.3};

// For a housing at (100, 50) and lamp size 20, x is 120, the middle of the 40-pixel width, and the
// lamps lie at y = 70, 93 and 116.
cv::Point lampCentre(const DrawnLight& light, int lamp) {
  return {light.housingTopLeft.x + light.lampSize,
          light.housingTopLeft.y +
              static_cast<int>(std::lround(kLampCentreRows[lamp] * light.lampSize))};
}

void drawBackground(cv::Mat& scene) {
  // 360 rows put the horizon at row 198.
  const int horizon = scene.rows * 11 / 20;
  for (int row = 0; row < horizon; ++row) {
    const double t = static_cast<double>(row) / horizon;
    cv::line(scene, {0, row}, {scene.cols - 1, row}, kSkyTop * (1.0 - t) + kSkyBottom * t);
  }
  // A row of buildings standing on the horizon.
  const int buildingWidth = std::max(scene.cols / 6, 8);
  for (int left = 0, index = 0; left < scene.cols; left += buildingWidth, ++index) {
    // Heights cycle through 18, 25 and 32 percent of the rows: with 360 rows, 64, 90 and 115
    // pixels.
    const int top = horizon - scene.rows * (18 + 7 * (index % 3)) / 100;
    const cv::Rect building(left, top, buildingWidth - 2, horizon - top);
    cv::rectangle(scene, building, index % 2 ? kBeigeBuilding : kGreyBuilding, cv::FILLED);
    // The bounds keep each 6 by 8 window inside its building and above the horizon.
    for (int y = top + 6; y + 8 < horizon; y += 14)
      for (int x = left + 5; x + 8 < left + buildingWidth - 4; x += 12)
        cv::rectangle(scene, cv::Rect(x, y, 6, 8), kWindow, cv::FILLED);
  }
  cv::rectangle(scene, cv::Rect(0, horizon, scene.cols, scene.rows - horizon), kRoad, cv::FILLED);
  const int laneRow = horizon + (scene.rows - horizon) / 2;
  for (int x = 0; x < scene.cols; x += 40)
    cv::rectangle(scene, cv::Rect(x, laneRow, 20, 3), kLaneMark, cv::FILLED);
}

}  // namespace

cv::Rect housingBox(const DrawnLight& light) {
  // Lamp size 20 gives a housing of 40 by 86 pixels.
  return {light.housingTopLeft.x, light.housingTopLeft.y, 2 * light.lampSize,
          static_cast<int>(std::lround(4.3 * light.lampSize))};
}

cv::Rect litLampBox(const DrawnLight& light) {
  const int radius = light.lampSize / 2;
  const cv::Point centre = lampCentre(light, light.lampColour == LampColour::Red ? 0 : 2);
  // The extra pixel is the centre itself: radius 10 spans 21 pixels. The red lamp of the light at
  // (100, 50) gets the box (110, 60, 21, 21).
  return {centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1};
}

cv::Mat drawStreetScene(const cv::Size& size, const std::vector<DrawnLight>& lights) {
  cv::Mat scene(size, CV_8UC3);
  drawBackground(scene);
  for (const DrawnLight& light : lights) {
    const cv::Rect housing = housingBox(light);
    // The pole is at least 2 pixels wide and runs from the housing to the lower edge of the scene;
    // its height is held at 0 when the housing reaches past that edge.
    const int poleWidth = std::max(light.lampSize / 3, 2);
    cv::rectangle(scene,
                  cv::Rect(housing.x + housing.width / 2 - poleWidth / 2, housing.br().y, poleWidth,
                           std::max(size.height - housing.br().y, 0)),
                  kPole, cv::FILLED);
    cv::rectangle(scene, housing, kHousing, cv::FILLED);
    // A colour other than Red lights the bottom lamp, the same choice as in litLampBox().
    const int litLamp = light.lampColour == LampColour::Red ? 0 : 2;
    const cv::Scalar litColour = light.lampColour == LampColour::Red ? kLitRed : kLitGreen;
    // LINE_8 draws without smoothing, so the lamps' edges hold no blended colours.
    for (int lamp = 0; lamp < 3; ++lamp)
      cv::circle(scene, lampCentre(light, lamp), light.lampSize / 2,
                 lamp == litLamp ? litColour : kUnlitLamp, cv::FILLED, cv::LINE_8);
  }
  return scene;
}

}  // namespace tl::testing
