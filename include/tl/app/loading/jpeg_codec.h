// JPEG decoding and encoding straight between libjpeg and BGR pixels.
//
// The image library decodes to RGB and swaps every pixel to BGR, and swaps
// them back before encoding: a whole extra pass over each photograph. These
// functions let libjpeg read and write BGR itself, with the image library's
// settings, so that the pixels equal cv::imread(path, cv::IMREAD_COLOR)'s and
// the bytes equal cv::imwrite(path, image)'s. Whatever they cannot handle in
// exactly the same way they decline, and the caller uses the image library.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tl/io/result.h"

namespace tl {

// Decodes `size` bytes of a baseline colour JPEG into a CV_8UC3 BGR image.
// Returns false, leaving `image` empty, for anything else or anything the
// image library might decode differently: another format, greyscale, CMYK
// or RGB-coded data, progressive or arithmetic coding, missing Huffman
// tables, an EXIF orientation other than "top left" (or EXIF data that is
// not plainly well formed), damaged or truncated data (libjpeg warnings
// included), and sizes beyond the image library's limits. Failures to
// allocate the image (std::bad_alloc, or the cv::Exception of an allocation
// limit) are passed on.
bool decodeJpegDirectly(const unsigned char* data, std::size_t size, cv::Mat& image);

// Encodes a CV_8UC3 BGR image as the image library's JPEG writer does by
// default (quality 95, baseline, 4:2:0, integer DCT, standard Huffman
// tables). Returns false, with `bytes` empty, for any other image type.
bool encodeJpegDirectly(const cv::Mat& image, std::vector<unsigned char>& bytes);

// True when cv::imwrite would choose its JPEG writer for `path`, by the
// extension in any letter case.
bool hasJpegExtension(const std::string& path);

// What cv::imwrite(path, image) will write, made ahead of the writing (on
// another thread, say): the file's bytes when the direct encoder applies,
// otherwise the image itself, for the image library to write.
struct EncodedImage {
  std::vector<unsigned char> bytes;  // the whole file, when encoded directly
  cv::Mat image;                     // otherwise
};
EncodedImage encodeImage(const std::string& path, const cv::Mat& image);

// Writes what encodeImage made for `path`, as cv::imwrite would, but whole
// or not at all: the bytes go to a new file beside `path`, renamed over it
// once complete, and a file that could not be written is removed. The
// problem has the system's reason (empty when the image library only said
// no). The image library's exceptions are passed on, and ModuleUnavailable
// when it needs the image codec module and that cannot be loaded
// (image_codecs.h).
Done writeEncodedImage(const std::string& path, const EncodedImage& encoded);

}  // namespace tl
