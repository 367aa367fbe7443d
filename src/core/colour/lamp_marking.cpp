#include "lamp_marking.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <utility>

namespace tl::colour {
namespace {

// The scaled scores of the lamp tests (facts.h) are whole numbers, exact in
// 32-bit integers (below 2^24 in size). The double-precision score differs
// from that exact value by less than 1e-12, so it lies on the same side of
// the threshold whenever the exact score is not the threshold itself; only
// then must the double computation decide. Whole numbers let the compiler
// test many pixels at once.
constexpr int32_t kScaledThreshold = static_cast<int32_t>(kLampScoreThreshold) * kLampTestScale;
static_assert(kScaledThreshold == kLampScoreThreshold * kLampTestScale,
              "the threshold is a whole number of scaled score units");

// One lamp colour's test over a row of `cols` pixels `channels` bytes
// apart; returns whether a pixel's exact score was the threshold, when the
// row needs settleTiesOfColour. The coefficients are constants of each
// instance, so that the compiler can fold them into its vector code.
template <int32_t kB, int32_t kG, int32_t kR>
inline bool markRowWith(const uchar* pixel, int cols, int channels, uchar* mask) {
  int32_t ties = 0;
  if (channels == 3) {
    for (int c = 0; c < cols; ++c) {
      const int32_t score = kR * pixel[3 * c + 2] + kG * pixel[3 * c + 1] + kB * pixel[3 * c];
      mask[c] = score > kScaledThreshold ? 255 : 0;
      ties |= score == kScaledThreshold;
    }
    return ties != 0;
  }
  for (int c = 0; c < cols; ++c, pixel += channels) {
    const int32_t score = kR * pixel[2] + kG * pixel[1] + kB * pixel[0];
    mask[c] = score > kScaledThreshold ? 255 : 0;
    ties |= score == kScaledThreshold;
  }
  return ties != 0;
}

// The test of the lit colour in row `kRow` of kLampColours, compiled for
// any processor and, where the build can, once more for AVX2 processors,
// where the compiler tests many pixels of a plain row at once.
template <int kRow>
bool markRowOfColour(const uchar* pixel, int cols, int channels, uchar* mask) {
  constexpr LampTest kTest = kLampColours[kRow].test;
  return markRowWith<kTest.blue, kTest.green, kTest.red>(pixel, cols, channels, mask);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_HAS_AVX2_MARKING 1
template <int kRow>
__attribute__((target("avx2"))) bool markRowOfColourAvx2(const uchar* pixel, int cols, int channels,
                                                         uchar* mask) {
  constexpr LampTest kTest = kLampColours[kRow].test;
  return markRowWith<kTest.blue, kTest.green, kTest.red>(pixel, cols, channels, mask);
}
#endif

using RowMarking = bool (*)(const uchar* pixel, int cols, int channels, uchar* mask);
using RowMarkings = std::array<RowMarking, kLitColourCount>;

template <std::size_t... kRows>
constexpr RowMarkings portableRowMarkings(std::index_sequence<kRows...>) {
  return {&markRowOfColour<static_cast<int>(kRows)>...};
}

// One row test per lit colour, by LampColour.
constexpr RowMarkings kPortableRowMarkings =
    portableRowMarkings(std::make_index_sequence<kLitColourCount>());

#if defined(TL_HAS_AVX2_MARKING)
template <std::size_t... kRows>
constexpr RowMarkings avx2RowMarkings(std::index_sequence<kRows...>) {
  return {&markRowOfColourAvx2<static_cast<int>(kRows)>...};
}
constexpr RowMarkings kAvx2RowMarkings =
    avx2RowMarkings(std::make_index_sequence<kLitColourCount>());
#endif

#if defined(TL_HAS_AVX2_MARKING)
// The scores of eight pixels from `p`, as 32-bit words in pixel order, with
// 16-bit multiply-adds: each 128-bit half takes four pixels (12 bytes),
// widened to the words (blue, green) and (red, 0) of each, multiplied by
// (kB, kG) and (kR, 0) and summed in pairs; the two sums added. Every
// coefficient and channel fits in 16 bits and every sum in 32, so the
// scores are exact. Reads 28 bytes from `p`: four beyond its eight pixels.
struct EightScores {
  __m256i blueGreen, redZero, blueGreenWeights, redWeights;

  __attribute__((target("avx2"))) explicit EightScores(const LampTest& test) {
    blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,  //
                                 0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    redZero = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,  //
                               2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const auto b = static_cast<int16_t>(test.blue), g = static_cast<int16_t>(test.green),
               r = static_cast<int16_t>(test.red);
    blueGreenWeights = _mm256_setr_epi16(b, g, b, g, b, g, b, g, b, g, b, g, b, g, b, g);
    redWeights = _mm256_setr_epi16(r, 0, r, 0, r, 0, r, 0, r, 0, r, 0, r, 0, r, 0);
  }

  __attribute__((target("avx2"))) __m256i operator()(const uchar* p) const {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    return _mm256_add_epi32(
        _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, blueGreen), blueGreenWeights),
        _mm256_madd_epi16(_mm256_shuffle_epi8(bytes, redZero), redWeights));
  }
};

// The test on the leading pixels of a row, 32 and then 8 at a time. Returns
// how many leading pixels it marked; `ties` gets whether any of them scored
// exactly the threshold; `first` and `last` get the first and last of them
// that passed (-1 when none did).
__attribute__((target("avx2"))) int markRowEightAtATime(const uchar* pixel, int cols,
                                                        const LampTest& test, uchar* mask,
                                                        bool& ties, int& first, int& last) {
  const EightScores scoresOf(test);
  const __m256i threshold = _mm256_set1_epi32(kScaledThreshold);
  // Undoes the lane order of the two packing steps below: their bytes come
  // out as the pixels 0-3, 8-11, 16-19, 24-27, 4-7, 12-15, 20-23, 28-31.
  const __m256i pixelOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i tiesSeen = _mm256_setzero_si256();
  first = -1;
  last = -1;
  const auto notePassed = [&](int c, unsigned passed) {
    if (passed == 0) return;
    if (first < 0) first = c + __builtin_ctz(passed);
    last = c + 31 - __builtin_clz(passed);
  };
  int c = 0;
  // The last of the four groups reads up to 3 * 24 + 28 bytes from the first pixel.
  for (; c + 34 <= cols; c += 32) {
    const uchar* p = pixel + 3 * c;
    __m256i above[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i scores = scoresOf(p + 24 * k);
      above[k] = _mm256_cmpgt_epi32(scores, threshold);
      tiesSeen = _mm256_or_si256(tiesSeen, _mm256_cmpeq_epi32(scores, threshold));
    }
    // 0 or -1 per score, narrowed to bytes 0 or 255.
    const __m256i words01 = _mm256_packs_epi32(above[0], above[1]);
    const __m256i words23 = _mm256_packs_epi32(above[2], above[3]);
    const __m256i marks =
        _mm256_permutevar8x32_epi32(_mm256_packs_epi16(words01, words23), pixelOrder);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mask + c), marks);
    notePassed(c, static_cast<unsigned>(_mm256_movemask_epi8(marks)));
  }
  for (; c + 10 <= cols; c += 8) {
    const __m256i scores = scoresOf(pixel + 3 * c);
    const __m256i above = _mm256_cmpgt_epi32(scores, threshold);
    tiesSeen = _mm256_or_si256(tiesSeen, _mm256_cmpeq_epi32(scores, threshold));
    // One bit per pixel, in order.
    notePassed(c, static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(above))));
    // Four marks per half.
    const __m256i words = _mm256_packs_epi32(above, above);
    const __m256i marks = _mm256_packs_epi16(words, words);
    const int32_t low = _mm256_cvtsi256_si32(marks);
    const int32_t high = _mm256_extract_epi32(marks, 4);
    std::memcpy(mask + c, &low, 4);
    std::memcpy(mask + c + 4, &high, 4);
  }
  ties = _mm256_testz_si256(tiesSeen, tiesSeen) == 0;
  return c;
}
#endif

