// Turning a file of "test data" into a photograph: only regular files, only
// up to the pixel limit, and no failure of the image library or the
// allocator escapes.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

namespace tl {

struct LoadedPhotograph {
  cv::Mat image;        // 8-bit BGR; empty when the photograph is unloadable
  std::string problem;  // why it is unloadable, in words; empty when loaded
};

// Decodes `bytes` as cv::imread(path, cv::IMREAD_COLOR) decodes the file
// that holds them, after refusing any image whose header claims more than
// `maxPixels` pixels. Bytes that only the image library decodes are
// unloadable, and say why, when its codec module cannot be loaded.
LoadedPhotograph decodePhotograph(const std::string& bytes, std::uint64_t maxPixels);

// Reads the regular file at `path` and decodes it as decodePhotograph does.
LoadedPhotograph loadPhotograph(const std::string& path, std::uint64_t maxPixels);

}  // namespace tl
