#include "tl/core/colour_segmentation.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "colour/lamp_marking.h"
#include "cpu_dispatch.h"
#include "region_threads.h"
#include "tl/core/candidate_extraction.h"

namespace tl {
namespace {

// Background kept around a mask's marked pixels when only that part of it
// is closed and searched (see segmentLampColours).
constexpr int kClosingMargin = 5;

bool isColourPhotograph(const cv::Mat& photograph) {
  return !photograph.empty() && photograph.depth() == CV_8U && photograph.channels() >= 3 &&
         photograph.dims == 2;
}

}  // namespace

LampMasks markLampPixels(const cv::Mat& photograph) {
  LampMasks masks;
  for (const LampColourFacts& lamp : kLampColours) {
    markLampPixelsOfColour(photograph, lamp.colour, masks[colourIndex(lamp.colour)]);
  }
  return masks;
}

cv::Mat closeLampMask(const cv::Mat& rawMask) {
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5}, {2, 2});
  cv::Mat closed;
  cv::morphologyEx(rawMask, closed, cv::MORPH_CLOSE, square);
  return closed;
}

void closeLampMaskInPlace(cv::Mat& mask) {
  // The closing's two steps with its defaults, the erosion writing back into
  // the mask: one photograph-sized buffer less than closeLampMask needs.
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5}, {2, 2});
  cv::Mat dilated;
  cv::dilate(mask, dilated, square);
  cv::erode(dilated, mask, square);
}

cv::Rect markLampPixelsOfColour(const cv::Mat& photograph, LampColour lampColour, cv::Mat& mask) {
  mask.create(photograph.size(), CV_8UC1);
  if (!isColourPhotograph(photograph) || !isLitColour(lampColour)) {
    mask.setTo(0);
    return cv::Rect();
  }
  const int rows = photograph.rows;
  const int cols = photograph.cols;
  const int channels = photograph.channels();
  const cpu::InstructionSet instructions = cpu::activeInstructionSet();

  // The box of the marked pixels is gathered row by row while each row is
  // still in the cache, instead of reading the whole mask again.
  int top = rows, bottom = -1, left = cols, right = -1;
// clang-format off
#pragma omp parallel for schedule(static) num_threads(kRegionThreads) \
    reduction(min : top, left) reduction(max : bottom, right)
  // clang-format on
  for (int r = 0; r < rows; ++r) {
    const uchar* pixel = photograph.ptr<uchar>(r);
    uchar* row = mask.ptr<uchar>(r);
    int first, last;
    colour::markLampRow(instructions, pixel, cols, channels, lampColour, row, first, last);
    if (first < 0) continue;
    top = std::min(top, r);
    bottom = std::max(bottom, r);
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return cv::Rect();
  return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

void segmentLampColours(const cv::Mat& photograph, std::vector<Candidate>& candidates) {
  if (!isColourPhotograph(photograph)) return;

  // Red first, then green, as the Candidates are listed. No test marks
  // yellow, and closing a mask without a marked pixel leaves it so, without
  // a blob: such masks are neither closed nor searched, and add no Candidate
  // either way. One colour's mask at a time, marked, closed and searched,
  // so that a worker holds as few photograph-sized buffers as it can: the
  // photograph, the mask and one more for the closing or the contour finder.
  // Only the part of a mask around its marked pixels is closed and
  // searched: a dilation reaches 2 pixels beyond them and an erosion cannot
  // mark anything, so 5 pixels of background on each side (where the
  // region does not end at the photograph's edge) keep the result of
  // closing and searching the whole mask.
  cv::Mat mask;
  const cv::Rect frame(0, 0, photograph.cols, photograph.rows);
  for (const LampColourFacts& lamp : kLampColours) {
    const LampColour colour = lamp.colour;
    const cv::Rect marked = markLampPixelsOfColour(photograph, colour, mask);
    if (marked.empty()) continue;
    const cv::Rect region =
        cv::Rect(marked.x - kClosingMargin, marked.y - kClosingMargin,
                 marked.width + 2 * kClosingMargin, marked.height + 2 * kClosingMargin) &
        frame;
    cv::Mat part = mask(region);
    closeLampMaskInPlace(part);
    extractCandidatesWithin(mask, region, colour, candidates);
  }
}

}  // namespace tl
