/*
 * Thins overlapping scored boxes greedily: boxes are visited from the highest score down, and one
 * is kept only if it matches no box kept before it. The result holds indices into the input, best
 * score first.
 */
#include "tl/core/box_suppression.h"

#include <algorithm>
#include <numeric>

namespace tl {

bool sameLight(const cv::Rect& a, const cv::Rect& b) {
  const double intersection = static_cast<double>((a & b).area());
  if (intersection <= 0.0) return false;
  const double unionArea = static_cast<double>(a.area()) + b.area() - intersection;
  const double smaller = static_cast<double>(std::min(a.area(), b.area()));
  // The second test measures against the smaller box: a 10x10 box inside a 40x40 one shares
  // 100/1600 of the union but 100/100 of itself.
  return intersection > kSuppressionOverlap * unionArea ||
         intersection >= kSuppressionCover * smaller;
}

std::vector<std::size_t> suppressOverlaps(const std::vector<ScoredBox>& boxes) {
  std::vector<std::size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so boxes with equal scores keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return boxes[a].score > boxes[b].score;
  });
  std::vector<std::size_t> kept;
  for (const std::size_t i : order) {
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](std::size_t k) {
      return sameLight(boxes[i].box, boxes[k].box);
    });
    if (!covered) kept.push_back(i);
  }
  return kept;
}

}  // namespace tl
