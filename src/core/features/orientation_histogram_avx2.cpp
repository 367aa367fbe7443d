// The orientation descriptor's steps with 256-bit vectors. Every lane does
// the IEEE operations the portable code does, in the same order: single
// and double division, multiplication, addition, square root and the
// conversions between them round the same way in a vector lane as in a
// scalar register, and no step is fused (no FMA: the target is AVX2 alone).
#include "features/orientation_histogram_paths.h"

#if defined(TL_HAS_AVX2_ORIENTATION)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tl::orientation {
namespace {

// The tangent constants that separate the nine bins, in increasing order.
// None is a float, so a float tangent t is above a constant exactly when it
// is above the largest float below that constant; NaN is above none.
const std::array<float, 8>& binEdgesAsFloats() {
  static const std::array<float, 8> edges = [] {
    const double constants[] = {-2.7475, -1.1918, -0.5774, -0.1763,
                                0.1763,  0.5774,  1.1918,  2.7475};
    std::array<float, 8> below{};
    for (std::size_t k = 0; k < below.size(); ++k) {
      float f = static_cast<float>(constants[k]);
      if (static_cast<double>(f) > constants[k]) {
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
      }
      below[k] = f;
    }
    return below;
  }();
  return edges;
}

inline __m128i eightBytes(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Pixels c .. c + 7 of an interior row. The bin is the number of constants
// below the tangent: 0 below -2.7475 (and for minus infinity and
// not-a-number), 8 above 2.7475 (and for plus infinity), the bins between
// in order, as orientationBin decides them one interval at a time.
__attribute__((target("avx2"))) inline void gradientEight(const uint8_t* above,
                                                          const uint8_t* row,
                                                          const uint8_t* below, int c,
                                                          const float* edges, float* magnitudes,
                                                          uint8_t* bins) {
  const __m256i dx = _mm256_sub_epi32(_mm256_cvtepu8_epi32(eightBytes(row + c + 1)),
                                      _mm256_cvtepu8_epi32(eightBytes(row + c - 1)));
  const __m256i dy = _mm256_sub_epi32(_mm256_cvtepu8_epi32(eightBytes(below + c)),
                                      _mm256_cvtepu8_epi32(eightBytes(above + c)));
  const __m256 fdx = _mm256_cvtepi32_ps(dx);
  const __m256 fdy = _mm256_cvtepi32_ps(dy);

  const __m256 scale = _mm256_set1_ps(255.0f);
  const __m256 x = _mm256_div_ps(fdx, scale);
  const __m256 y = _mm256_div_ps(fdy, scale);
  const __m256 sum = _mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y));
  _mm256_storeu_ps(magnitudes + c, _mm256_mul_ps(_mm256_sqrt_ps(sum), scale));

  // A zero dx gives the infinities and the not-a-number of IEEE division.
  const __m256 tangent = _mm256_div_ps(fdy, fdx);
  __m256i bin = _mm256_setzero_si256();
  for (int k = 0; k < 8; ++k) {
    const __m256 above_edge = _mm256_cmp_ps(tangent, _mm256_set1_ps(edges[k]), _CMP_GT_OQ);
    bin = _mm256_sub_epi32(bin, _mm256_castps_si256(above_edge));
  }
  const __m128i words =
      _mm_packs_epi32(_mm256_castsi256_si128(bin), _mm256_extracti128_si256(bin, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bins + c), _mm_packus_epi16(words, words));
}

// One step of four sums of squares: the exact double square added in
// double, the sum rounded to float.
__attribute__((target("avx2"))) inline __m256d addSquare(__m256d sums, __m128 values) {
  const __m256d value = _mm256_cvtps_pd(values);
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(sums, _mm256_mul_pd(value, value))));
}

}  // namespace

__attribute__((target("avx2"))) bool gradientRowAvx2(const uint8_t* above, const uint8_t* row,
                                                     const uint8_t* below, int width,
                                                     float* magnitudes, uint8_t* bins) {
  if (width < 10) return false;
  const float* edges = binEdgesAsFloats().data();
  int c = 1;
  for (; c + 8 <= width - 1; c += 8) gradientEight(above, row, below, c, edges, magnitudes, bins);
  // The last pixels: eight that end at the last interior one, some of them
  // again, with the same values.
  if (c < width - 1) gradientEight(above, row, below, width - 9, edges, magnitudes, bins);
  return true;
}

__attribute__((target("avx2"))) void sumSquaresAvx2(const float* blocks, std::size_t blockCount,
                                                    std::size_t length, float* sums) {
  // Sixteen blocks side by side, one lane each, in four chains of four
  // double lanes; each step adds the exact square and rounds back to float.
  constexpr std::size_t kLanes = 16;
  for (std::size_t first = 0; first < blockCount; first += kLanes) {
    const std::size_t count = std::min(kLanes, blockCount - first);
    // Lanes past the last block read it again; their sums are dropped.
    alignas(32) int32_t offsets[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) {
      offsets[k] = static_cast<int32_t>(std::min(k, count - 1) * length);
    }
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets + 8));
    const float* group = blocks + first * length;
    __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
    __m256d s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
    for (std::size_t j = 0; j < length; ++j) {
      const __m256 a = _mm256_i32gather_ps(group + j, low, 4);
      const __m256 b = _mm256_i32gather_ps(group + j, high, 4);
      s0 = addSquare(s0, _mm256_castps256_ps128(a));
      s1 = addSquare(s1, _mm256_extractf128_ps(a, 1));
      s2 = addSquare(s2, _mm256_castps256_ps128(b));
      s3 = addSquare(s3, _mm256_extractf128_ps(b, 1));
    }
    alignas(16) float lanes[kLanes];
    _mm_store_ps(lanes, _mm256_cvtpd_ps(s0));
    _mm_store_ps(lanes + 4, _mm256_cvtpd_ps(s1));
    _mm_store_ps(lanes + 8, _mm256_cvtpd_ps(s2));
    _mm_store_ps(lanes + 12, _mm256_cvtpd_ps(s3));
    std::copy(lanes, lanes + count, sums + first);
  }
}

__attribute__((target("avx2"))) void divideByNormsAvx2(float* blocks, std::size_t blockCount,
                                                       std::size_t length, const float* sums) {
  for (std::size_t b = 0; b < blockCount; ++b) {
    const double norm = std::sqrt(static_cast<double>(sums[b]) + 0.000001);
    const __m256d divisor = _mm256_set1_pd(norm);
    float* values = blocks + b * length;
    std::size_t j = 0;
    for (; j + 4 <= length; j += 4) {
      const __m256d value = _mm256_cvtps_pd(_mm_loadu_ps(values + j));
      _mm_storeu_ps(values + j, _mm256_cvtpd_ps(_mm256_div_pd(value, divisor)));
    }
    for (; j < length; ++j) values[j] = static_cast<float>(static_cast<double>(values[j]) / norm);
  }
}

}  // namespace tl::orientation

#endif
