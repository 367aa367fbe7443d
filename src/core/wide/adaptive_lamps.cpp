#include "tl/core/adaptive_lamps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "wide/bright_spots.h"
#include "wide/lazy_hsv.h"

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
constexpr int kGreySaturation = 8;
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

namespace {

// The band of HueVote each hue (0-255, OpenCV's 0-180 and beyond) falls
// in, taken from HueVote itself.
struct HueBands {
  static constexpr int kRed = 0, kGreen = 1, kOther = 2, kBandCount = 3;
  uint8_t of[256];
  HueBands() {
    for (int hue = 0; hue < 256; ++hue) {
      HueVote one;
      one.add(hue, 1);
      of[hue] = static_cast<uint8_t>(one.red > 0.0 ? kRed : one.green > 0.0 ? kGreen : kOther);
    }
  }
};

const HueBands& hueBands() {
  static const HueBands bands;
  return bands;
}

// The lamp a spot at `box` (its pixels `area` of them) is, if any: its
// colour from the vote over the spot and its rim in `photographHsv`, the
// photograph in HSV where read (the conversion is pixel by pixel).
std::optional<WideLamp> lampOfSpot(wide::LazyHsv& photographHsv, const cv::Rect& box, int area,
                                   int peak, int kernel, int previousKernel) {
  const int side = std::max(box.width, box.height);
  // Each spot from the smallest kernel it fits in.
  if (side < kSpotSideFloor || side >= kernel || side < previousKernel / 2) return std::nullopt;
  if (static_cast<double>(side) > kSpotAspectLimit * std::min(box.width, box.height)) {
    return std::nullopt;
  }
  if (area < kSpotFillFloor * box.area()) return std::nullopt;

  // The vote over the spot and its rim, each pixel weighted by its
  // saturation and brightness, so that the dark housing says little.
  const int rim = std::max(2, static_cast<int>(std::lround(kRimShare * side)));
  const cv::Rect voteBox = cv::Rect(box.x - rim, box.y - rim, box.width + 2 * rim,
                                    box.height + 2 * rim) &
                           cv::Rect(cv::Point(), photographHsv.size());
  const cv::Mat hsv = photographHsv.region(voteBox);
  // The votes are whole numbers, summed exactly as whole numbers: the same
  // sums HueVote's additions make, without deciding each pixel's band in
  // floating point.
  const HueBands& bands = hueBands();
  int64_t votes[HueBands::kBandCount] = {};
  int64_t winnerSaturation[HueBands::kBandCount] = {};
  int winnerPixels[HueBands::kBandCount] = {};
  for (int r = 0; r < hsv.rows; ++r) {
    const uchar* p = hsv.ptr<uchar>(r);
    for (int c = 0; c < hsv.cols; ++c, p += 3) {
      // A grey pixel has no hue (the conversion calls it 0, red): it
      // neither votes nor lowers the winner's saturation.
      if (p[2] < kSpotValueFloor / 2 || p[1] < kGreySaturation) continue;
      const int band = bands.of[p[0]];
      votes[band] += p[1] * p[2] / 255;
      winnerSaturation[band] += p[1];
      ++winnerPixels[band];
    }
  }
  HueVote vote;
  vote.red = static_cast<double>(votes[HueBands::kRed]);
  vote.green = static_cast<double>(votes[HueBands::kGreen]);
  vote.other = static_cast<double>(votes[HueBands::kOther]);
  const std::optional<LampColour> voted = vote.colour();
  if (!voted || vote.share() < kVoteShareFloor) return std::nullopt;
  const int band = *voted == LampColour::Red ? HueBands::kRed : HueBands::kGreen;
  const double meanSaturation =
      static_cast<double>(winnerSaturation[band]) / std::max(1, winnerPixels[band]);
  if (meanSaturation < kSaturationFloor) return std::nullopt;
  const double evidence = peak / 255.0 * vote.share() * std::min(1.0, meanSaturation / 64.0) *
                          std::sqrt(static_cast<double>(std::min(side, 12)));
  return WideLamp{*voted, box.x + 0.5f * box.width, box.y + 0.5f * box.height,
                  static_cast<float>(side), static_cast<float>(evidence)};
}

// Makes `eroded` the erosion of `value` by a `kernel` square, given that it
// holds the erosion by a `previous` one (nothing when `previous` is 0): a
// square's smallest value is the smallest of the smallest values of the
// smaller squares within it, also at the edges, where both leave out what
// lies beyond, so a larger square erodes what a smaller one eroded by the
// difference. Odd sides keep every square centred.
void erodeFurther(const cv::Mat& value, int previous, int kernel, cv::Mat& eroded) {
  const bool chains = previous > 0 && previous % 2 == 1 && kernel % 2 == 1 && kernel > previous;
  const int side = chains ? kernel - previous + 1 : kernel;
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
  if (chains) {
    cv::erode(eroded, eroded, square);
  } else {
    cv::erode(value, eroded, square);
  }
}

// The top-hat (`value` less its opening, 0 where the opening is brighter)
// and the mask of the pixels that stand out by the lowest threshold and are
// bright enough, in one pass; both keep their memory from kernel to kernel.
void markTopHat(const cv::Mat& value, const cv::Mat& opened, cv::Mat& topHat, cv::Mat& mask) {
  topHat.create(value.size(), CV_8UC1);
  mask.create(value.size(), CV_8UC1);
  const int width = value.cols;
  for (int r = 0; r < value.rows; ++r) {
    const uint8_t* v = value.ptr<uint8_t>(r);
    const uint8_t* o = opened.ptr<uint8_t>(r);
    uint8_t* hat = topHat.ptr<uint8_t>(r);
    uint8_t* out = mask.ptr<uint8_t>(r);
    for (int c = 0; c < width; ++c) {
      const uint8_t difference = static_cast<uint8_t>(v[c] > o[c] ? v[c] - o[c] : 0);
      hat[c] = difference;
      out[c] = difference >= kTopHatThresholds[0] && v[c] >= kSpotValueFloor ? 255 : 0;
    }
  }
}

}  // namespace