void settleTiesOfColour(const uchar* pixel, int cols, int channels, LampColour lampColour,
                        uchar* mask) {
  const LampTest& test = factsOf(lampColour).test;
  for (int c = 0; c < cols; ++c, pixel += channels) {
    const int b = pixel[0], g = pixel[1], r = pixel[2];
    if (test.red * r + test.green * g + test.blue * b != kScaledThreshold) continue;
    const double score = lampScore(lampColour, b, g, r);
    mask[c] = score > kLampScoreThreshold ? 255 : 0;
  }
}

// The first and last marked pixels of `mask[from, to)`, kept in `first` and
// `last` where none is (-1 for none at all).
void findMarked(const uchar* mask, int from, int to, int& first, int& last) {
  for (int c = from; c < to; ++c) {
    if (mask[c] != 0) {
      if (first < 0) first = c;
      last = c;
    }
  }
}

}  // namespace

void markLampRow(cpu::InstructionSet instructions, const uchar* pixel, int cols, int channels,
                 LampColour lampColour, uchar* row, int& first, int& last) {
  int done = 0;
  bool ties = false;
  first = -1;
  last = -1;
  RowMarking markRest = kPortableRowMarkings[colourIndex(lampColour)];
#if defined(TL_HAS_AVX2_MARKING)
  if (instructions == cpu::InstructionSet::Avx2) {
    if (channels == 3) {
      done = markRowEightAtATime(pixel, cols, factsOf(lampColour).test, row, ties, first, last);
    }
    markRest = kAvx2RowMarkings[colourIndex(lampColour)];
  }
#else
  (void)instructions;
#endif
  const bool restTies = markRest(pixel + static_cast<std::ptrdiff_t>(channels) * done, cols - done,
                                 channels, row + done);
  if (ties || restTies) {
    // A settled tie can mark a pixel anywhere in the row.
    settleTiesOfColour(pixel, cols, channels, lampColour, row);
    first = -1;
    last = -1;
    done = 0;
  }
  findMarked(row, done, cols, first, last);
}

}  // namespace tl::colour
