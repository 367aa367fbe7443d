#include "tl/core/bilinear_resize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <opencv2/imgproc.hpp>

#include "cpu_dispatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TL_HAS_AVX2_RESIZE 1
#endif

namespace tl {
namespace {

constexpr int kChannels = 3;

// Weights in 11-bit fixed point: a weight of 1 is 2048. Two weights rounded
// separately add up to 2047..2049, so a horizontal sum is at most 255 * 2049
// and, scaled down by 16 (all the vertical pass uses of it), at most 32655:
// the horizontal rows are kept in 16 bits.
constexpr int kWeightScale = 1 << 11;

// Where a destination column samples its row: byte offsets of the left and
// the right source pixel and their weights. At the edges the position is
// clamped to the first or the last pixel with weights 2048 and 0; the right
// offset then repeats the left one, so nothing is read past the row.
struct alignas(16) ColumnSample {
  int16_t weightPairs[8];  // left, right, four times: for the vector steps
  int left;
  int right;
  int leftWeight;
  int rightWeight;
};

// Where a destination row samples the image: the two source rows, clamped
// to the image, and their weights. The weights are those of the unclamped
// position, as the library keeps them.
struct RowSample {
  int top;
  int bottom;
  int topWeight;
  int bottomWeight;
};

// Sampling position of destination position `d` along an axis: computed in
// double, kept in float, as the library does.
float samplePosition(int d, double scale) { return static_cast<float>((d + 0.5) * scale - 0.5); }

int fixedWeight(float weight) { return cv::saturate_cast<short>(weight * kWeightScale); }

void sampleColumns(int sourceWidth, int width, double scale, ColumnSample* columns) {
  for (int dx = 0; dx < width; ++dx) {
    float fraction = samplePosition(dx, scale);
    int sx = cvFloor(fraction);
    fraction -= static_cast<float>(sx);
    if (sx < 0) fraction = 0.f, sx = 0;
    if (sx >= sourceWidth - 1) fraction = 0.f, sx = sourceWidth - 1;
    ColumnSample& column = columns[dx];
    column.left = sx * kChannels;
    column.right = std::min(sx + 1, sourceWidth - 1) * kChannels;
    column.leftWeight = fixedWeight(1.f - fraction);
    column.rightWeight = fixedWeight(fraction);
    for (int k = 0; k < 8; k += 2) {
      column.weightPairs[k] = static_cast<int16_t>(column.leftWeight);
      column.weightPairs[k + 1] = static_cast<int16_t>(column.rightWeight);
    }
  }
}

void sampleRows(int sourceHeight, int height, double scale, RowSample* rows) {
  for (int dy = 0; dy < height; ++dy) {
    float fraction = samplePosition(dy, scale);
    const int sy = cvFloor(fraction);
    fraction -= static_cast<float>(sy);
    RowSample& row = rows[dy];
    row.top = std::clamp(sy, 0, sourceHeight - 1);
    row.bottom = std::clamp(sy + 1, 0, sourceHeight - 1);
    row.topWeight = fixedWeight(1.f - fraction);
    row.bottomWeight = fixedWeight(fraction);
  }
}

// The sampling of an axis depends on its two extents alone, and the boxes
// of a photograph come in few sizes: each thread keeps the latest samples
// of every source extent (up to a collision) for the next resize.
template <typename Sample, void (*Fill)(int, int, double, Sample*)>
class SampleCache {
 public:
  const Sample* samples(int source, int destination, double scale) {
    Entry& entry = entries_[static_cast<std::size_t>(source) % kEntries];
    if (entry.source != source || entry.destination != destination) {
      entry.samples.resize(static_cast<std::size_t>(destination));
      Fill(source, destination, scale, entry.samples.data());
      entry.source = source;
      entry.destination = destination;
    }
    return entry.samples.data();
  }

