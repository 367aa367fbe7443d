#include "tl/app/loading/jpeg_codec.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tl/app/loading/image_codecs.h"
#include "tl/app/output/output_file.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace tl {
namespace {

// The image library's default limits on decoded images; it reads other
// values from these environment variables, and then the direct path stays
// out of the way.
constexpr uint64_t kLibraryMaxPixels = uint64_t{1} << 30;
constexpr const char* kLibraryLimitVariables[] = {
    "OPENCV_IO_MAX_IMAGE_WIDTH", "OPENCV_IO_MAX_IMAGE_HEIGHT", "OPENCV_IO_MAX_IMAGE_PIXELS"};

// Rows handed to libjpeg per call: enough for one iMCU row of 4:2:0 data.
constexpr int kRowsPerCall = 16;

// libjpeg reports errors through a callback that must not return; warnings
// (corrupt or truncated data) are only counted, since the image library
// prints them and the fallback decode will print them again.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int warnings;
};

[[noreturn]] void leaveOnError(j_common_ptr codec) {
  std::longjmp(reinterpret_cast<ErrorTrap*>(codec->err)->jump, 1);
}

void countWarnings(j_common_ptr codec, int level) {
  if (level < 0) ++reinterpret_cast<ErrorTrap*>(codec->err)->warnings;
}

void installTrap(ErrorTrap& trap) {
  jpeg_std_error(&trap.manager);
  trap.manager.error_exit = leaveOnError;
  trap.manager.emit_message = countWarnings;
  trap.warnings = 0;
}

bool libraryLimitsChanged() {
  for (const char* name : kLibraryLimitVariables)
    if (std::getenv(name) != nullptr) return true;
  return false;
}

// The orientation the image library applies comes from the first APP1
// segment: six bytes of "Exif\0\0", then a TIFF header and its first
// directory. True only when that orientation is certainly "top left": no
// APP1, an APP1 too short to be read, or a plainly well-formed directory at
// the usual offset whose orientation entries, if any, all say 1. Anything
// unusual is left to the image library.
bool orientationIsTopLeft(const jpeg_decompress_struct& codec) {
  jpeg_saved_marker_ptr app1 = codec.marker_list;
  while (app1 != nullptr && app1->marker != JPEG_APP0 + 1) app1 = app1->next;
  if (app1 == nullptr) return true;

  constexpr std::size_t kTiffStart = 6;
  if (app1->data_length <= kTiffStart) return true;
  if (std::memcmp(app1->data, "Exif\0\0", kTiffStart) != 0) return false;
  const unsigned char* tiff = app1->data + kTiffStart;
  const std::size_t size = app1->data_length - kTiffStart;

  if (size < 10) return false;
  const bool intel = tiff[0] == 'I' && tiff[1] == 'I';
  const bool motorola = tiff[0] == 'M' && tiff[1] == 'M';
  if (!intel && !motorola) return false;
  auto u16 = [&](std::size_t at) {
    return intel ? static_cast<unsigned>(tiff[at] | (tiff[at + 1] << 8))
                 : static_cast<unsigned>((tiff[at] << 8) | tiff[at + 1]);
  };
  auto u32 = [&](std::size_t at) {
    return (static_cast<uint32_t>(u16(intel ? at + 2 : at)) << 16) | u16(intel ? at : at + 2);
  };
  if (u16(2) != 0x2A || u32(4) != 8) return false;

  constexpr std::size_t kDirectory = 8, kEntrySize = 12;
  constexpr unsigned kOrientationTag = 0x0112;
  const std::size_t entries = u16(kDirectory);
  if (kDirectory + 2 + entries * kEntrySize > size) return false;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = kDirectory + 2 + i * kEntrySize;
    if (u16(entry) == kOrientationTag && u16(entry + 8) != 1) return false;
  }
  return true;
}

// True when the first frame header of the data is SOF0, baseline sequential
// Huffman coding: the marker segments before it are walked by their lengths.
bool framedAsBaseline(const unsigned char* data, std::size_t size) {
  constexpr unsigned char kSof0 = 0xC0;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const unsigned char marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const bool frameHeader =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frameHeader) return marker == kSof0;
    if (marker == 0xDA || marker == 0xD9) return false;  // scan or end before any frame
    at += 2 + ((std::size_t{data[at + 2]} << 8) | data[at + 3]);
  }
  return false;
}

