// Reading a labelled photograph for training as tl-detect reads it: only
// regular files, within the pixel limit (TL_MAX_IMAGE_PIXELS), decoded to
// the same pixels.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace tl {

// The photograph at `path` (8-bit BGR), or an empty image with the reason in
// `problem`. Safe to call from several threads at once.
cv::Mat readTrainingPhotograph(const std::string& path, std::string& problem);

}  // namespace tl
