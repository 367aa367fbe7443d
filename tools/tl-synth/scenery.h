// The street around the traffic lights: sky, buildings, trees, road, and
// red and green things that are not lights.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "random.h"

namespace tl::synth {

// Zones kept free of anything red or green, so a lit lamp's blob stays
// apart from its surroundings: the housings with a margin around them.
class KeepOut {
 public:
  void add(const cv::Rect& zone) { zones_.push_back(zone); }
  bool clear(const cv::Rect& box) const;

 private:
  std::vector<cv::Rect> zones_;
};

// Rows where the sky ends and where the road begins.
struct StreetLayout {
  int horizon = 0;
  int roadTop = 0;
};

StreetLayout chooseLayout(Random& random, const cv::Size& size);

// How often each sky is drawn: overcast, blue from pale to deep, hazy warm
// and dusk.
struct SkyWeights {
  double overcast = 0.22;
  double blue = 0.55;
  double hazy = 0.12;
  double dusk = 0.11;
};

void drawSky(cv::Mat& image, Random& random, const StreetLayout& layout,
             const SkyWeights& weights = {});
void drawBuildings(cv::Mat& image, Random& random, const StreetLayout& layout,
                   const KeepOut& keepOut);
// Foliage with the sky through its gaps, palms, wires and poles.
void drawSkyline(cv::Mat& image, Random& random, const StreetLayout& layout);
void drawTrees(cv::Mat& image, Random& random, const StreetLayout& layout, const KeepOut& keepOut);
void drawRoad(cv::Mat& image, Random& random, const StreetLayout& layout, const KeepOut& keepOut);
// Cars with tail lights, signs, shop signs and coloured blobs.
void drawStreetObjects(cv::Mat& image, Random& random, const StreetLayout& layout,
                       const KeepOut& keepOut);

// One to three cars close by seen from behind, their number plates and
// tail lights large enough to read.
void drawCarRears(cv::Mat& image, Random& random, const StreetLayout& layout,
                  const KeepOut& keepOut);

}  // namespace tl::synth
