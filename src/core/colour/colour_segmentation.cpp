#include "tl/core/colour_segmentation.h"

#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "tl/core/candidate_extraction.h"

namespace tl {
namespace {

// Whether a pixel passes the red or the green test, decided by its blue
// value against two limits that depend on its red and green values. The red
// score subtracts the blue product and the green score adds it; products
// grow with blue and rounding keeps that order, so for fixed red and green
// the red pixels are those with blue below one limit and the green pixels
// those with blue from another limit on. The limits are found with the
// scores themselves, so a look-up gives the bits of computing them.
struct BlueLimits {
  int16_t redBelow;   // red when blue < redBelow (0: never, 256: always)
  int16_t greenFrom;  // green when blue >= greenFrom (256: never, 0: always)
};

class BlueLimitTable {
 public:
  BlueLimitTable() : limits_(256 * 256) {
    for (int red = 0; red < 256; ++red) {
      // A larger green lowers the red score and raises the green score, so
      // both limits can only move down as green grows.
      int redBelow = 256;
      int greenFrom = 256;
      for (int green = 0; green < 256; ++green) {
        while (redBelow > 0 && !(redLampScore(redBelow - 1, green, red) > kLampScoreThreshold)) {
          --redBelow;
        }
        while (greenFrom > 0 && greenLampScore(greenFrom - 1, green, red) > kLampScoreThreshold) {
          --greenFrom;
        }
        limits_[index(red, green)] = {static_cast<int16_t>(redBelow),
                                      static_cast<int16_t>(greenFrom)};
      }
    }
  }

  static std::size_t index(int red, int green) {
    return static_cast<std::size_t>(red) * 256 + static_cast<std::size_t>(green);
  }
  const BlueLimits* data() const { return limits_.data(); }

 private:
  std::vector<BlueLimits> limits_;
};

// Built on first use; the initialisation of a local static is thread-safe.
const BlueLimitTable& blueLimitTable() {
  static const BlueLimitTable table;
  return table;
}

bool isColourPhotograph(const cv::Mat& photograph) {
  return !photograph.empty() && photograph.depth() == CV_8U && photograph.channels() >= 3 &&
         photograph.dims == 2;
}

}  // namespace

void markLampPixels(const cv::Mat& photograph, cv::Mat& redMask, cv::Mat& greenMask) {
  redMask.create(photograph.size(), CV_8UC1);
  greenMask.create(photograph.size(), CV_8UC1);
  if (!isColourPhotograph(photograph)) {
    redMask.setTo(0);
    greenMask.setTo(0);
    return;
  }
  const BlueLimits* limits = blueLimitTable().data();
  const int rows = photograph.rows;
  const int cols = photograph.cols;
  const int channels = photograph.channels();

  // Every mask pixel is written, so the masks need no clearing first. The
  // region is kept from the threaded design, on one thread (a clause, so no
  // setting of the process changes).
#pragma omp parallel for schedule(static) num_threads(1)
  for (int r = 0; r < rows; ++r) {
    const uchar* pixel = photograph.ptr<uchar>(r);
    uchar* red = redMask.ptr<uchar>(r);
    uchar* green = greenMask.ptr<uchar>(r);
    for (int c = 0; c < cols; ++c, pixel += channels) {
      const int blue = pixel[0];
      const BlueLimits& limit = limits[BlueLimitTable::index(pixel[2], pixel[1])];
      red[c] = blue < limit.redBelow ? 255 : 0;
      green[c] = blue >= limit.greenFrom ? 255 : 0;
    }
  }
}

cv::Mat closeLampMask(const cv::Mat& rawMask) {
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5}, {2, 2});
  cv::Mat closed;
  cv::morphologyEx(rawMask, closed, cv::MORPH_CLOSE, square);
  return closed;
}

void segmentLampColours(const cv::Mat& photograph, std::vector<Candidate>& candidates) {
  if (!isColourPhotograph(photograph)) return;

  // Index k is the mask of LampColour k; no test marks yellow.
  cv::Mat raw[3];
  markLampPixels(photograph, raw[LampColour::Red], raw[LampColour::Green]);
  raw[LampColour::Yellow] = cv::Mat::zeros(photograph.size(), CV_8UC1);

  cv::Mat closed[3];
#pragma omp parallel sections num_threads(1)
  {
#pragma omp section
    closed[0] = closeLampMask(raw[0]);
#pragma omp section
    closed[1] = closeLampMask(raw[1]);
#pragma omp section
    closed[2] = closeLampMask(raw[2]);
  }

  extractCandidates(closed[LampColour::Red], LampColour::Red, candidates);
  extractCandidates(closed[LampColour::Green], LampColour::Green, candidates);
  extractCandidates(closed[LampColour::Yellow], LampColour::Yellow, candidates);
}

}  // namespace tl
