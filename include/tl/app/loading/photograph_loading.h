// Turning a file of "test data" into a photograph: only regular files, only
// up to the pixel limit, and no failure of the image library or the
// allocator escapes.
#pragma once

#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tl/app/loading/image_header.h"
#include "tl/io/result.h"

namespace tl {

struct LoadedPhotograph {
  Result<cv::Mat> image;  // 8-bit BGR, never empty; or why it is unloadable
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

// Asked, before a photograph is read, to admit the bytes its work may take
// (its file and its claimed pixels; `toldByHeader` false when the header
// told none and the pixel limit stands for them): returns once they are
// granted, or with the reason they never will be.
using AdmitFunction = std::function<Done(std::uint64_t bytes, bool toldByHeader)>;

// Reads the regular file at `path` (checked for its kind, its size and its
// header's claim, as decodePhotograph does) and decodes it, reading it anew
// through the image library where the direct decoder declines. With `admit`, the file's size and its header's claimed pixels (the limit
// when the header tells none) are admitted first, once; a file that cannot
// be opened claims nothing.
LoadedPhotograph loadPhotograph(const std::string& path, std::uint64_t maxPixels,
                                const AdmitFunction& admit = {});

// The header of an image file and the file's size.
struct FileHeader {
  ImageHeader header;
  std::uint64_t fileSize = 0;
};

// The header of the regular file at `path`, from as many of its first
// bytes as the loader reads for it; or why the file cannot be read.
Result<FileHeader> readFileHeader(const std::string& path);

// The pixels the header of `path` claims (0 for more than `maxPixels`,
// which the decoding refuses unread; the limit itself, with `toldByHeader`
// false, when the header tells none) and the file's size in `fileBytes`;
// 0 when the file cannot be opened.
std::uint64_t claimedPixels(const std::string& path, std::uint64_t maxPixels,
                            std::uint64_t& fileBytes, bool& toldByHeader);

}  // namespace tl
