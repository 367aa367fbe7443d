/*
 * Tells whether two boxes show one light, thins scored boxes to the best of each group, and
 * averages boxes into one. suppressOverlaps tests with sameLight and returns indices into its
 * input, best score first; votedBox weighs all boxes given, overlapping or not.
 */
#include "tl/core/box_suppression.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tl {

bool sameLight(const cv::Rect& a, const cv::Rect& b) {
  const double intersection = static_cast<double>((a & b).area());
  if (intersection <= 0.0) return false;
  const double unionArea = static_cast<double>(a.area()) + b.area() - intersection;
  const double smaller = static_cast<double>(std::min(a.area(), b.area()));
  // A 10 x 10 box inside a 40 x 40 one has only 100 / 1600 of the union, yet its intersection
  // equals the smaller area, hence the second test.
  return intersection > kSuppressionOverlap * unionArea ||
         intersection >= kSuppressionCover * smaller;
}

std::vector<std::size_t> suppressOverlaps(const std::vector<ScoredBox>& boxes) {
  std::vector<std::size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return boxes[a].score > boxes[b].score;
  });
  std::vector<std::size_t> kept;
  for (const std::size_t i : order) {
    // Only kept boxes count: one that overlaps just a dropped box stays.
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](std::size_t k) {
      return sameLight(boxes[i].box, boxes[k].box);
    });
    if (!covered) kept.push_back(i);
  }
  return kept;
}

cv::Rect votedBox(const std::vector<ScoredBox>& boxes) {
  double weights = 0.0, left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  for (const ScoredBox& scored : boxes) {
    const double w = scored.score;
    const cv::Rect& r = scored.box;
    weights += w;
    left += w * r.x;
    top += w * r.y;
    right += w * (r.x + r.width);
    bottom += w * (r.y + r.height);
  }
  // Negated so that a NaN sum also gives the empty box.
  if (!(weights > 0.0)) return cv::Rect();
  // Weights 3 and 1 with left edges 10 and 14 give 44 / 4 = 11.
  const auto edge = [&](double sum) { return static_cast<int>(std::lround(sum / weights)); };
  const int x = edge(left), y = edge(top);
  return cv::Rect(x, y, std::max(1, edge(right) - x), std::max(1, edge(bottom) - y));
}

}  // namespace tl
