/*
 * Redraws a head at several times its size, treats its light as floating-point radiance and brings
 * the result back to the photograph's pixels; a second pass degrades a whole frame.
 * drawThroughLens goes from the enlarged background through the lamp's isolated light, exposure,
 * bloom, blur and streak to clipping, averaging and noise, and that order decides how the lamp
 * looks. Blur widths and streak lengths are chosen in photograph pixels, so they are multiplied by
 * the scale before use. Both entry points change the image in place and draw from the caller's
 * generator.
 */
#include "lens.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace tl::synth {
namespace {

// Positions become relative to the enlarged patch's corner before scaling: a housing at x 105,
// with the patch starting at 100 and scale 4, lands at 20. A length left unscaled would change the
// head's proportions.
TrafficLight scaledBy(const TrafficLight& light, int scale, cv::Point origin) {
  TrafficLight big = light;
  const cv::Rect& h = light.housing;
  big.housing = cv::Rect((h.x - origin.x) * scale, (h.y - origin.y) * scale, h.width * scale,
                         h.height * scale);
  big.lampDiameter = light.lampDiameter * scale;
  big.ledPitch = light.ledPitch * scale;
  big.plateMargin = light.plateMargin * scale;
  return big;
}

// A line kernel `length` pixels long at `angle`, summing to 1.
cv::Mat streakKernel(double length, double angle) {
  // The side is odd, so the kernel has a centre pixel to lie around: length 5 gives side 7 and c =
  // 3.
  const int side = 2 * static_cast<int>(std::ceil(length / 2.0)) + 1;
  cv::Mat kernel = cv::Mat::zeros(side, side, CV_32FC1);
  const double c = (side - 1) / 2.0;
  const cv::Point2d along(std::cos(angle) * length / 2.0, std::sin(angle) * length / 2.0);
  // Endpoints are in sixteenths of a pixel, matching the shift of 4 passed to cv::line, so short
  // streaks keep their angle.
  cv::line(kernel, cv::Point(static_cast<int>(std::lround((c - along.x) * 16)),
                             static_cast<int>(std::lround((c - along.y) * 16))),
           cv::Point(static_cast<int>(std::lround((c + along.x) * 16)),
                     static_cast<int>(std::lround((c + along.y) * 16))),
           cv::Scalar(1.0), 1, cv::LINE_AA, 4);
  const double sum = cv::sum(kernel)[0];
  if (sum > 0.0) kernel /= sum;
  return kernel;
}

}  // namespace

