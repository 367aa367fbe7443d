#include "tl/core/adaptive_lamps.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace tl {
namespace {

// A pixel stands out as a spot when it is at least this much brighter
// (value, 0-255) than the opening of its kernel, and at least this bright
// itself. One threshold cannot serve every lamp: a low one lets a bright
// lamp run into its bloom and its neighbours, a high one misses a dim lamp,
// so the spots of several are taken.
inline constexpr int kTopHatThresholds[] = {16, 30, 56, 100};
constexpr int kSpotValueFloor = 50;
// The shortest and longest side of a spot, and how much of its box it fills
// at least: lamps are discs or arrows, not lines.
constexpr int kSpotSideFloor = 2;
constexpr double kSpotFillFloor = 0.3;
constexpr double kSpotAspectLimit = 2.2;
// The colour is voted over the spot's box grown by this share of its
// longer side (at least two pixels): the rim of a white core.
constexpr double kRimShare = 0.5;
// A winning colour needs this share of the vote, and the mean saturation of
// its pixels this floor: German lamps reach a median peak of 35-58.
constexpr double kVoteShareFloor = 0.35;
constexpr double kSaturationFloor = 12.0;
// Spots considered before repeats are dropped, the most evident first.
constexpr std::size_t kSpotPool = 4000;

bool repeats(const WideLamp& a, const WideLamp& b) {
  if (a.lampColour != b.lampColour) return false;
  const float dx = a.centreX - b.centreX;
  const float dy = a.centreY - b.centreY;
  const float reach = 0.5f * std::max(a.diameter, b.diameter);
  const float ratio = std::max(a.diameter, b.diameter) / std::max(1.0f, std::min(a.diameter, b.diameter));
  return dx * dx + dy * dy < reach * reach && ratio < 2.5f;
}

// Keeps the lamps of `pool` (ordered surest first) that repeat none kept
// before them, at most `limit`.
std::vector<WideLamp> withoutRepeats(const std::vector<WideLamp>& pool, std::size_t limit) {
  std::vector<WideLamp> kept;
  for (const WideLamp& lamp : pool) {
    if (kept.size() >= limit) break;
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const WideLamp& other) { return repeats(lamp, other); });
    if (!seen) kept.push_back(lamp);
  }
  return kept;
}

void sortSurestFirst(std::vector<WideLamp>& lamps) {
  std::stable_sort(lamps.begin(), lamps.end(),
                   [](const WideLamp& a, const WideLamp& b) { return a.evidence > b.evidence; });
}

}  // namespace

void HueVote::add(int hue, int saturation) {
  const double weight = saturation;
  if (hue <= 8 || hue >= 165) {
    red += weight;
  } else if (hue >= 42 && hue <= 118) {
    green += weight;
  } else {
    other += weight;
  }
}

std::optional<LampColour> HueVote::colour() const {
  if (red > green && red > other) return LampColour::Red;
  if (green > red && green > other) return LampColour::Green;
  return std::nullopt;
}

double HueVote::share() const {
  const double total = red + green + other;
  if (total <= 0.0) return 0.0;
  return std::max(red, green) / total;
}

WideLamp lampOfCandidate(const Candidate& candidate, float evidence) {
  return WideLamp{candidate.lampColour, candidate.x + 0.5f * static_cast<float>(candidate.width),
                  candidate.y + 0.5f * static_cast<float>(candidate.height),
                  static_cast<float>(std::max(candidate.width, candidate.height)), evidence};
}

