// Non-maximum suppression of the wide search's accepted housings: one box
// per light.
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

}  // namespace tl
