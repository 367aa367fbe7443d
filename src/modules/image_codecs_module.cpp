// The image codec module (tl-image-codecs): the image library's readers and
// writers behind tl::ImageCodecs. Only this module links them.
#include <opencv2/imgcodecs.hpp>

#include "tl/app/loading/image_codecs.h"

namespace {

cv::Mat decodeBytes(const cv::Mat& bytes) { return cv::imdecode(bytes, cv::IMREAD_COLOR); }

cv::Mat readFile(const std::string& path) { return cv::imread(path, cv::IMREAD_COLOR); }

bool writeFile(const std::string& path, const cv::Mat& image) { return cv::imwrite(path, image); }

const tl::ImageCodecs kCodecs = {decodeBytes, readFile, writeFile};

}  // namespace

extern "C" const tl::ImageCodecs* tl_image_codecs() { return &kCodecs; }