 private:
  static constexpr std::size_t kEntries = 64;
  struct Entry {
    int source = -1;
    int destination = -1;
    std::vector<Sample> samples;
  };
  Entry entries_[kEntries];
};

// The columns, from the first, that may read 4 bytes at both of their
// offsets without passing the end of a row of `rowBytes` bytes.
int columnsReadingFourBytes(const ColumnSample* columns, int width, int rowBytes) {
  int dx = 0;
  while (dx < width && columns[dx].right + 4 <= rowBytes) ++dx;
  return dx;
}

#if defined(__SSE2__)
// The 3 values of a column (and one more) from the 4 bytes at its left and
// at its right offset: the bytes interleaved, widened to 16 bits, each pair
// multiplied by the weights and added, and scaled down by 16.
inline __m128i columnSums(const uchar* row, const ColumnSample& column, __m128i weights) {
  int32_t leftBytes = 0;
  int32_t rightBytes = 0;
  std::memcpy(&leftBytes, row + column.left, 4);
  std::memcpy(&rightBytes, row + column.right, 4);
  const __m128i pairs =
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(leftBytes), _mm_cvtsi32_si128(rightBytes));
  const __m128i sums = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, _mm_setzero_si128()), weights);
  return _mm_srai_epi32(sums, 4);
}
#endif

// `Rows` (1 or 2) source rows brought to the destination width: each value
// the exact weighted sum of its two source bytes, scaled down by 16. The
// first `fourByteColumns` columns go in vector steps, each writing one
// value too many, which the next column overwrites (a row holds one value
// more than the width for the last).
template <int Rows>
void horizontalPass(bool sse2, const uchar* const* sources, const ColumnSample* columns, int width,
                    int fourByteColumns, int16_t* const* outs) {
  // Local copies: the vector stores may alias anything, the pointers too.
  const uchar* const first = sources[0];
  const uchar* const second = sources[Rows - 1];
  int16_t* const firstOut = outs[0];
  int16_t* const secondOut = outs[Rows - 1];
  int dx = 0;
#if defined(__SSE2__)
  // Stores the low and the high 4 values of `values` at `low` and `high`.
  auto storeHalves = [](const __m128i values, int16_t* low, int16_t* high) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(low), values);
    _mm_storeh_pi(reinterpret_cast<__m64*>(high), _mm_castsi128_ps(values));
  };
  auto weightsOf = [](const ColumnSample& column) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(column.weightPairs));
  };
  if (!sse2) fourByteColumns = 0;
  if (Rows == 1) {
    // Two columns at a time, packed together.
    for (; dx + 1 < fourByteColumns; dx += 2) {
      const __m128i sums = _mm_packs_epi32(columnSums(first, columns[dx], weightsOf(columns[dx])),
                                           columnSums(first, columns[dx + 1],
                                                      weightsOf(columns[dx + 1])));
      storeHalves(sums, firstOut + dx * kChannels, firstOut + (dx + 1) * kChannels);
    }
  }
  for (; dx < fourByteColumns; ++dx) {
    const ColumnSample& column = columns[dx];
    const __m128i weights = weightsOf(column);
    const __m128i sums = _mm_packs_epi32(columnSums(first, column, weights),
                                         columnSums(second, column, weights));
    storeHalves(sums, firstOut + dx * kChannels, secondOut + dx * kChannels);
  }
#else
  (void)sse2;
  (void)fourByteColumns;
#endif
  for (; dx < width; ++dx) {
    const ColumnSample& column = columns[dx];
    for (int r = 0; r < Rows; ++r) {
      const uchar* left = (r == 0 ? first : second) + column.left;
      const uchar* right = (r == 0 ? first : second) + column.right;
      int16_t* out = (r == 0 ? firstOut : secondOut) + dx * kChannels;
      for (int c = 0; c < kChannels; ++c) {
        out[c] = static_cast<int16_t>((left[c] * column.leftWeight + right[c] * column.rightWeight) >>
                                      4);
      }
    }
  }
}

