// Non-maximum suppression of the wide search's accepted housings: one box
// per light; and the vote that places each lamp's box.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

namespace tl {

struct ScoredBox {
  cv::Rect box;
  float score;
};

// Two boxes are one light when their intersection over union exceeds this,
// or when their intersection covers this share of the smaller one.
constexpr double kSuppressionOverlap = 0.3;
constexpr double kSuppressionCover = 0.7;

// Whether `a` and `b` are taken for one light.
bool sameLight(const cv::Rect& a, const cv::Rect& b);

// The indices of the boxes kept, highest score first (ties: the lower
// index): each box that is not one light with a box kept before it.
std::vector<std::size_t> suppressOverlaps(const std::vector<ScoredBox>& boxes);

// The score-weighted mean of `boxes` (each edge on its own, rounded to the
// pixel), summed in the order given: a lamp's accepted housings agree on
// where the head is better than its best one alone, which tends to the
// tighter box. Scores are the weights and must be positive; no boxes give
// an empty rectangle.
cv::Rect votedBox(const std::vector<ScoredBox>& boxes);

}  // namespace tl
