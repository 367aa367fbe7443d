#include "scene.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "camera.h"
#include "palette.h"
#include "random.h"
#include "scenery.h"
#include "traffic_light.h"

namespace tl::synth {
namespace {

constexpr int kSmallestLamp = 6;
constexpr int kLargestLamp = 50;
// Free pixels kept around a housing: more than the 5 x 5 closing can bridge
// from a lamp that sits half a lamp size inside the housing.
constexpr int kHousingMargin = 6;

bool insidePhotograph(const cv::Rect& box, const cv::Size& size) {
  // The detector's boxes never reach the last column or row.
  return box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width - 1 &&
         box.y + box.height <= size.height - 1;
}

cv::Rect withMargin(const cv::Rect& box, int margin) {
  return cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin);
}

// A position in [0, room], now and then pressed against one end.
int placeAlong(Random& random, int room) {
  if (room <= 0) return 0;
  const int pick = random.weighted({0.08, 0.84, 0.08});
  if (pick == 0) return 0;
  if (pick == 2) return room;
  return random.uniformInt(0, room);
}

std::vector<TrafficLight> placeLights(Random& random, const cv::Size& size) {
  std::vector<TrafficLight> lights;
  const int largest = std::min(
      {kLargestLamp, static_cast<int>((size.height - 2) / 4.3) - 1, (size.width - 2) / 2 - 1});
  if (largest < kSmallestLamp || random.chance(0.06)) return lights;
  const int wanted = random.uniformInt(1, 6);
  for (int n = 0; n < wanted; ++n) {
    const bool red = random.chance(0.5);
    const LampShape shape = static_cast<LampShape>(random.uniformInt(0, 3));
    const int cell = random.uniformInt(kSmallestLamp, largest);
    for (int attempt = 0; attempt < 20; ++attempt) {
      // Housings mostly hang in the upper part of the view.
      const int housingHeight = static_cast<int>(std::ceil(4.3 * cell)) + 1;
      const int roomX = size.width - 1 - 2 * cell - 1;
      const int roomY = size.height - 1 - housingHeight;
      const int hx = placeAlong(random, roomX);
      const int hy =
          random.chance(0.7) ? placeAlong(random, roomY * 2 / 3) : placeAlong(random, roomY);
      const int lampOffsetY = static_cast<int>(std::lround((red ? 0.5 : 2.8) * cell));
      const cv::Point lampTopLeft(hx + static_cast<int>(std::lround(0.5 * cell)), hy + lampOffsetY);
      TrafficLight light = makeTrafficLight(red, shape, cell, lampTopLeft);
      // The housing follows the lit box with its half-pixel offsets rounded to
      // even, so at a border it can come out a pixel over: move the lamp in.
      if (light.housing.x < 0)
        light = makeTrafficLight(red, shape, cell, lampTopLeft + cv::Point(-light.housing.x, 0));
      if (light.housing.y < 0)
        light = makeTrafficLight(red, shape, cell, lampTopLeft + cv::Point(0, -light.housing.y));
      if (!insidePhotograph(light.housing, size)) continue;
      const bool apart = std::none_of(lights.begin(), lights.end(), [&](const TrafficLight& other) {
        return (withMargin(other.housing, kHousingMargin) & light.housing).area() > 0;
      });
      if (!apart) continue;
      lights.push_back(std::move(light));
      break;
    }
  }
  return lights;
}

// A pole from the housing down to the ground, or an arm from above.
void drawMounting(cv::Mat& image, Random& random, const cv::Rect& housing, int groundRow) {
  const cv::Scalar metal = quietColour(random, cv::Scalar(90, 92, 95), cv::Scalar(35, 35, 35));
  const int thickness = std::max(2, housing.width / 5);
  const int centre = housing.x + housing.width / 2;
  if (random.chance(0.6)) {
    const int bottom = std::max(groundRow, housing.y + housing.height);
    cv::rectangle(image,
                  cv::Rect(centre - thickness / 2, housing.y + housing.height / 2, thickness,
                           bottom - housing.y - housing.height / 2),
                  metal, cv::FILLED);
  } else {
    const int armRow = std::max(0, housing.y - random.uniformInt(2, housing.width));
    cv::rectangle(image,
                  cv::Rect(centre - thickness / 2, armRow, thickness, housing.y - armRow + 1),
                  metal, cv::FILLED);
    const int armEnd = random.chance(0.5) ? 0 : image.cols;
    const int left = std::min(armEnd, centre);
    cv::rectangle(image,
                  cv::Rect(left, armRow - thickness / 2, std::abs(armEnd - centre), thickness),
                  metal, cv::FILLED);
  }
}

}  // namespace

Photograph makePhotograph(uint64_t seed, uint32_t index, const cv::Size& size) {
  std::seed_seq seeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), index};
  Random random(seeds);

  const std::vector<TrafficLight> lights = placeLights(random, size);
  KeepOut keepOut;
  for (const TrafficLight& light : lights) keepOut.add(withMargin(light.housing, kHousingMargin));

  cv::Mat image(size, CV_8UC3, cv::Scalar(128, 128, 128));
  const StreetLayout layout = chooseLayout(random, size);
  drawSky(image, random, layout);
  drawBuildings(image, random, layout, keepOut);
  drawTrees(image, random, layout, keepOut);
  drawRoad(image, random, layout, keepOut);
  drawStreetObjects(image, random, layout, keepOut);
  for (const TrafficLight& light : lights) {
    drawMounting(image, random, light.housing, layout.roadTop + (size.height - layout.roadTop) / 3);
  }
  for (const TrafficLight& light : lights) drawTrafficLight(image, light, random);
  applyCamera(image, random);

  Photograph photograph;
  photograph.jpeg = encodeJpeg(image, random);
  for (const TrafficLight& light : lights) {
    photograph.lights.push_back(
        {light.housing, light.red ? "red" : "green", shapeWord(light.shape)});
  }
  return photograph;
}

}  // namespace tl::synth
