#include "tl/verification.h"

// Placeholder until verification lands: nothing is confirmed.
namespace tl {
bool computeScaleStep(const cv::Mat&, const Candidate&, float, ScaleStep&) { return false; }
void verifyCandidates(const cv::Mat&, const std::vector<Candidate>&,
                      const std::vector<std::vector<float>>&, const std::vector<float>&,
                      std::vector<Detection>&) {}
}  // namespace tl
