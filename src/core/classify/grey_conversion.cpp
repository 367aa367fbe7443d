#include "tl/core/grey_conversion.h"

#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "cpu_dispatch.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TL_HAS_AVX2_GREY 1
#endif

namespace tl {
namespace {

// The library's RGB-to-grey weights in 15-bit fixed point, rounded by
// adding half before the shift: its vector steps and its pixel-by-pixel rest
// compute just this (checked for every colour by the tests).
constexpr int kFirstWeight = 9798;    // 0.299, applied to the first byte
constexpr int kSecondWeight = 19235;  // 0.587
constexpr int kThirdWeight = 3735;    // 0.114, applied to the third byte
constexpr int kShift = 15;
constexpr int kHalf = 1 << (kShift - 1);

inline uint8_t greyOf(const uint8_t* pixel) {
  return static_cast<uint8_t>(
      (pixel[0] * kFirstWeight + pixel[1] * kSecondWeight + pixel[2] * kThirdWeight + kHalf) >>
      kShift);
}

#if defined(TL_HAS_AVX2_GREY)
// One channel of sixteen pixels picked out of their 48 bytes.
__attribute__((target("avx2"))) inline __m128i channel(const __m128i* bytes,
                                                       const __m128i* picks) {
  return _mm_or_si128(
      _mm_or_si128(_mm_shuffle_epi8(bytes[0], picks[0]), _mm_shuffle_epi8(bytes[1], picks[1])),
      _mm_shuffle_epi8(bytes[2], picks[2]));
}

// Four grey values from the 16-bit pairs (first, second) and (third, 1).
__attribute__((target("avx2"))) inline __m128i greyOfFour(__m128i pairs, __m128i thirds,
                                                          __m128i firstWeights,
                                                          __m128i thirdWeights) {
  const __m128i sums =
      _mm_add_epi32(_mm_madd_epi16(pairs, firstWeights), _mm_madd_epi16(thirds, thirdWeights));
  return _mm_srli_epi32(sums, kShift);
}

// `count` pixels of one run of interleaved bytes, sixteen at a time: the
// bytes dealt out into the three channels, each pixel's first two bytes
// and its third beside a 1 multiplied by their weights and by the half in
// pairs, added, shifted. A patch without gaps between its rows is one run;
// the library's set-up for so short a run costs as much as the work.
__attribute__((target("avx2"))) void greyRunAvx2(const uint8_t* in, int count, uint8_t* out) {
  const __m128i first[3] = {
      _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13)};
  const __m128i second[3] = {
      _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14)};
  const __m128i third[3] = {
      _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1),
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15)};
  const __m128i firstWeights = _mm_set1_epi32((kSecondWeight << 16) | kFirstWeight);
  const __m128i thirdWeights = _mm_set1_epi32((kHalf << 16) | kThirdWeight);
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint8_t* at = in + 3 * static_cast<std::ptrdiff_t>(i);
    const __m128i bytes[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32))};
    const __m128i low = _mm_unpacklo_epi8(channel(bytes, first), channel(bytes, second));
    const __m128i high = _mm_unpackhi_epi8(channel(bytes, first), channel(bytes, second));
    const __m128i lowThird = _mm_unpacklo_epi8(channel(bytes, third), ones);
    const __m128i highThird = _mm_unpackhi_epi8(channel(bytes, third), ones);
    const __m128i g0 = greyOfFour(_mm_unpacklo_epi8(low, zero), _mm_unpacklo_epi8(lowThird, zero),
                                  firstWeights, thirdWeights);
    const __m128i g1 = greyOfFour(_mm_unpackhi_epi8(low, zero), _mm_unpackhi_epi8(lowThird, zero),
                                  firstWeights, thirdWeights);
    const __m128i g2 = greyOfFour(_mm_unpacklo_epi8(high, zero),
                                  _mm_unpacklo_epi8(highThird, zero), firstWeights, thirdWeights);
    const __m128i g3 = greyOfFour(_mm_unpackhi_epi8(high, zero),
                                  _mm_unpackhi_epi8(highThird, zero), firstWeights, thirdWeights);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_packs_epi32(g0, g1), _mm_packs_epi32(g2, g3)));
  }
  for (; i < count; ++i) out[i] = greyOf(in + 3 * static_cast<std::ptrdiff_t>(i));
}
#endif

}  // namespace

void convertToGrey(const cv::Mat& colour, cv::Mat& grey) {
  // Each grey pixel depends on its own colour alone, so a patch without gaps
  // between its rows can be converted as one long row. The library converts
  // most of a row in vector steps and the rest pixel by pixel; the patches'
  // rows are short, so row by row most pixels would take the slow way.
  if (colour.isContinuous() && colour.rows > 1 && colour.type() == CV_8UC3) {
    grey.create(colour.size(), CV_8UC1);
#if defined(TL_HAS_AVX2_GREY)
    if (cpu::useAvx2() && grey.isContinuous()) {
      greyRunAvx2(colour.ptr<uint8_t>(0), static_cast<int>(colour.total()), grey.ptr<uint8_t>(0));
      return;
    }
#endif
    cv::Mat greyRow = grey.reshape(1, 1);
    cv::cvtColor(colour.reshape(0, 1), greyRow, cv::COLOR_RGB2GRAY);
    return;
  }
  cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
}

}  // namespace tl
