// Turning a file of "test data" into a photograph: only regular files, only
// up to the pixel limit, and no failure of the image library or the
// allocator escapes.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace tl {

struct LoadedPhotograph {
  cv::Mat image;        // 8-bit BGR; empty when the photograph is unloadable
  std::string problem;  // why it is unloadable, in words; empty when loaded
  // The JPEG library's warnings while the image library decoded it
  // ("Premature end of JPEG file"), also when it is unloadable.
  std::vector<std::string> warnings;
};

// Decodes `bytes` as cv::imread(path, cv::IMREAD_COLOR) decodes the file
// that holds them, after refusing any image whose header claims more than
// `maxPixels` pixels. Bytes that only the image library decodes are
// unloadable, and say why, when its codec module cannot be loaded. With
// `path` (the file the bytes were read from), what the direct JPEG decoder
// declines is read from that file by cv::imread itself, whose reader of
// damaged JPEG data differs from cv::imdecode's; without, decoded from
// memory.
LoadedPhotograph decodePhotograph(const std::string& bytes, std::uint64_t maxPixels,
                                  const std::string* path = nullptr);

// Reads the regular file at `path` (checked for its kind, its size and its
// header's claim, as decodePhotograph does) and decodes it, reading it anew
// through the image library where the direct decoder declines.
LoadedPhotograph loadPhotograph(const std::string& path, std::uint64_t maxPixels);

}  // namespace tl
