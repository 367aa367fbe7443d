#include "scene.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "camera.h"
#include "clutter.h"
#include "lens.h"
#include "palette.h"
#include "random.h"
#include "scenery.h"
#include "traffic_light.h"

namespace tl::synth {
namespace {

// Housing heights in pixels of a 960-row frame, drawn evenly on a log
// scale: street photographs hold lights far away and right overhead.
constexpr double kLowestHousing = 15.0;
constexpr double kTallestHousing = 150.0;
constexpr double kLowestSmallHousing = 12.0;
constexpr double kTallestSmallHousing = 60.0;
// A 720-row frame scales by 0.75, so its housings are about 11 to 112 rows high.
constexpr double kReferenceRows = 960.0;
// Frames smaller than this hold no lights.
constexpr int kSmallestFrameWidth = 40;
constexpr int kSmallestFrameHeight = 60;
// Free pixels kept around what a head draws, so heads stay apart and no
// distractor is drawn onto one.
constexpr int kHousingMargin = 6;

// In a frame 1280 wide, x + width may be at most 1279, which leaves column 1279 free.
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
  // With no room the answer is 0 and no random number is used.
  if (room <= 0) return 0;
  const int pick = random.weighted({0.08, 0.84, 0.08});
  if (pick == 0) return 0;
  if (pick == 2) return room;
  return random.uniformInt(0, room);
}

int housingHeight(Random& random, const cv::Size& size, SceneKind kind) {
  const bool small = kind == SceneKind::SmallLamps;
  const double scale = size.height / kReferenceRows;
  const double lo = (small ? kLowestSmallHousing : kLowestHousing) * scale;
  const double hi = (small ? kTallestSmallHousing : kTallestHousing) * scale;
  const int height = static_cast<int>(std::lround(lo * std::pow(hi / lo, random.uniform(0.0, 1.0))));
  return std::clamp(height, 9, std::max(9, size.height / 3));
}

LitLamp chooseLitLamp(Random& random) {
  const LitLamp states[4] = {LitLamp::Red, LitLamp::Green, LitLamp::Amber, LitLamp::None};
  return states[random.weighted({0.44, 0.44, 0.06, 0.06})];
}

bool fits(const TrafficLight& light, const std::vector<TrafficLight>& lights,
          const cv::Size& size) {
  if (!insidePhotograph(labelBox(light), size)) return false;
  const cv::Rect extent = withMargin(drawnExtent(light), kHousingMargin);
  return std::none_of(lights.begin(), lights.end(), [&](const TrafficLight& other) {
    return (drawnExtent(other) & extent).area() > 0;
  });
}

std::vector<TrafficLight> placeLights(Random& random, const cv::Size& size, SceneKind kind,
                                      const HeadLooks& looks) {
  const bool sideBySide = kind == SceneKind::SideBySide;
  std::vector<TrafficLight> lights;
  if (size.width < kSmallestFrameWidth || size.height < kSmallestFrameHeight ||
      random.chance(0.06)) {
    return lights;
  }
  const int wanted = random.uniformInt(1, kind == SceneKind::SmallLamps ? 8 : 5);
  for (int n = 0; n < wanted; ++n) {
    const LitLamp lit = chooseLitLamp(random);
    // Each arrow as often as the round lamp.
    const Shape shape = static_cast<Shape>(random.weighted({0.25, 0.25, 0.25, 0.25}));
    const int height = housingHeight(random, size, kind);
    for (int attempt = 0; attempt < 20; ++attempt) {
      // Housings mostly hang in the upper part of the view.
      const int roomX = size.width - 1 - height;
      const int roomY = size.height - 1 - height - 1;
      const int y =
          random.chance(0.7) ? placeAlong(random, roomY * 2 / 3) : placeAlong(random, roomY);
      const int x = placeAlong(random, roomX);
      const cv::Point topLeft(x, y);
      TrafficLight upright = planTrafficLight(random, lit, shape, height, topLeft, looks);
      if (kind == SceneKind::WashedOut) washOut(upright, random);
      const TrafficLight light = sideBySide ? sideways(upright) : upright;
      const int width = light.housing.width;
      if (!fits(light, lights, size)) continue;
      lights.push_back(light);
      // Several heads on one pole or arm show the same light.
      if (random.chance(0.35)) {
        const int gap = static_cast<int>(width * random.uniform(0.8, 3.0));
        const TrafficLight second =
            besideOf(light, cv::Point(random.chance(0.5) ? width + gap : -width - gap, 0));
        if (fits(second, lights, size)) lights.push_back(second);
      }
      break;
    }
  }
  return lights;
}

// A pole from the housing down to the ground, or an arm from above.
void drawMounting(cv::Mat& image, Random& random, const cv::Rect& housing, int groundRow) {
  const cv::Scalar metal = quietColour(random, cv::Scalar(90, 92, 95), cv::Scalar(35, 35, 35));
  const int thickness = std::max(2, std::min(housing.width, housing.height) / 5);
  const int centre = housing.x + housing.width / 2;
  const int kind = random.weighted({0.4, 0.35, 0.12, 0.13});
  if (kind == 3) {
    // Hung from a wire across the street by a short hanger.
    const int wireRow = std::max(0, housing.y - random.uniformInt(1, std::max(2, housing.height / 4)));
    const double slope = random.uniform(-0.08, 0.08);
    const cv::Scalar wire = quietColour(random, cv::Scalar(35, 35, 38), cv::Scalar(15, 15, 15));
    cv::line(image, cv::Point(0, static_cast<int>(wireRow - slope * centre)),
             cv::Point(image.cols - 1, static_cast<int>(wireRow + slope * (image.cols - 1 - centre))),
             wire, std::max(1, thickness / 3), cv::LINE_AA);
    cv::rectangle(image, cv::Rect(centre - thickness / 4, wireRow, std::max(1, thickness / 2),
                                  housing.y - wireRow + 1),
                  metal, cv::FILLED);
  } else if (kind == 2) {
    // Side mounting: a bracket at mid height to a pole beside the head.
    const int side = random.chance(0.5) ? -1 : 1;
    const int poleX = centre + side * housing.width * random.uniformInt(1, 3);
    const int bracketY = housing.y + housing.height / 2 - thickness / 2;
    cv::rectangle(image, cv::Rect(std::min(centre, poleX), bracketY, std::abs(poleX - centre), thickness),
                  metal, cv::FILLED);
    const int bottom = std::max(groundRow, housing.y + housing.height);
    cv::rectangle(image, cv::Rect(poleX - thickness / 2, bracketY, thickness, bottom - bracketY),
                  metal, cv::FILLED);
  } else if (kind == 0) {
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

// The skies of the background scenes: mostly the deep blue that passes the
// green lamp test behind foliage, as on real streets.
constexpr SkyWeights kBackgroundSkies{0.1, 0.75, 0.05, 0.1};
// Dashcams save with stronger compression than the street photographs'.
constexpr int kBackgroundLowestQuality = 30;

// A street without any traffic light, crowded with things that pass the
// lamp colour tests.
Photograph makeBackground(Random& random, const cv::Size& size, const HeadLooks& looks) {
  const KeepOut nothingKeptOut;
  cv::Mat image(size, CV_8UC3, cv::Scalar(128, 128, 128));
  const StreetLayout layout = chooseLayout(random, size);
  drawSky(image, random, layout, kBackgroundSkies);
  drawBuildings(image, random, layout, nothingKeptOut);
  drawTrees(image, random, layout, nothingKeptOut);
  drawSkyline(image, random, layout);
  drawSkyline(image, random, layout);
  drawRoad(image, random, layout, nothingKeptOut);
  drawStreetObjects(image, random, layout, nothingKeptOut);
  drawBackgroundClutter(image, random, layout);
  drawStreetObjects(image, random, layout, nothingKeptOut);
  applyCamera(image, random, looks.crushedShadows);
  applyDashcam(image, random);
  Photograph photograph;
  photograph.jpeg = encodeJpeg(image, random, kBackgroundLowestQuality);
  return photograph;
}

// The skies of the washed-out scenes: mostly a bright, flat overcast.
constexpr SkyWeights kOvercastSkies{0.65, 0.2, 0.1, 0.05};
// JPEG quality of their dashcam frames.
constexpr int kDashcamLowestQuality = 40;

// Behind a head, a dark crown or a wall in shade close to the housing's own
// colour: real heads often hang in front of such, barely darker than what is
// around them, and the classifiers must find them there too.
void drawDarkBackdrop(cv::Mat& image, Random& random, const TrafficLight& light) {
  const cv::Rect& h = light.housing;
  const double grow = random.uniform(1.4, 5.0);
  const int width = static_cast<int>(h.width * grow) + 4;
  const int height = static_cast<int>(h.height * random.uniform(1.2, 2.5)) + 4;
  const int shiftX = random.uniformInt(-width / 4, width / 4);
  const int shiftY = random.uniformInt(-height / 4, height / 4);
  const cv::Point centre(h.x + h.width / 2 + shiftX, h.y + h.height / 2 + shiftY);
  const double lift = random.uniform(-0.3, 0.6);
  const cv::Scalar shade = lift >= 0.0 ? mix(light.body, cv::Scalar(110, 110, 110), lift)
                                       : mix(light.body, cv::Scalar(0, 0, 0), -lift);
  const cv::Scalar base = quietColour(random, shade, cv::Scalar(8, 8, 8));
  if (random.chance(0.5)) {
    // A wall in shade, or the dark side of a building.
    cv::rectangle(image,
                  cv::Rect(centre.x - width / 2, centre.y - height / 2, width, height), base,
                  cv::FILLED);
    return;
  }
  // A dark crown: leaves of a few shades around the base.
  const cv::Size axes(width / 2, height / 2);
  cv::ellipse(image, centre, axes, 0, 0, 360, base, cv::FILLED, cv::LINE_AA);
  const double scale = image.rows / 720.0;
  const int leaves = std::min(3000, axes.area() / 12 + 10);
  for (int i = 0; i < leaves; ++i) {
    const double angle = random.uniform(0.0, 6.283185307179586);
    const double distance = std::sqrt(random.uniform(0.0, 1.1));
    const cv::Point at(centre.x + static_cast<int>(distance * axes.width * std::cos(angle)),
                       centre.y + static_cast<int>(distance * axes.height * std::sin(angle)));
    const int side = std::max(1, static_cast<int>(random.uniform(1.0, 4.0) * scale));
    const cv::Scalar leaf = quietColour(random, base, cv::Scalar(14, 14, 14));
    cv::circle(image, at, side, leaf, cv::FILLED, cv::LINE_AA);
  }
}

}  // namespace

Photograph makePhotograph(uint64_t seed, uint32_t index, const cv::Size& size, SceneKind kind,
                          const HeadLooks& looks) {
  // The street scenes keep the seeds they were first made with; the other
  // kinds add their own number, so no scene repeats across kinds.
  std::seed_seq streetSeeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), index};
  std::seed_seq kindSeeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), index,
                          static_cast<uint32_t>(kind)};
  Random random(kind == SceneKind::Lights ? streetSeeds : kindSeeds);
  if (kind == SceneKind::Background) return makeBackground(random, size, looks);

  const std::vector<TrafficLight> lights = placeLights(random, size, kind, looks);
  KeepOut keepOut;
  for (const TrafficLight& light : lights) {
    keepOut.add(withMargin(drawnExtent(light), kHousingMargin));
  }

  const bool washedOut = kind == SceneKind::WashedOut;
  cv::Mat image(size, CV_8UC3, cv::Scalar(128, 128, 128));
  const StreetLayout layout = chooseLayout(random, size);
  drawSky(image, random, layout, washedOut ? kOvercastSkies : SkyWeights{});
  drawBuildings(image, random, layout, keepOut);
  drawTrees(image, random, layout, keepOut);
  drawSkyline(image, random, layout);
  drawRoad(image, random, layout, keepOut);
  drawStreetObjects(image, random, layout, keepOut);
  if (washedOut) drawCarRears(image, random, layout, keepOut);
  if (kind == SceneKind::LowContrast || washedOut) {
    const double backdrops = washedOut ? 0.4 : 0.85;
    for (const TrafficLight& light : lights) {
      if (random.chance(backdrops)) drawDarkBackdrop(image, random, light);
    }
  }
  for (const TrafficLight& light : lights) {
    drawMounting(image, random, light.housing, layout.roadTop + (size.height - layout.roadTop) / 3);
  }
  // Small lamps go through the camera's exposure and optics as their own
  // step, after the rest of the frame: their light clips before it blurs.
  const bool smallLamps = kind == SceneKind::SmallLamps;
  if (!smallLamps) {
    for (const TrafficLight& light : lights) drawTrafficLight(image, light, random);
  }
  if (washedOut) applyFlatLight(image, random);
  applyCamera(image, random, looks.crushedShadows);
  if (smallLamps) {
    for (const TrafficLight& light : lights) drawThroughLens(image, light, random);
    applySensorProcessing(image, random);
  }

  Photograph photograph;
  photograph.jpeg = washedOut ? encodeJpeg(image, random, kDashcamLowestQuality)
                              : encodeJpeg(image, random);
  for (const TrafficLight& light : lights) {
    photograph.lights.push_back({labelBox(light), colourWord(light), shapeWordOf(light)});
  }
  return photograph;
}

}  // namespace tl::synth
