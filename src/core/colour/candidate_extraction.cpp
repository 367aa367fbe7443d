#include "tl/core/candidate_extraction.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace tl {
namespace {

constexpr double kLargestHoleArea = 60.0;  // a hole this large or larger rejects its blob
constexpr double kSmallestBlobArea = 50.0;
constexpr double kBlobAreaLimit = 12000.0;  // blobs of this area or more are rejected
constexpr double kLongestSideRatio = 2.0;

double polygonArea(const std::vector<cv::Point>& contour) {
  return std::fabs(cv::contourArea(contour));
}

// The contour finder pads the mask with background; clearing the outermost
// frame as well keeps blobs that touch the border from being traced along
// the padding, so their boundaries and boxes stay inside the frame.
void clearOuterFrame(cv::Mat& mask) {
  const std::size_t width = static_cast<std::size_t>(mask.cols);
  std::fill(mask.ptr<uchar>(0), mask.ptr<uchar>(0) + width, 0);
  std::fill(mask.ptr<uchar>(mask.rows - 1), mask.ptr<uchar>(mask.rows - 1) + width, 0);
  for (int r = 0; r < mask.rows; ++r) {
    uchar* row = mask.ptr<uchar>(r);
    row[0] = 0;
    row[width - 1] = 0;
  }
}

bool hasLargeHole(const std::vector<std::vector<cv::Point>>& contours,
                  const std::vector<cv::Vec4i>& hierarchy, int boundary) {
  bool large = false;
  for (int hole = hierarchy[boundary][2]; hole >= 0; hole = hierarchy[hole][0]) {
    if (polygonArea(contours[hole]) >= kLargestHoleArea) large = true;
  }
  return large;
}

bool isSquarish(const cv::Rect& box) {
  const double longer = std::max(box.width, box.height);
  const double shorter = std::min(box.width, box.height);
  const double ratio = longer / shorter;
  return std::isfinite(ratio) && ratio <= kLongestSideRatio;
}

}  // namespace

void extractCandidates(cv::Mat& mask, LampColour lampColour, std::vector<Candidate>& candidates) {
  extractCandidatesWithin(mask, cv::Rect(0, 0, mask.cols, mask.rows), lampColour, candidates);
}

void extractCandidatesWithin(cv::Mat& mask, const cv::Rect& region, LampColour lampColour,
                             std::vector<Candidate>& candidates) {
  if (mask.empty() || mask.type() != CV_8UC1 || mask.dims != 2) return;
  clearOuterFrame(mask);
  const cv::Rect searched = region & cv::Rect(0, 0, mask.cols, mask.rows);
  if (searched.empty()) return;

  // The contour finder pads what it searches with background, so a region
  // that holds all the foreground gives the same boundaries, in the same
  // scanning order, as the whole mask; the offset puts them back in place.
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(mask(searched), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE,
                   searched.tl());
  if (contours.empty()) return;

  // Outer boundaries form the list that starts at index 0; each one's holes
  // hang below it. A blob inside a hole is an outer boundary of that list.
  for (int boundary = 0; boundary >= 0; boundary = hierarchy[boundary][0]) {
    if (hasLargeHole(contours, hierarchy, boundary)) continue;
    const double area = polygonArea(contours[boundary]);
    if (!(area >= kSmallestBlobArea && area < kBlobAreaLimit)) continue;
    const cv::Rect box = cv::boundingRect(contours[boundary]);
    if (!isSquarish(box)) continue;
    candidates.push_back({lampColour, box.x, box.y, box.width, box.height});
  }
}

}  // namespace tl
