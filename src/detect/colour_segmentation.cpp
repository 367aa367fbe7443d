#include "tl/colour_segmentation.h"

// Placeholder until the colour stage lands: no Candidates.
namespace tl {
bool segmentLampColours(const cv::Mat&, std::vector<Candidate>&) { return true; }
}  // namespace tl
