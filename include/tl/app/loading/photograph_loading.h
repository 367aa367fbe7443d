// Turning a file of "test data" into a photograph: only regular files, only
// up to the pixel limit, and no failure of the image library or the
// allocator escapes.
#pragma once

#include <cstdint>
#include <functional>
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

// Asked, before a photograph is read, to admit the bytes its work may take
// (its file and its claimed pixels; `toldByHeader` false when the header
// told none and the pixel limit stands for them): returns once they are
// granted (empty) or with the reason they never will be.
using AdmitFunction = std::function<std::string(std::uint64_t bytes, bool toldByHeader)>;

// Reads the regular file at `path` and decodes it as decodePhotograph does.
// With `admit`, the file's size and its header's claimed pixels (the limit
// when the header tells none) are admitted first; it is called at most
// once, and not at all for a file that cannot be opened.
LoadedPhotograph loadPhotograph(const std::string& path, std::uint64_t maxPixels,
                                const AdmitFunction& admit = {});

// The pixels the header of `path` claims (0 for more than `maxPixels`,
// which the decoding refuses unread; the limit itself, with `toldByHeader`
// false, when the header tells none) and the file's size in `fileBytes`;
// 0 when the file cannot be opened.
std::uint64_t claimedPixels(const std::string& path, std::uint64_t maxPixels,
                            std::uint64_t& fileBytes, bool& toldByHeader);

}  // namespace tl
