// Candidates from one closed lamp mask.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "tl/core/types.h"

namespace tl {

// Appends one Candidate of `lampColour` for every outer blob of `mask`
// (8-bit, 1 channel, non-zero is foreground) without a hole of area 60 or
// more, with area in [50, 12000) and a bounding box whose longer side is at
// most twice the shorter. The outermost frame of pixels counts as
// background. The mask is overwritten; a mask that is empty or of another
// type adds nothing.
void extractCandidates(cv::Mat& mask, LampColour lampColour, std::vector<Candidate>& candidates);

// The same, for a mask whose foreground lies inside `region` once its outer
// frame is cleared: only that part is searched, with the same Candidates in
// the same order.
void extractCandidatesWithin(cv::Mat& mask, const cv::Rect& region, LampColour lampColour,
                             std::vector<Candidate>& candidates);

}  // namespace tl