// The decode proper. Only plain C data lives in this frame, since libjpeg
// leaves it by longjmp on an error.
bool decodeInto(const unsigned char* data, std::size_t size, cv::Mat& image) {
  jpeg_decompress_struct codec;
  ErrorTrap trap;
  installTrap(trap);
  codec.err = &trap.manager;
  jpeg_create_decompress(&codec);
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_decompress(&codec);
    return false;
  }
  jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&codec, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&codec, TRUE);

  const bool huffmanTablesGiven =
      codec.ac_huff_tbl_ptrs[0] != nullptr || codec.ac_huff_tbl_ptrs[1] != nullptr ||
      codec.dc_huff_tbl_ptrs[0] != nullptr || codec.dc_huff_tbl_ptrs[1] != nullptr;
  const uint64_t pixels = uint64_t{codec.image_width} * codec.image_height;
  const bool handled = codec.num_components == 3 && codec.jpeg_color_space == JCS_YCbCr &&
                       !codec.progressive_mode && !codec.arith_code && huffmanTablesGiven &&
                       pixels > 0 && pixels <= kLibraryMaxPixels && trap.warnings == 0 &&
                       orientationIsTopLeft(codec);
  if (!handled) {
    jpeg_destroy_decompress(&codec);
    return false;
  }

  codec.out_color_space = JCS_EXT_BGR;
  codec.out_color_components = 3;
  jpeg_start_decompress(&codec);
  try {
    image.create(static_cast<int>(codec.output_height), static_cast<int>(codec.output_width),
                 CV_8UC3);
  } catch (...) {  // refused by an allocation limit, or out of memory
    jpeg_destroy_decompress(&codec);
    throw;
  }
  JSAMPROW rows[kRowsPerCall];
  while (codec.output_scanline < codec.output_height) {
    const JDIMENSION first = codec.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, codec.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = image.ptr<JSAMPLE>(static_cast<int>(first + i));
    jpeg_read_scanlines(&codec, rows, count);
  }
  jpeg_finish_decompress(&codec);
  const bool clean = trap.warnings == 0;
  jpeg_destroy_decompress(&codec);
  return clean;
}

bool encodeInto(const cv::Mat& image, unsigned char** memory, unsigned long* memorySize) {
  jpeg_compress_struct codec;
  ErrorTrap trap;
  installTrap(trap);
  codec.err = &trap.manager;
  jpeg_create_compress(&codec);
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_compress(&codec);
    return false;
  }
  jpeg_mem_dest(&codec, memory, memorySize);
  codec.image_width = static_cast<JDIMENSION>(image.cols);
  codec.image_height = static_cast<JDIMENSION>(image.rows);
  codec.input_components = 3;
  codec.in_color_space = JCS_EXT_BGR;
  // The image library's writer with its default parameters.
  jpeg_set_defaults(&codec);
  codec.restart_interval = 0;
  jpeg_set_quality(&codec, 95, TRUE);
  jpeg_start_compress(&codec, TRUE);
  JSAMPROW rows[kRowsPerCall];
  while (codec.next_scanline < codec.image_height) {
    const JDIMENSION first = codec.next_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, codec.image_height - first);
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = const_cast<JSAMPROW>(image.ptr<JSAMPLE>(static_cast<int>(first + i)));
    jpeg_write_scanlines(&codec, rows, count);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  return true;
}

}  // namespace

bool decodeJpegDirectly(const unsigned char* data, std::size_t size, cv::Mat& image) {
  image.release();
  // The image library recognises JPEG by these three bytes.
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return false;
  if (libraryLimitsChanged() || !framedAsBaseline(data, size)) return false;
  if (!decodeInto(data, size, image)) {
    image.release();
    return false;
  }
  return true;
}

bool encodeJpegDirectly(const cv::Mat& image, std::vector<unsigned char>& bytes) {
  bytes.clear();
  if (image.empty() || image.type() != CV_8UC3) return false;
  unsigned char* memory = nullptr;
  unsigned long memorySize = 0;
  const bool encoded = encodeInto(image, &memory, &memorySize);
  if (encoded) bytes.assign(memory, memory + memorySize);
  std::free(memory);
  return encoded;
}

bool hasJpegExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "jpg" || extension == "jpeg" || extension == "jpe";
}

EncodedImage encodeImage(const std::string& path, const cv::Mat& image) {
  EncodedImage encoded;
  if (!hasJpegExtension(path) || !encodeJpegDirectly(image, encoded.bytes)) encoded.image = image;
  return encoded;
}

Done writeEncodedImage(const std::string& path, const EncodedImage& encoded) {
  // Written beside the copy and renamed into place: a copy that cannot be
  // written whole leaves nothing of itself behind.
  ReplacedFile file;
  if (Done opened = file.open(path); !opened) return opened;
  if (encoded.bytes.empty()) {
    // The image library says only no.
    if (!imageCodecs().write(file.temporaryPath(), encoded.image)) return Problem{""};
  } else if (Done written = file.write(std::string(encoded.bytes.begin(), encoded.bytes.end()));
             !written) {
    return written;
  }
  return file.commit();
}

}  // namespace tl
