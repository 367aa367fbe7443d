#include "wide/lazy_hsv.h"

#include "tl/core/adaptive_lamps.h"

#include <algorithm>

#include "cpu_dispatch.h"

namespace tl::wide {
namespace {

// The library's fixed-point quotients: saturation 255 * diff / v, hue
// 30 * (difference) / diff, with 12 fractional bits, rounded half up.
constexpr int kShift = 12;

struct Quotients {
  int saturation[256];
  int hue[256];
  Quotients() {
    saturation[0] = hue[0] = 0;
    for (int i = 1; i < 256; ++i) {
      saturation[i] = cvRound((255 << kShift) / (1.0 * i));
      hue[i] = cvRound((180 << kShift) / (6.0 * i));
    }
  }
};

const Quotients& quotients() {
  static const Quotients table;
  return table;
}

void brightnessRow(const uint8_t* bgr, uint8_t* out, int width) {
  for (int c = 0; c < width; ++c, bgr += 3) out[c] = std::max(std::max(bgr[0], bgr[1]), bgr[2]);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_BRIGHTNESS 1
// The same loop compiled for AVX2, where the compiler takes the three
// channels apart thirty-two pixels a step.
__attribute__((target("avx2"))) void brightnessRowAvx2(const uint8_t* __restrict bgr,
                                                      uint8_t* __restrict out, int width) {
  for (int c = 0; c < width; ++c) {
    const uint8_t blueOrGreen = bgr[3 * c] > bgr[3 * c + 1] ? bgr[3 * c] : bgr[3 * c + 1];
    out[c] = blueOrGreen > bgr[3 * c + 2] ? blueOrGreen : bgr[3 * c + 2];
  }
}
#endif

}  // namespace

void hsvOfPixel(const uint8_t* bgr, uint8_t* hsv) {
  const Quotients& q = quotients();
  const int b = bgr[0], g = bgr[1], r = bgr[2];
  const int v = std::max(std::max(b, g), r);
  const int least = std::min(std::min(b, g), r);
  const int diff = v - least;
  const int s = (diff * q.saturation[v] + (1 << (kShift - 1))) >> kShift;
  // The hue's difference and sixth of the circle: red's where red is
  // largest, green's where green is (and red is not), blue's otherwise.
  int h = v == r ? g - b : v == g ? b - r + 2 * diff : r - g + 4 * diff;
  h = (h * q.hue[diff] + (1 << (kShift - 1))) >> kShift;
  if (h < 0) h += 180;
  hsv[0] = cv::saturate_cast<uint8_t>(h);
  hsv[1] = static_cast<uint8_t>(s);
  hsv[2] = static_cast<uint8_t>(v);
}

LazyHsv::LazyHsv(const cv::Mat& photograph) : photograph_(photograph) {
  CV_Assert(photograph.type() == CV_8UC3);
  hsv_.create(photograph.size(), CV_8UC3);
  stretchesPerRow_ = (photograph.cols + kStretch - 1) / kStretch;
  converted_.assign(static_cast<std::size_t>(stretchesPerRow_) * photograph.rows, 0);
}

cv::Mat LazyHsv::region(const cv::Rect& box) {
  const cv::Rect inside = box & cv::Rect(0, 0, hsv_.cols, hsv_.rows);
  if (inside.area() > 0) {
    const int first = inside.x / kStretch;
    const int last = (inside.x + inside.width - 1) / kStretch;
    for (int r = inside.y; r < inside.y + inside.height; ++r) {
      uint8_t* done = converted_.data() + static_cast<std::size_t>(r) * stretchesPerRow_;
      for (int k = first; k <= last; ++k) {
        if (done[k]) continue;
        done[k] = 1;
        const int begin = k * kStretch;
        const int end = std::min(begin + kStretch, hsv_.cols);
        const uint8_t* in = photograph_.ptr<uint8_t>(r) + 3 * begin;
        uint8_t* out = hsv_.ptr<uint8_t>(r) + 3 * begin;
        for (int c = begin; c < end; ++c, in += 3, out += 3) hsvOfPixel(in, out);
      }
    }
  }
  return hsv_(inside);
}

}  // namespace tl::wide

namespace tl {

cv::Mat brightnessOf(const cv::Mat& photograph) {
  CV_Assert(photograph.type() == CV_8UC3);
  cv::Mat brightness(photograph.size(), CV_8UC1);
  for (int r = 0; r < photograph.rows; ++r) {
#if defined(TL_HAS_AVX2_BRIGHTNESS)
    if (cpu::useAvx2()) {
      wide::brightnessRowAvx2(photograph.ptr<uint8_t>(r), brightness.ptr<uint8_t>(r), photograph.cols);
      continue;
    }
#endif
    wide::brightnessRow(photograph.ptr<uint8_t>(r), brightness.ptr<uint8_t>(r), photograph.cols);
  }
  return brightness;
}

}  // namespace tl
