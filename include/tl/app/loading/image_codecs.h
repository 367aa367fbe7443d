// The image library's readers and writers of every format: what tl-detect
// falls back on where its direct JPEG path declines (jpeg_codec.h). They
// live in the image codec module, loaded on first use (plugin_module.h).
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace tl {

struct ImageCodecs {
  cv::Mat (*decode)(const cv::Mat& bytes);   // cv::imdecode(bytes, cv::IMREAD_COLOR)
  cv::Mat (*read)(const std::string& path);  // cv::imread(path, cv::IMREAD_COLOR)
  bool (*write)(const std::string& path, const cv::Mat& image);  // cv::imwrite(path, image)
};

// The module's file in the modules folder.
extern const char* const kImageCodecsModuleFile;

// The codecs, loading the module on the first call (thread-safe). Throws
// ModuleUnavailable when the module cannot be loaded; the image library's
// own exceptions pass through the codecs unchanged.
const ImageCodecs& imageCodecs();

}  // namespace tl

// The module's entry: its codecs, for as long as the process runs.
extern "C" const tl::ImageCodecs* tl_image_codecs();