// One destination row from two horizontal rows of `width` values, rounded
// as the library's vertical pass rounds: each value multiplied by its
// weight keeping the high 16 bits of the product, the two added and rounded
// off by 2 bits. The library's vector steps and its value-by-value rest of
// a row compute just this; they differ only in clamping the result to a
// byte or cutting it to one, and the result is at most
// (32655 * 2049 / 65536 + 2) / 4 = 255, so neither ever acts. The 16-bit
// additions cannot saturate either.
void verticalPass(bool sse2, const int16_t* top, const int16_t* bottom, const RowSample& row,
                  int width, uchar* out) {
  const int topWeight = row.topWeight;
  const int bottomWeight = row.bottomWeight;
  int x = 0;
#if defined(__SSE2__)
  const __m128i topWeights = _mm_set1_epi16(static_cast<int16_t>(topWeight));
  const __m128i bottomWeights = _mm_set1_epi16(static_cast<int16_t>(bottomWeight));
  const __m128i two = _mm_set1_epi16(2);
  auto eight = [&](int at) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + at));
    const __m128i sum =
        _mm_adds_epi16(_mm_mulhi_epi16(t, topWeights), _mm_mulhi_epi16(b, bottomWeights));
    return _mm_srai_epi16(_mm_add_epi16(sum, two), 2);
  };
  auto sixteen = [&](int at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_packus_epi16(eight(at), eight(at + 8)));
  };
  if (sse2 && width >= 16) {
    for (; x + 16 <= width; x += 16) sixteen(x);
    // The rest as the last 16 values of the row, some of them again.
    if (x < width) sixteen(width - 16);
    return;
  }
#else
  (void)sse2;
#endif
  for (; x < width; ++x) {
    const int value = ((top[x] * topWeight) >> 16) + ((bottom[x] * bottomWeight) >> 16);
    out[x] = static_cast<uchar>((value + 2) >> 2);
  }
}

#if defined(TL_HAS_AVX2_RESIZE)
// 32 values of verticalPass's vector steps from `at` on: the same products,
// sums and roundings in each lane; the pack interleaves the two halves'
// lanes, and the permutation puts them back in order.
__attribute__((target("avx2"))) inline void thirtyTwoValuesAvx2(const int16_t* top,
                                                               const int16_t* bottom,
                                                               __m256i topWeights,
                                                               __m256i bottomWeights, int at,
                                                               uchar* out) {
  __m256i halves[2];
  for (int h = 0; h < 2; ++h) {
    const int from = at + 16 * h;
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + from));
    const __m256i sum =
        _mm256_adds_epi16(_mm256_mulhi_epi16(t, topWeights), _mm256_mulhi_epi16(b, bottomWeights));
    halves[h] = _mm256_srai_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(2)), 2);
  }
  const __m256i packed = _mm256_packus_epi16(halves[0], halves[1]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                      _mm256_permute4x64_epi64(packed, 0xD8));
}

// verticalPass 32 values a step, for rows of at least 32 values.
__attribute__((target("avx2"))) void verticalPassAvx2(const int16_t* top, const int16_t* bottom,
                                                      const RowSample& row, int width,
                                                      uchar* out) {
  const __m256i topWeights = _mm256_set1_epi16(static_cast<int16_t>(row.topWeight));
  const __m256i bottomWeights = _mm256_set1_epi16(static_cast<int16_t>(row.bottomWeight));
  int x = 0;
  for (; x + 32 <= width; x += 32) thirtyTwoValuesAvx2(top, bottom, topWeights, bottomWeights, x, out);
  // The rest as the last 32 values of the row, some of them again.
  if (x < width) thirtyTwoValuesAvx2(top, bottom, topWeights, bottomWeights, width - 32, out);
}
#endif