void drawThroughLens(cv::Mat& image, const TrafficLight& light, Random& random) {
  const int scale = random.uniformInt(3, 6);
  const double exposure = std::exp(random.uniform(std::log(1.5), std::log(10.0)));
  const double purity = random.uniform(0.25, 1.0);
  const double bloomSigma = random.uniform(1.0, 4.0);
  const double bloomStrength = random.uniform(0.0, 0.6);
  const double blurSigma = random.uniform(0.3, 1.8);
  const double streak = random.chance(0.4) ? random.uniform(1.0, 4.0) : 0.0;
  const double streakAngle = random.uniform(0.0, 3.141592653589793);
  const double noiseSigma = random.uniform(0.0, 4.0);
  const uint64_t noiseSeed = random.seed64();

  // Three sigmas of bloom plus the streak let the light fade before the patch ends: sigma 2 and
  // streak 3 give 9 + 3 = 12 pixels.
  const int margin = static_cast<int>(std::ceil(3.0 * bloomSigma + streak)) + 3;
  const cv::Rect extent = drawnExtent(light);
  const cv::Rect region =
      cv::Rect(extent.x - margin, extent.y - margin, extent.width + 2 * margin,
               extent.height + 2 * margin) &
      cv::Rect(0, 0, image.cols, image.rows);
  if (region.empty()) return;
  const TrafficLight big = scaledBy(light, scale, region.tl());
  cv::Mat background;
  cv::resize(image(region), background, region.size() * scale, 0, 0, cv::INTER_LINEAR);

  // The head drawn twice with the same draws, once unlit: what differs is
  // the lamp's own light, which the exposure raises above what 8 bits hold.
  TrafficLight unlitHead = big;
  unlitHead.lit = LitLamp::None;
  // Copied before either drawing, so the unlit one does not advance the caller's generator.
  Random unlitDraws = random;
  // Only unlit is cloned: lit shares background's pixels, so the clone must exist before the lit
  // drawing overwrites them.
  cv::Mat unlit = background.clone(), lit = background;
  drawTrafficLight(unlit, unlitHead, unlitDraws);
  drawTrafficLight(lit, big, random);
  cv::Mat litF, unlitF;
  lit.convertTo(litF, CV_32FC3);
  unlit.convertTo(unlitF, CV_32FC3);
  cv::Mat lamp = cv::max(litF - unlitF, 0.0);
  // A lamp's narrow spectrum hardly reaches the other colours' filters: so
  // that its colour survives the exposure, channels under half its
  // brightest keep only `purity` of their light.
  const cv::Scalar total = cv::sum(lamp);
  const double brightest = std::max({total[0], total[1], total[2]});
  cv::Scalar keep(1.0, 1.0, 1.0);
  for (int c = 0; c < 3; ++c) {
    // Sums of 10 blue, 60 green and 200 red put the limit at 100, so blue and green are weakened
    // and red is kept.
    if (total[c] < brightest / 2.0) keep[c] = purity;
  }
  cv::multiply(lamp, keep, lamp);
  // litF already holds the lamp once, hence exposure - 1: unlit 40, lit 200 and exposure 4 give
  // 200 + 160 * 3 = 680, which float can hold.
  cv::Mat radiance = litF + lamp * (exposure - 1.0);
  if (bloomStrength > 0.0) {
    cv::Mat bloom;
    cv::GaussianBlur(lamp, bloom, cv::Size(0, 0), bloomSigma * scale, 0, cv::BORDER_REFLECT_101);
    radiance += bloom * (bloomStrength * exposure);
  }
  cv::GaussianBlur(radiance, radiance, cv::Size(0, 0), blurSigma * scale, 0,
                   cv::BORDER_REFLECT_101);
  if (streak > 0.0) {
    cv::filter2D(radiance, radiance, -1, streakKernel(streak * scale, streakAngle),
                 cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
  }
  // The sensor clips each channel; only then are the pixels averaged.
  cv::Mat clipped;
  // A pixel of 680 beside one of 20 clips to 255 and averages to about 138; averaging first would
  // give 350, a fully white pixel.
  radiance.convertTo(clipped, CV_8UC3);
  cv::Mat small;
  cv::resize(clipped, small, region.size(), 0, 0, cv::INTER_AREA);
  // The blur smoothed the frame's own noise away under the head: the
  // sensor adds it again.
  if (noiseSigma >= 0.5) {
    // A generator of its own keeps the per-pixel noise from using up draws of `random`. The noise
    // is signed, and the sum saturates to 8 bits.
    cv::RNG noiseSource(noiseSeed);
    cv::Mat noise(small.size(), CV_16SC3);
    noiseSource.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(noiseSigma));
    cv::add(small, noise, small, cv::noArray(), CV_8UC3);
  }
  small.copyTo(image(region));
}

void applySensorProcessing(cv::Mat& image, Random& random) {
  if (random.chance(0.7)) {
    // A Bayer mosaic (B G / G R), each pixel keeping one colour, then
    // interpolated back.
    cv::Mat mosaic(image.size(), CV_8UC1);
    for (int y = 0; y < image.rows; ++y) {
      const cv::Vec3b* row = image.ptr<cv::Vec3b>(y);
      uint8_t* out = mosaic.ptr<uint8_t>(y);
      for (int x = 0; x < image.cols; ++x) {
        const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
        out[x] = row[x][channel];
      }
    }
    const bool edgeAware = random.chance(0.5);
    // OpenCV names a Bayer pattern by the second and third pixels of its second row, so the B G /
    // G R mosaic above is its RG.
    cv::demosaicing(mosaic, image, edgeAware ? cv::COLOR_BayerRG2BGR_EA : cv::COLOR_BayerRG2BGR);
  }
  if (random.chance(0.6)) {
    const double sigma = random.uniform(0.6, 1.5);
    const double amount = random.uniform(0.2, 1.2);
    cv::Mat soft;
    cv::GaussianBlur(image, soft, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
    // The weights sum to 1, so flat areas stay as they are while edges overshoot: 200 over a soft
    // 180 with amount 0.5 becomes 300 - 90 = 210.
    cv::addWeighted(image, 1.0 + amount, soft, -amount, 0.0, image);
  }
  if (random.chance(0.7)) {
    cv::Mat ycrcb;
    cv::cvtColor(image, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    for (int p = 1; p < 3; ++p) {
      cv::Mat half;
      // Rounding up lets odd sizes keep their last column and row: 33 pixels become 17. Plane 0,
      // the brightness, stays at full resolution.
      cv::resize(planes[p], half, cv::Size((image.cols + 1) / 2, (image.rows + 1) / 2), 0, 0,
                 cv::INTER_AREA);
      cv::resize(half, planes[p], image.size(), 0, 0, cv::INTER_LINEAR);
    }
    cv::merge(planes, ycrcb);
    cv::cvtColor(ycrcb, image, cv::COLOR_YCrCb2BGR);
  }
}

}  // namespace tl::synth