std::vector<WideLamp> findAdaptiveLamps(const cv::Mat& photograph, std::size_t limit) {
  std::vector<WideLamp> pool;
  if (photograph.empty() || photograph.type() != CV_8UC3) return pool;
  cv::Mat hsv;
  cv::cvtColor(photograph, hsv, cv::COLOR_BGR2HSV);
  cv::Mat channels[3];
  cv::split(hsv, channels);
  const cv::Mat& hue = channels[0];
  const cv::Mat& saturation = channels[1];
  const cv::Mat& value = channels[2];

  cv::Mat opened, topHat, spots, labels, stats, centroids;
  int previousKernel = 0;
  for (const int kernel : kTopHatKernels) {
    cv::morphologyEx(value, opened, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel)));
    cv::subtract(value, opened, topHat);
    for (const int threshold : kTopHatThresholds) {
    spots = (topHat >= threshold) & (value >= kSpotValueFloor);
    // Closing scaled to the lamp: a small spot keeps its gaps, a large one
    // is joined across the dark lines of an LED grid or an arrow.
    if (kernel >= 15) {
      cv::morphologyEx(spots, spots, cv::MORPH_CLOSE,
                       cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    }
    const int count = cv::connectedComponentsWithStats(spots, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < count; ++i) {
      const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
      const int y = stats.at<int>(i, cv::CC_STAT_TOP);
      const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
      const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
      const int area = stats.at<int>(i, cv::CC_STAT_AREA);
      const int side = std::max(w, h);
      // Each spot from the smallest kernel it fits in.
      if (side < kSpotSideFloor || side >= kernel || side < previousKernel / 2) continue;
      if (static_cast<double>(std::max(w, h)) > kSpotAspectLimit * std::min(w, h)) continue;
      if (area < kSpotFillFloor * w * h) continue;

      int peak = 0;
      for (int r = y; r < y + h; ++r) {
        const int* label = labels.ptr<int>(r);
        const uchar* t = topHat.ptr<uchar>(r);
        for (int c = x; c < x + w; ++c) {
          if (label[c] == i) peak = std::max<int>(peak, t[c]);
        }
      }
      // The vote over the spot and its rim, each pixel weighted by its
      // saturation and brightness, so that the dark housing says little.
      const int rim = std::max(2, static_cast<int>(std::lround(kRimShare * side)));
      const cv::Rect area_box =
          cv::Rect(x - rim, y - rim, w + 2 * rim, h + 2 * rim) & cv::Rect(0, 0, value.cols, value.rows);
      HueVote vote;
      double winnerSaturation[2] = {0.0, 0.0};
      int winnerPixels[2] = {0, 0};
      for (int r = area_box.y; r < area_box.y + area_box.height; ++r) {
        const uchar* hr = hue.ptr<uchar>(r);
        const uchar* sr = saturation.ptr<uchar>(r);
        const uchar* vr = value.ptr<uchar>(r);
        for (int c = area_box.x; c < area_box.x + area_box.width; ++c) {
          if (vr[c] < kSpotValueFloor / 2) continue;
          vote.add(hr[c], sr[c] * vr[c] / 255);
          HueVote one;
          one.add(hr[c], 1);
          if (const std::optional<LampColour> colour = one.colour()) {
            winnerSaturation[colourIndex(*colour)] += sr[c];
            ++winnerPixels[colourIndex(*colour)];
          }
        }
      }
      const std::optional<LampColour> voted = vote.colour();
      if (!voted || vote.share() < kVoteShareFloor) continue;
      const LampColour colour = *voted;
      const double meanSaturation =
          winnerSaturation[colourIndex(colour)] / std::max(1, winnerPixels[colourIndex(colour)]);
      if (meanSaturation < kSaturationFloor) continue;
      const double evidence =
          peak / 255.0 * vote.share() * std::min(1.0, meanSaturation / 64.0) *
          std::sqrt(static_cast<double>(std::min(side, 12)));
      pool.push_back(WideLamp{colour, x + 0.5f * w, y + 0.5f * h, static_cast<float>(side),
                              static_cast<float>(evidence)});
    }
    }
    previousKernel = kernel;
  }
  sortSurestFirst(pool);
  if (pool.size() > kSpotPool) pool.resize(kSpotPool);
  return withoutRepeats(pool, limit);
}

std::vector<WideLamp> mergeLamps(const std::vector<Candidate>& candidates,
                                 const std::vector<WideLamp>& adaptive, std::size_t limit) {
  std::vector<WideLamp> pool;
  for (const Candidate& candidate : candidates) {
    if (!isLitColour(candidate.lampColour)) continue;
    // Above every adaptive lamp's evidence, which stays below 4.
    pool.push_back(lampOfCandidate(candidate, 10.0f));
  }
  pool.insert(pool.end(), adaptive.begin(), adaptive.end());
  return withoutRepeats(pool, limit);
}

}  // namespace tl