// The library averages 2 x 2 blocks instead when both sides halve exactly.
bool halvesBothSides(double scaleX, double scaleY) {
  const int integerX = cv::saturate_cast<int>(scaleX);
  const int integerY = cv::saturate_cast<int>(scaleY);
  return std::abs(scaleX - integerX) < DBL_EPSILON && std::abs(scaleY - integerY) < DBL_EPSILON &&
         integerX == 2 && integerY == 2;
}

}  // namespace

void resizeBilinear(const cv::Mat& source, cv::Mat& destination, cv::Size size) {
  const bool handled = source.type() == CV_8UC3 && source.dims == 2 && !source.empty() &&
                       size.width > 0 && size.height > 0 && size != source.size();
  // The scales as the library derives them from the sizes.
  const double scaleX = handled ? 1. / (static_cast<double>(size.width) / source.cols) : 0.;
  const double scaleY = handled ? 1. / (static_cast<double>(size.height) / source.rows) : 0.;
  if (!handled || halvesBothSides(scaleX, scaleY)) {
    cv::resize(source, destination, size, 0, 0, cv::INTER_LINEAR);
    return;
  }

  cv::Mat kept;  // holds the pixels if `destination` is `source`
  const cv::Mat& input = &destination == &source ? (kept = source) : source;
  destination.create(size, CV_8UC3);

  // The scales follow from the extents, which are the caches' keys.
  thread_local SampleCache<ColumnSample, sampleColumns> columnCache;
  thread_local SampleCache<RowSample, sampleRows> rowCache;
  const ColumnSample* const columns = columnCache.samples(input.cols, size.width, scaleX);
  const RowSample* const rows = rowCache.samples(input.rows, size.height, scaleY);

  // SSE2 steps unless the portable path is forced: the same bytes either way.
  const bool sse2 = cpu::useSse2();
  const bool avx2 = cpu::useAvx2();
  const int fourByteColumns =
      columnsReadingFourBytes(columns, size.width, input.cols * kChannels);

  // Two horizontal rows, each kept while the next destination row uses it.
  const int width = size.width * kChannels;
  const int rowLength = width + 1;
  cv::AutoBuffer<int16_t, 2 * (128 * kChannels + 1)> store(2 * static_cast<size_t>(rowLength));
  int16_t* buffers[2] = {store.data(), store.data() + rowLength};
  int held[2] = {-1, -1};  // the source row in each buffer
  auto find = [&held](int sourceRow) {
    return held[0] == sourceRow ? 0 : held[1] == sourceRow ? 1 : -1;
  };

  for (int dy = 0; dy < size.height; ++dy) {
    const RowSample& row = rows[dy];
    int top = find(row.top);
    int bottom = find(row.bottom);
    if (top < 0 && bottom < 0 && row.top != row.bottom) {
      const uchar* sources[2] = {input.ptr<uchar>(row.top), input.ptr<uchar>(row.bottom)};
      horizontalPass<2>(sse2, sources, columns, size.width, fourByteColumns, buffers);
      top = 0, bottom = 1;
      held[0] = row.top, held[1] = row.bottom;
    } else if (top < 0 || bottom < 0) {
      const int slot = top >= 0 ? 1 - top : bottom >= 0 ? 1 - bottom : 0;
      const int sourceRow = top < 0 ? row.top : row.bottom;
      const uchar* sources[1] = {input.ptr<uchar>(sourceRow)};
      horizontalPass<1>(sse2, sources, columns, size.width, fourByteColumns, &buffers[slot]);
      held[slot] = sourceRow;
      top = find(row.top);
      bottom = find(row.bottom);
    }
#if defined(TL_HAS_AVX2_RESIZE)
    if (avx2 && width >= 32) {
      verticalPassAvx2(buffers[top], buffers[bottom], row, width, destination.ptr<uchar>(dy));
      continue;
    }
#endif
    verticalPass(sse2, buffers[top], buffers[bottom], row, width, destination.ptr<uchar>(dy));
  }
}

}  // namespace tl
