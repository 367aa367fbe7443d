#include "tl/core/region_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tl {
namespace {

// Sides and edges are carried in 64 bits so that no Candidate, however far
// off, overflows; only a box inside the photograph is narrowed back.
int32_t narrowSide(int64_t side) {
  return static_cast<int32_t>(std::max<int64_t>(side, std::numeric_limits<int32_t>::min()));
}

cv::Rect clampToPhotograph(int64_t x, int64_t y, int64_t right, int64_t bottom, int width,
                           int height) {
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  right = std::min<int64_t>(right, int64_t{width} - 1);
  bottom = std::min<int64_t>(bottom, int64_t{height} - 1);
  // left and top are only used when the box is not empty, and then they lie
  // inside the photograph.
  return cv::Rect(static_cast<int32_t>(std::min<int64_t>(left, width)),
                  static_cast<int32_t>(std::min<int64_t>(top, height)), narrowSide(right - left),
                  narrowSide(bottom - top));
}

// Nearest integer, halves to the even one (default rounding mode).
int64_t roundHalfEven(double value) { return static_cast<int64_t>(std::llrint(value)); }

}  // namespace

cv::Rect computeLampBox(const Candidate& candidate, float scale, int photographWidth,
                        int photographHeight) {
  const double s = scale;
  const auto scaledWidth = static_cast<int64_t>(s * static_cast<double>(candidate.width));
  const auto scaledHeight = static_cast<int64_t>(s * static_cast<double>(candidate.height));
  return clampToPhotograph(candidate.x, candidate.y, int64_t{candidate.x} + scaledWidth,
                           int64_t{candidate.y} + scaledHeight, photographWidth, photographHeight);
}

cv::Rect computeHousingBox(LampColour lampColour, const cv::Rect& lampBox, int photographWidth,
                           int photographHeight) {
  // The housing is about two lamps wide and 4.3 tall; where the lamp sits
  // in it is a fact of its colour.
  const auto b = static_cast<float>(std::max(lampBox.width, lampBox.height));
  const double lampOffset = factsOf(lampColour).housingLampOffset;
  const int64_t x = roundHalfEven(static_cast<double>(lampBox.x) - 0.5 * b);
  const int64_t y = roundHalfEven(static_cast<double>(lampBox.y) - lampOffset * b);
  const int64_t width = roundHalfEven(2 * static_cast<double>(b));
  const int64_t height = roundHalfEven(4.3 * b);
  return clampToPhotograph(x, y, x + width, y + height, photographWidth, photographHeight);
}

RegionNotice regionBoundsNotice(const cv::Mat& photograph, int x, int y, int width, int height) {
  if (int64_t{x} + width > int64_t{photograph.cols} - 1 ||
      int64_t{y} + height > int64_t{photograph.rows} - 1) {
    return RegionNotice::OutOfBounds;
  }
  return RegionNotice::None;
}

RegionNotice copyRegion(cv::Mat& destination, const cv::Mat& photograph, int x, int y, int width,
                        int height) {
  if (destination.cols != width || destination.rows != height) return RegionNotice::SizeMismatch;
  const RegionNotice notice = regionBoundsNotice(photograph, x, y, width, height);
  const int64_t photographWidth = photograph.cols;
  const int64_t photographHeight = photograph.rows;
  if (destination.type() != CV_8UC3 || (!photograph.empty() && photograph.type() != CV_8UC3)) {
    return notice;
  }

  // The columns of the box that lie inside the photograph, the same for
  // every row.
  const int64_t firstColumn = std::clamp<int64_t>(-int64_t{x}, 0, width);
  const int64_t endColumn = std::clamp<int64_t>(photographWidth - x, firstColumn, width);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int i = 0; i < height; ++i) {
    uchar* target = destination.ptr<uchar>(i);
    const int64_t sourceRow = int64_t{y} + i;
    if (sourceRow < 0 || sourceRow >= photographHeight || firstColumn == endColumn) {
      std::memset(target, 0, rowBytes);
      continue;
    }
    const uchar* source = photograph.ptr<uchar>(static_cast<int>(sourceRow));
    std::memset(target, 0, static_cast<size_t>(firstColumn) * 3);
    std::memcpy(target + firstColumn * 3, source + (int64_t{x} + firstColumn) * 3,
                static_cast<size_t>(endColumn - firstColumn) * 3);
    std::memset(target + endColumn * 3, 0, static_cast<size_t>(width - endColumn) * 3);
  }
  return notice;
}

}  // namespace tl
