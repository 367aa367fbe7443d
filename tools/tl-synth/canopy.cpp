// What hangs in front of the sky: dense foliage with the sky showing
// through its gaps, palms, overhead wires and poles. Through a dark canopy
// a deep blue sky makes small bright blobs that pass the green lamp test,
// as it does on real streets.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "palette.h"
#include "scenery.h"

namespace tl::synth {
namespace {

constexpr double kTurn = 6.283185307179586;

cv::Scalar darkLeaf(Random& random) {
  // Against a bright sky the camera leaves foliage nearly black.
  return quietColour(random, cv::Scalar(16, 24, 20), cv::Scalar(12, 14, 12));
}

// A mass of dark leaves around `centre`, so dense that only small gaps stay.
void drawCanopy(cv::Mat& image, Random& random, cv::Point centre, cv::Size axes) {
  const double scale = image.rows / 720.0;
  const cv::Scalar base = darkLeaf(random);
  // Leaves and the gaps between them from a few pixels to a dozen, so the
  // sky shows through as blobs of a small lamp's size.
  const double leafSide = random.uniform(2.5, 11.0) * scale + 1.0;
  const double density = random.uniform(0.9, 2.6);  // leaf area over canopy area
  const int leaves = std::min(
      20000, static_cast<int>(density * axes.area() * 3.14159 / (leafSide * leafSide * 3.14159)));
  for (int i = 0; i < leaves; ++i) {
    const double angle = random.uniform(0.0, kTurn);
    const double distance = std::sqrt(random.uniform(0.0, 1.0));
    const cv::Point at(centre.x + static_cast<int>(distance * axes.width * std::cos(angle)),
                       centre.y + static_cast<int>(distance * axes.height * std::sin(angle)));
    const int leafHeight = std::max(1, static_cast<int>(leafSide * random.uniform(0.3, 0.9)));
    const int leafWidth = std::max(1, static_cast<int>(leafSide * random.uniform(0.6, 1.4)));
    const cv::Size leaf(leafWidth, leafHeight);
    const cv::Scalar colour = quietColour(random, base, cv::Scalar(10, 10, 10));
    const double tilt = random.uniform(0.0, 180.0);
    cv::ellipse(image, at, leaf, tilt, 0, 360, colour, cv::FILLED, cv::LINE_AA);
  }
}

// A crown so dense that it is one dark mass, with here and there a small
// hole through which the sky behind shows, dimmed: a lone bright blob in the
// dark, as a lamp in its housing.
void drawDenseCrown(cv::Mat& image, Random& random, cv::Point centre, cv::Size axes) {
  const double scale = image.rows / 720.0;
  const cv::Mat behind = image.clone();
  const cv::Scalar base = darkLeaf(random);
  cv::ellipse(image, centre, axes, 0, 0, 360, base, cv::FILLED, cv::LINE_AA);
  // A ragged rim of leaves.
  const int rim = std::min(4000, (axes.width + axes.height) * 2);
  for (int i = 0; i < rim; ++i) {
    const double angle = random.uniform(0.0, kTurn);
    const double reach = random.uniform(0.85, 1.1);
    const cv::Point at(centre.x + static_cast<int>(reach * axes.width * std::cos(angle)),
                       centre.y + static_cast<int>(reach * axes.height * std::sin(angle)));
    const int side = std::max(1, static_cast<int>(random.uniform(2.0, 7.0) * scale));
    cv::circle(image, at, side, quietColour(random, base, cv::Scalar(8, 8, 8)), cv::FILLED,
               cv::LINE_AA);
  }
  const double holeArea = random.uniform(400.0, 3000.0) * scale * scale;
  const int holes = std::min(400, static_cast<int>(3.14159 * axes.area() / holeArea));
  for (int i = 0; i < holes; ++i) {
    const double angle = random.uniform(0.0, kTurn);
    const double distance = std::sqrt(random.uniform(0.0, 0.9));
    const cv::Point at(centre.x + static_cast<int>(distance * axes.width * std::cos(angle)),
                       centre.y + static_cast<int>(distance * axes.height * std::sin(angle)));
    if (at.x < 0 || at.y < 0 || at.x >= image.cols || at.y >= image.rows) continue;
    const cv::Vec3b sky = behind.at<cv::Vec3b>(at.y, at.x);
    const cv::Scalar seen = mix(cv::Scalar(sky[0], sky[1], sky[2]), base, random.uniform(0.0, 0.5));
    const int holeHeight = std::max(1, static_cast<int>(random.uniform(1.5, 6.0) * scale));
    const int holeWidth = std::max(1, static_cast<int>(random.uniform(1.5, 6.0) * scale));
    const cv::Size hole(holeWidth, holeHeight);
    cv::ellipse(image, at, hole, random.uniform(0.0, 180.0), 0, 360, seen, cv::FILLED,
                cv::LINE_AA);
  }
}

// A palm: a thin trunk and a crown of drooping fronds with leaflets.
void drawPalm(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const double scale = image.rows / 720.0;
  const int baseX = random.uniformInt(0, image.cols - 1);
  const int crownY = random.uniformInt(-image.rows / 10, std::max(1, layout.horizon / 2));
  const cv::Scalar bark = quietColour(random, cv::Scalar(70, 80, 90), cv::Scalar(20, 20, 20));
  const int trunk = std::max(2, static_cast<int>(random.uniform(4.0, 12.0) * scale));
  const int lean = random.uniformInt(-image.cols / 30, image.cols / 30);
  cv::line(image, cv::Point(baseX, layout.roadTop), cv::Point(baseX + lean, crownY), bark, trunk,
           cv::LINE_AA);
  const cv::Point crown(baseX + lean, crownY);
  const double length = random.uniform(40.0, 140.0) * scale;
  const int fronds = random.uniformInt(8, 16);
  const cv::Scalar leafColour = darkLeaf(random);
  for (int f = 0; f < fronds; ++f) {
    const double angle = random.uniform(0.0, kTurn);
    const double droop = random.uniform(0.3, 1.2);
    std::vector<cv::Point> spine;
    for (int k = 0; k <= 12; ++k) {
      const double t = k / 12.0;
      spine.emplace_back(crown.x + static_cast<int>(length * t * std::cos(angle)),
                         crown.y + static_cast<int>(length * t * std::sin(angle) +
                                                    droop * length * t * t * 0.6));
    }
    cv::polylines(image, spine, false, leafColour, std::max(1, static_cast<int>(2 * scale)),
                  cv::LINE_AA);
    const int leaflet = std::max(2, static_cast<int>(length / 7));
    for (size_t k = 1; k < spine.size(); ++k) {
      for (const int side : {-1, 1}) {
        const cv::Point d = spine[k] - spine[k - 1];
        const cv::Point tip(spine[k].x - side * d.y * leaflet / std::max(1, std::abs(d.x) + std::abs(d.y)),
                            spine[k].y + side * d.x * leaflet / std::max(1, std::abs(d.x) + std::abs(d.y)) +
                                leaflet / 2);
        cv::line(image, spine[k], tip, leafColour, 1, cv::LINE_AA);
      }
    }
  }
}

// Overhead wires sagging across the view.
void drawWires(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const int wires = random.uniformInt(1, 5);
  const cv::Scalar colour = quietColour(random, cv::Scalar(35, 35, 38), cv::Scalar(15, 15, 15));
  for (int w = 0; w < wires; ++w) {
    const int left = random.uniformInt(0, std::max(1, layout.horizon));
    const int right = random.uniformInt(0, std::max(1, layout.horizon));
    const double sag = random.uniform(0.0, image.rows / 10.0);
    std::vector<cv::Point> curve;
    for (int k = 0; k <= 32; ++k) {
      const double t = k / 32.0;
      curve.emplace_back(static_cast<int>(t * (image.cols - 1)),
                         static_cast<int>(left + (right - left) * t + sag * 4 * t * (1 - t)));
    }
    cv::polylines(image, curve, false, colour, random.chance(0.7) ? 1 : 2, cv::LINE_AA);
  }
}

// A street-light or utility pole, with a cross arm.
void drawPole(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const double scale = image.rows / 720.0;
  const int x = random.uniformInt(0, image.cols - 1);
  const int top = random.uniformInt(0, std::max(1, layout.horizon / 2));
  const int width = std::max(2, static_cast<int>(random.uniform(3.0, 10.0) * scale));
  const cv::Scalar metal = quietColour(random, cv::Scalar(80, 85, 90), cv::Scalar(40, 40, 40));
  cv::rectangle(image, cv::Rect(x - width / 2, top, width, layout.roadTop - top), metal, cv::FILLED);
  if (random.chance(0.6)) {
    const int arm = static_cast<int>(random.uniform(20.0, 120.0) * scale);
    cv::rectangle(image, cv::Rect(random.chance(0.5) ? x - arm : x, top + width, arm, width),
                  metal, cv::FILLED);
  }
}

}  // namespace

void drawSkyline(cv::Mat& image, Random& random, const StreetLayout& layout) {
  const int canopies = random.weighted({0.25, 0.35, 0.25, 0.15});
  for (int i = 0; i < canopies; ++i) {
    // Foliage hanging in from the top or a side over the sky, now and then
    // a crown lower in the view.
    const bool high = random.chance(0.75);
    const int y = high ? random.uniformInt(-image.rows / 6, std::max(1, layout.horizon * 3 / 5))
                       : random.uniformInt(0, std::max(1, layout.horizon));
    const int x = random.uniformInt(0, image.cols - 1);
    const cv::Point centre(x, y);
    const int halfHeight = static_cast<int>(image.rows * random.uniform(0.06, high ? 0.3 : 0.2));
    const int halfWidth = static_cast<int>(image.rows * random.uniform(0.08, high ? 0.45 : 0.25));
    const cv::Size axes(halfWidth, halfHeight);
    if (random.chance(0.5)) {
      drawDenseCrown(image, random, centre, axes);
    } else {
      drawCanopy(image, random, centre, axes);
    }
  }
  const int palms = random.chance(0.3) ? random.uniformInt(1, 3) : 0;
  for (int i = 0; i < palms; ++i) drawPalm(image, random, layout);
  if (random.chance(0.5)) drawWires(image, random, layout);
  const int poles = random.uniformInt(0, 2);
  for (int i = 0; i < poles; ++i) drawPole(image, random, layout);
}

}  // namespace tl::synth