std::vector<WideLamp> findAdaptiveLamps(const cv::Mat& photograph, std::size_t limit) {
  if (photograph.empty() || photograph.type() != CV_8UC3) return {};
  return findAdaptiveLamps(photograph, brightnessOf(photograph), limit);
}

std::vector<WideLamp> findAdaptiveLamps(const cv::Mat& photograph, const cv::Mat& value,
                                        std::size_t limit) {
  std::vector<WideLamp> pool;
  if (photograph.empty() || photograph.type() != CV_8UC3 || value.type() != CV_8UC1 ||
      value.size() != photograph.size()) {
    return pool;
  }
  // The HSV pixels every spot's vote reads; the value is the brightness
  // the top-hats work on.
  wide::LazyHsv hsv(photograph);

  const cv::Mat closing = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat eroded, opened, topHat, mask, localMask;
  wide::SpotList spots, localSpots;
  int previousKernel = 0;
  for (const int kernel : kTopHatKernels) {
    // The opening: the erosion, then the dilation by the same square.
    erodeFurther(value, previousKernel, kernel, eroded);
    cv::dilate(eroded, opened, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel)));
    markTopHat(value, opened, topHat, mask);
    // Closing scaled to the lamp: a small spot keeps its gaps, a large one
    // is joined across the dark lines of an LED grid or an arrow.
    const bool closes = kernel >= 15;
    if (closes) cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, closing);
    wide::findBrightSpots(mask, topHat, cv::Point(), previousKernel / 2, spots);
    for (const wide::BrightSpot& spot : spots.spots) {
      // Too small a spot is no lamp, and nothing within it is either.
      if (std::max(spot.box.width, spot.box.height) < kSpotSideFloor) continue;
      if (const std::optional<WideLamp> lamp =
              lampOfSpot(hsv, spot.box, spot.area, spot.peak, kernel, previousKernel)) {
        pool.push_back(*lamp);
      }
      // The higher thresholds split the spot within its own box only: a
      // threshold's spots always lie within those of a lower one.
      for (std::size_t t = 1; t < std::size(kTopHatThresholds); ++t) {
        const int threshold = kTopHatThresholds[t];
        if (spot.peak < threshold) break;
        localMask = wide::markSpotAbove(spots, spot, topHat, cv::Point(), threshold);
        if (closes) wide::closeSmallMask(localMask);
        wide::findBrightSpots(localMask, topHat(spot.box), spot.box.tl(), previousKernel / 2,
                              localSpots);
        for (const wide::BrightSpot& local : localSpots.spots) {
          if (const std::optional<WideLamp> lamp = lampOfSpot(
                  hsv, local.box, local.area, local.peak, kernel, previousKernel)) {
            pool.push_back(*lamp);
          }
        }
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
