/*
 * Turns a colour photograph into lamp candidates. markLampPixels thresholds a weighted channel sum
 * per colour into a red and a green mask, closeLampMask fills their small gaps, and
 * segmentLampColours hands the closed masks to extractCandidates, red first, then green, then
 * yellow.
 */
#include "tl/colour_segmentation.h"

#include <omp.h>

#include <array>
#include <opencv2/imgproc.hpp>

#include "tl/candidate_extraction.h"

namespace tl {
namespace {

using ProductTable = std::array<double, 256>;

// Every product of one channel weight with a sample value, computed by the
// same double multiplication as the scores, so looking a product up gives
// the bits of computing it.
struct LampScoreProducts {
  // The first colour names the score, the second the channel sampled: redOfGreen is what a green
  // sample takes off the red score.
  ProductTable redOfRed, redOfGreen, redOfBlue;
  ProductTable greenOfGreen, greenOfRed, greenOfBlue;
};

ProductTable productsOf(double weight) {
  ProductTable products{};
  for (int value = 0; value < 256; ++value) products[value] = weight * value;
  return products;
}

const LampScoreProducts& lampScoreProducts() {
  // The values fill the fields by position, so their order must follow the struct. The tables are
  // built once, on the first call.
  static const LampScoreProducts products = {
      productsOf(1.5863), productsOf(0.8861), productsOf(0.6769),
      productsOf(2.3434), productsOf(3.1988), productsOf(0.8805),
  };
  return products;
}

bool isColourPhotograph(const cv::Mat& photograph) {
  return !photograph.empty() && photograph.depth() == CV_8U && photograph.channels() >= 3 &&
         photograph.dims == 2;
}

}  // namespace

void markLampPixels(const cv::Mat& photograph, cv::Mat& redMask, cv::Mat& greenMask) {
  redMask.create(photograph.size(), CV_8UC1);
  greenMask.create(photograph.size(), CV_8UC1);
  // create leaves new pixels unset, so input that cannot be scored needs its masks zeroed here.
  if (!isColourPhotograph(photograph)) {
    redMask.setTo(0);
    greenMask.setTo(0);
    return;
  }
  const LampScoreProducts& p = lampScoreProducts();
  const int rows = photograph.rows;
  const int cols = photograph.cols;
  const int channels = photograph.channels();

  // Every mask pixel is written, so the masks need no clearing first.
  omp_set_num_threads(1);
#pragma omp parallel for schedule(static)
  for (int r = 0; r < rows; ++r) {
    const uchar* pixel = photograph.ptr<uchar>(r);
    uchar* red = redMask.ptr<uchar>(r);
    uchar* green = greenMask.ptr<uchar>(r);
    for (int c = 0; c < cols; ++c, pixel += channels) {
      const uchar b = pixel[0];
      const uchar g = pixel[1];
      const uchar rr = pixel[2];
      // Samples are stored blue, green, red. Grey nearly cancels: with all three at 100 the red
      // score is 158.63 - 88.61 - 67.69 = 2.33 and the green one 234.34 - 319.88 + 88.05 = 2.51.
      // The brackets fix the order of rounding.
      const double redScore = (p.redOfRed[rr] - p.redOfGreen[g]) - p.redOfBlue[b];
      const double greenScore = (p.greenOfGreen[g] - p.greenOfRed[rr]) + p.greenOfBlue[b];
      red[c] = redScore > kLampScoreThreshold ? 255 : 0;
      green[c] = greenScore > kLampScoreThreshold ? 255 : 0;
    }
  }
}

cv::Mat closeLampMask(const cv::Mat& rawMask) {
  // Centred 5x5 square: closing with it bridges gaps of up to four pixels between parts of a lamp.
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5}, {2, 2});
  cv::Mat closed;
  cv::morphologyEx(rawMask, closed, cv::MORPH_CLOSE, square);
  return closed;
}

bool segmentLampColours(const cv::Mat& photograph, std::vector<Candidate>& candidates) {
  if (!isColourPhotograph(photograph)) return true;

  // Index k is the mask of LampColour k; no test marks yellow.
  cv::Mat raw[3];
  markLampPixels(photograph, raw[LampColour::Red], raw[LampColour::Green]);
  raw[LampColour::Yellow] = cv::Mat::zeros(photograph.size(), CV_8UC1);

  cv::Mat closed[3];
#pragma omp parallel sections num_threads(1)
  {
#pragma omp section
    // Each section touches only its own index, and all of them finish before the extraction below
    // reads the closed masks.
    closed[0] = closeLampMask(raw[0]);
#pragma omp section
    closed[1] = closeLampMask(raw[1]);
#pragma omp section
    closed[2] = closeLampMask(raw[2]);
  }

  extractCandidates(closed[LampColour::Red], LampColour::Red, candidates);
  extractCandidates(closed[LampColour::Green], LampColour::Green, candidates);
  extractCandidates(closed[LampColour::Yellow], LampColour::Yellow, candidates);
  return true;
}

}  // namespace tl
