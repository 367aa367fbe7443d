#include "wide/lazy_hsv.h"

#include "tl/core/adaptive_lamps.h"

#include <algorithm>
#include <cstring>

#include "cpu_dispatch.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_HSV 1
// Eight pixels a step in 32-bit lanes: the library's formula with its
// quotients computed where they are needed, as its table computes them
// (the double quotient rounded to the nearest whole number, ties to even,
// which the vector conversion does in the default rounding), 0 for a
// divisor of 0. Reads 28 bytes from `bgr`.
// numerator / (times * divisor) rounded to a whole number for the eight
// divisors, 0 where one is 0.
__attribute__((target("avx2"))) inline __m256i quotientsAvx2(__m256i divisor, double numerator,
                                                            double times) {
  const __m256d top = _mm256_set1_pd(numerator);
  const __m256d low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(divisor)),
                                    _mm256_set1_pd(times));
  const __m256d high = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(divisor, 1)),
                                     _mm256_set1_pd(times));
  const __m256i q = _mm256_set_m128i(_mm256_cvtpd_epi32(_mm256_div_pd(top, high)),
                                     _mm256_cvtpd_epi32(_mm256_div_pd(top, low)));
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(divisor, _mm256_setzero_si256()), q);
}

__attribute__((target("avx2"))) void eightPixelsAvx2(const uint8_t* bgr, uint8_t* hsv) {
  const __m256i pixels = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(bgr + 12),
                                             reinterpret_cast<const __m128i*>(bgr));
  const __m256i blueBytes = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1,
                                             -1, -1, 0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1,
                                             9, -1, -1, -1);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i b = _mm256_shuffle_epi8(pixels, blueBytes);
  const __m256i greenBytes = _mm256_add_epi8(blueBytes, _mm256_and_si256(one, _mm256_cmpgt_epi8(blueBytes, _mm256_set1_epi8(-1))));
  const __m256i g = _mm256_shuffle_epi8(pixels, greenBytes);
  const __m256i redBytes = _mm256_add_epi8(greenBytes, _mm256_and_si256(one, _mm256_cmpgt_epi8(greenBytes, _mm256_set1_epi8(-1))));
  const __m256i r = _mm256_shuffle_epi8(pixels, redBytes);
  const __m256i v = _mm256_max_epi32(_mm256_max_epi32(b, g), r);
  const __m256i diff = _mm256_sub_epi32(v, _mm256_min_epi32(_mm256_min_epi32(b, g), r));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi32(1 << (kShift - 1));
  const __m256i s = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(diff, quotientsAvx2(v, 255 << kShift, 1.0)), half), kShift);
  const __m256i redLargest = _mm256_cmpeq_epi32(v, r);
  const __m256i greenLargest = _mm256_cmpeq_epi32(v, g);
  const __m256i twice = _mm256_add_epi32(diff, diff);
  const __m256i greenSide = _mm256_add_epi32(_mm256_sub_epi32(b, r), twice);
  const __m256i blueSide = _mm256_add_epi32(_mm256_sub_epi32(r, g), _mm256_add_epi32(twice, twice));
  const __m256i notRed = _mm256_add_epi32(_mm256_and_si256(greenLargest, greenSide),
                                          _mm256_andnot_si256(greenLargest, blueSide));
  __m256i h = _mm256_add_epi32(_mm256_and_si256(redLargest, _mm256_sub_epi32(g, b)),
                               _mm256_andnot_si256(redLargest, notRed));
  h = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(h, quotientsAvx2(diff, 180 << kShift, 6.0)), half), kShift);
  h = _mm256_add_epi32(h, _mm256_and_si256(_mm256_set1_epi32(180), _mm256_cmpgt_epi32(zero, h)));
  // Hue, saturation and value bytes of each lane, then three bytes a pixel.
  const __m256i lanes = _mm256_or_si256(
      h, _mm256_or_si256(_mm256_slli_epi32(s, 8), _mm256_slli_epi32(v, 16)));
  const __m256i packed = _mm256_shuffle_epi8(
      lanes, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                              5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  alignas(32) uint8_t bytes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), packed);
  std::memcpy(hsv, bytes, 12);
  std::memcpy(hsv + 12, bytes + 16, 12);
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
  // largest, green's where green is (and red is not), blue's otherwise;
  // chosen by masks, as pixels of either kind come in any order.
  const int redLargest = -static_cast<int>(v == r);
  const int greenLargest = -static_cast<int>(v == g);
  int h = (redLargest & (g - b)) +
          (~redLargest & ((greenLargest & (b - r + 2 * diff)) + (~greenLargest & (r - g + 4 * diff))));
  h = (h * q.hue[diff] + (1 << (kShift - 1))) >> kShift;
  h += 180 & -static_cast<int>(h < 0);
  hsv[0] = static_cast<uint8_t>(std::min(h, 255));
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
        int c = begin;
#if defined(TL_HAS_AVX2_HSV)
        // Whole steps of eight that read no byte past the row.
        if (cpu::useAvx2()) {
          for (; c + 8 <= end && 3 * c + 28 <= 3 * hsv_.cols; c += 8, in += 24, out += 24)
            eightPixelsAvx2(in, out);
        }
#endif
        for (; c < end; ++c, in += 3, out += 3) hsvOfPixel(in, out);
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
