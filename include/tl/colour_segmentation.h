// The colour stage: lamp masks from fixed linear colour tests.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "tl/types.h"

namespace tl {

// Marks red-lamp and green-lamp pixels of the BGR `photograph`, closes the
// masks with a 5 x 5 square and appends the Candidates of the red mask,
// then the green mask, then the (always empty) yellow mask. Returns true.
bool segmentLampColours(const cv::Mat& photograph, std::vector<Candidate>& candidates);

}  // namespace tl
