#include "camera.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tl::synth {

void applyCamera(cv::Mat& image, Random& random, double crushedShadows) {
  // Exposure: the lamp tests are nearly blind to an offset (their weights
  // almost cancel) but scale with the gain; lit colours keep their margin
  // down to the darkest gain.
  const double gain = random.uniform(0.7, 1.2);
  const double offset = random.uniform(-15.0, 15.0);
  image.convertTo(image, -1, gain, offset);
  // Drawn only when asked for, so that other sets keep their bytes.
  if (crushedShadows > 0.0 && random.chance(crushedShadows)) {
    const double black = random.uniform(15.0, 45.0);
    const double gamma = random.uniform(1.0, 1.5);
    cv::Mat curve(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) {
      const double x = std::max(0.0, (v - black) / (255.0 - black));
      curve.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(255.0 * std::pow(x, gamma));
    }
    cv::LUT(image, curve, image);
  }

  // Vignetting: the corners darker than the middle.
  if (random.chance(0.5)) {
    const double strength = random.uniform(0.1, 0.35);
    const double cx = (image.cols - 1) / 2.0, cy = (image.rows - 1) / 2.0;
    const double reach = cx * cx + cy * cy;
    for (int y = 0; y < image.rows; ++y) {
      cv::Vec3b* row = image.ptr<cv::Vec3b>(y);
      for (int x = 0; x < image.cols; ++x) {
        const double falloff = 1.0 - strength * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / reach;
        for (int c = 0; c < 3; ++c) row[x][c] = cv::saturate_cast<uint8_t>(row[x][c] * falloff);
      }
    }
  }

  // Optics, focus and motion leave small lights soft.
  if (random.chance(0.85)) {
    const double sigma = random.uniform(0.4, 1.8);
    cv::GaussianBlur(image, image, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
  }

  const double noiseSigma = random.uniform(0.0, 4.0);
  if (noiseSigma >= 0.5) {
    cv::RNG noiseSource(random.seed64());
    cv::Mat noise(image.size(), CV_16SC3);
    noiseSource.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(noiseSigma));
    cv::Mat noisy;
    cv::add(image, noise, noisy, cv::noArray(), CV_8UC3);
    image = noisy;
  }
}

void applyFlatLight(cv::Mat& image, Random& random) {
  const double fade = random.uniform(0.0, 0.35);
  const double haze = random.uniform(0.0, 0.2);
  const double hazeLevel = random.uniform(150.0, 210.0);
  for (int y = 0; y < image.rows; ++y) {
    cv::Vec3b* row = image.ptr<cv::Vec3b>(y);
    for (int x = 0; x < image.cols; ++x) {
      const double grey = (row[x][0] + row[x][1] + row[x][2]) / 3.0;
      for (int c = 0; c < 3; ++c) {
        const double faded = row[x][c] * (1.0 - fade) + grey * fade;
        row[x][c] = cv::saturate_cast<uint8_t>(faded * (1.0 - haze) + hazeLevel * haze);
      }
    }
  }
}

std::vector<uint8_t> encodeJpeg(const cv::Mat& image, Random& random, int lowestQuality) {
  const int quality = random.uniformInt(lowestQuality, 95);
  std::vector<uint8_t> bytes;
  try {
    if (!cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality})) bytes.clear();
  } catch (const cv::Exception&) {
    bytes.clear();
  }
  return bytes;
}

}  // namespace tl::synth
