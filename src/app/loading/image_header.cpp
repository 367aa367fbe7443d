#include "tl/app/loading/image_header.h"

#include <cstring>

namespace tl {
namespace {

// A bounds-checked view of the encoded bytes: every read past the end gives
// false, never a byte that is not there.
class Bytes {
 public:
  Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t size() const { return size_; }
  bool has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // `text` may hold zero bytes: its length is that of the literal.
  template <std::size_t N>
  bool startsWith(std::size_t offset, const char (&text)[N]) const {
    return has(offset, N - 1) && std::memcmp(data_ + offset, text, N - 1) == 0;
  }
  unsigned char at(std::size_t offset) const { return data_[offset]; }

  bool big16(std::size_t offset, std::uint32_t& value) const {
    if (!has(offset, 2)) return false;
    value = (std::uint32_t{at(offset)} << 8) | at(offset + 1);
    return true;
  }
  bool big32(std::size_t offset, std::uint32_t& value) const {
    if (!has(offset, 4)) return false;
    value = (std::uint32_t{at(offset)} << 24) | (std::uint32_t{at(offset + 1)} << 16) |
            (std::uint32_t{at(offset + 2)} << 8) | at(offset + 3);
    return true;
  }
  bool little16(std::size_t offset, std::uint32_t& value) const {
    if (!has(offset, 2)) return false;
    value = std::uint32_t{at(offset)} | (std::uint32_t{at(offset + 1)} << 8);
    return true;
  }
  bool little24(std::size_t offset, std::uint32_t& value) const {
    if (!has(offset, 3)) return false;
    value = std::uint32_t{at(offset)} | (std::uint32_t{at(offset + 1)} << 8) |
            (std::uint32_t{at(offset + 2)} << 16);
    return true;
  }
  bool little32(std::size_t offset, std::uint32_t& value) const {
    if (!has(offset, 4)) return false;
    value = std::uint32_t{at(offset)} | (std::uint32_t{at(offset + 1)} << 8) |
            (std::uint32_t{at(offset + 2)} << 16) | (std::uint32_t{at(offset + 3)} << 24);
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

ImageHeader header(const char* format, std::uint64_t width, std::uint64_t height) {
  return {format, width, height};
}

// The frame header (SOF0 to SOF15 but DHT, JPG and DAC) gives the
// dimensions; markers before it are skipped by their lengths. A frame that
// leaves its height to a later DNL marker reports height 0.
ImageHeader readJpeg(const Bytes& in) {
  std::size_t offset = 2;
  while (in.has(offset, 1)) {
    // The decoder skips stray bytes up to the next marker, so this does too.
    while (in.has(offset, 1) && in.at(offset) != 0xFF) ++offset;
    while (in.has(offset, 1) && in.at(offset) == 0xFF) ++offset;  // fill bytes
    if (!in.has(offset, 1)) break;
    const unsigned char marker = in.at(offset++);
    if (marker == 0x00) continue;  // a stuffed zero: stray data to the decoder too
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image or scan before any frame
    std::uint32_t length = 0;
    if (!in.big16(offset, length) || length < 2) break;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      std::uint32_t height = 0, width = 0;
      if (!in.big16(offset + 3, height) || !in.big16(offset + 5, width)) break;
      return header("JPEG", width, height);
    }
    offset += length;
  }
  return header("JPEG", 0, 0);
}

ImageHeader readPng(const Bytes& in) {
  std::uint32_t width = 0, height = 0;
  if (!in.startsWith(12, "IHDR") || !in.big32(16, width) || !in.big32(20, height))
    return header("PNG", 0, 0);
  return header("PNG", width, height);
}

ImageHeader readBmp(const Bytes& in) {
  std::uint32_t infoSize = 0;
  if (!in.little32(14, infoSize)) return header("BMP", 0, 0);
  std::uint32_t width = 0, height = 0;
  if (infoSize == 12) {  // OS/2 core header: 16-bit fields
    if (!in.little16(18, width) || !in.little16(20, height)) return header("BMP", 0, 0);
    return header("BMP", width, height);
  }
  if (!in.little32(18, width) || !in.little32(22, height)) return header("BMP", 0, 0);
  // Signed fields; a negative height stores the rows top down.
  const auto magnitude = [](std::uint32_t field) {
    const auto value = static_cast<std::int32_t>(field);
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                     : static_cast<std::uint64_t>(value);
  };
  return header("BMP", magnitude(width), magnitude(height));
}

ImageHeader readWebp(const Bytes& in) {
  std::uint32_t a = 0, b = 0;
  if (in.startsWith(12, "VP8 ")) {  // lossy: 14-bit sizes after the start code
    if (in.has(23, 3) && in.at(23) == 0x9D && in.at(24) == 0x01 && in.at(25) == 0x2A &&
        in.little16(26, a) && in.little16(28, b))
      return header("WebP", a & 0x3FFF, b & 0x3FFF);
  } else if (in.startsWith(12, "VP8L")) {  // lossless: 14 bits each, minus one
    if (in.has(20, 1) && in.at(20) == 0x2F && in.little32(21, a))
      return header("WebP", (a & 0x3FFF) + 1, ((a >> 14) & 0x3FFF) + 1);
  } else if (in.startsWith(12, "VP8X")) {  // extended: 24-bit canvas size, minus one
    if (in.little24(24, a) && in.little24(27, b)) return header("WebP", a + 1u, b + 1u);
  }
  return header("WebP", 0, 0);
}

ImageHeader readTiff(const Bytes& in, bool little) {
  const auto read16 = [&](std::size_t offset, std::uint32_t& value) {
    return little ? in.little16(offset, value) : in.big16(offset, value);
  };
  const auto read32 = [&](std::size_t offset, std::uint32_t& value) {
    return little ? in.little32(offset, value) : in.big32(offset, value);
  };
  std::uint32_t directory = 0, entries = 0;
  if (!read32(4, directory) || !read16(directory, entries)) return header("TIFF", 0, 0);
  std::uint64_t width = 0, height = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = std::size_t{directory} + 2 + 12 * std::size_t{i};
    std::uint32_t tag = 0, type = 0, value = 0;
    if (!read16(entry, tag) || !read16(entry + 2, type)) break;
    if (tag != 256 && tag != 257) continue;  // ImageWidth, ImageLength
    if (type == 3) {  // SHORT, left-justified in the value field
      if (!read16(entry + 8, value)) break;
    } else if (type == 4) {  // LONG
      if (!read32(entry + 8, value)) break;
    } else {
      continue;
    }
    (tag == 256 ? width : height) = value;
  }
  return header("TIFF", width, height);
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next decimal number of a portable any-map header from `offset` on,
// skipping white space and comments. Values that do not fit are capped, so
// an absurd claim stays absurd.
bool readAnymapNumber(const Bytes& in, std::size_t& offset, std::uint64_t& value) {
  for (;;) {
    if (!in.has(offset, 1)) return false;
    const unsigned char c = in.at(offset);
    if (isSpace(c)) {
      ++offset;
    } else if (c == '#') {
      while (in.has(offset, 1) && in.at(offset) != '\n' && in.at(offset) != '\r') ++offset;
    } else {
      break;
    }
  }
  if (in.at(offset) < '0' || in.at(offset) > '9') return false;
  value = 0;
  while (in.has(offset, 1) && in.at(offset) >= '0' && in.at(offset) <= '9') {
    if (value < (std::uint64_t{1} << 40)) value = value * 10 + (in.at(offset) - '0');
    ++offset;
  }
  return true;
}

ImageHeader readAnymap(const Bytes& in, const char* format) {
  std::size_t offset = 2;
  std::uint64_t width = 0, height = 0;
  if (!readAnymapNumber(in, offset, width) || !readAnymapNumber(in, offset, height))
    return header(format, 0, 0);
  return header(format, width, height);
}

// PAM: lines of "TOKEN value" up to ENDHDR.
ImageHeader readPam(const Bytes& in) {
  std::uint64_t width = 0, height = 0;
  std::size_t offset = 2;
  while (in.has(offset, 1)) {
    while (in.has(offset, 1) && isSpace(in.at(offset))) ++offset;
    if (in.startsWith(offset, "ENDHDR")) break;
    if (in.startsWith(offset, "WIDTH")) {
      offset += 5;
      if (!readAnymapNumber(in, offset, width)) break;
    } else if (in.startsWith(offset, "HEIGHT")) {
      offset += 6;
      if (!readAnymapNumber(in, offset, height)) break;
    } else {
      while (in.has(offset, 1) && in.at(offset) != '\n') ++offset;
    }
  }
  return header("PAM", width, height);
}

ImageHeader readSunRaster(const Bytes& in) {
  std::uint32_t width = 0, height = 0;
  if (!in.big32(4, width) || !in.big32(8, height)) return header("Sun raster", 0, 0);
  return header("Sun raster", width, height);
}

// Radiance: header lines up to an empty one, then "-Y rows +X columns" (or
// another of the eight orientations).
ImageHeader readRadiance(const Bytes& in) {
  std::size_t offset = 0;
  bool previousWasLineEnd = false;
  while (in.has(offset, 1)) {
    const bool lineEnd = in.at(offset) == '\n';
    ++offset;
    if (lineEnd && previousWasLineEnd) break;
    previousWasLineEnd = lineEnd;
  }
  std::uint64_t first = 0, second = 0;
  bool yFirst = false;
  for (int i = 0; i < 2; ++i) {
    if (!in.has(offset + 1, 1) || (in.at(offset) != '-' && in.at(offset) != '+'))
      return header("Radiance HDR", 0, 0);
    const unsigned char axis = in.at(offset + 1);
    if (axis != 'X' && axis != 'Y') return header("Radiance HDR", 0, 0);
    if (i == 0) yFirst = axis == 'Y';
    offset += 2;
    if (!readAnymapNumber(in, offset, i == 0 ? first : second)) return header("Radiance HDR", 0, 0);
    while (in.has(offset, 1) && in.at(offset) == ' ') ++offset;
  }
  return yFirst ? header("Radiance HDR", second, first) : header("Radiance HDR", first, second);
}

// A bare codestream: the SIZ segment follows the SOC marker.
ImageHeader readJpeg2000Codestream(const Bytes& in, std::size_t offset) {
  std::uint32_t xSize = 0, ySize = 0, xOffset = 0, yOffset = 0;
  if (!in.big32(offset + 6, xSize) || !in.big32(offset + 10, ySize) ||
      !in.big32(offset + 14, xOffset) || !in.big32(offset + 18, yOffset) || xOffset > xSize ||
      yOffset > ySize)
    return header("JPEG 2000", 0, 0);
  return header("JPEG 2000", xSize - xOffset, ySize - yOffset);
}

// The JP2 container: top-level boxes up to the header box, whose image
// header box holds height and width.
ImageHeader readJp2(const Bytes& in) {
  std::size_t offset = 0;
  std::size_t end = in.size();
  while (in.has(offset, 8)) {
    std::uint32_t length = 0;
    in.big32(offset, length);
    const bool superBox = in.startsWith(offset + 4, "jp2h");
    if (in.startsWith(offset + 4, "ihdr")) {
      std::uint32_t height = 0, width = 0;
      if (!in.big32(offset + 8, height) || !in.big32(offset + 12, width)) break;
      return header("JPEG 2000", width, height);
    }
    if (superBox) {
      if (length >= 8 && offset + length < end) end = offset + length;
      offset += 8;
      continue;
    }
    if (in.startsWith(offset + 4, "jp2c")) return readJpeg2000Codestream(in, offset + 10);
    if (length < 8) break;  // 0 (to the end) or 1 (64-bit) hold no header before them
    offset += length;
    if (offset >= end) break;
  }
  return header("JPEG 2000", 0, 0);
}

// OpenEXR: attributes "name\0type\0" + 32-bit size + value up to an empty
// name; the data window is a box of four 32-bit integers.
ImageHeader readOpenExr(const Bytes& in) {
  std::size_t offset = 8;
  while (in.has(offset, 1) && in.at(offset) != 0) {
    const std::size_t name = offset;
    while (in.has(offset, 1) && in.at(offset) != 0) ++offset;
    ++offset;
    while (in.has(offset, 1) && in.at(offset) != 0) ++offset;
    ++offset;
    std::uint32_t size = 0;
    if (!in.little32(offset, size)) break;
    offset += 4;
    if (in.startsWith(name, "dataWindow") && in.has(name + 10, 1) && in.at(name + 10) == 0 &&
        size == 16) {
      std::uint32_t box[4];
      for (int i = 0; i < 4; ++i)
        if (!in.little32(offset + 4 * static_cast<std::size_t>(i), box[i])) return header("OpenEXR", 0, 0);
      const auto extent = [](std::uint32_t low, std::uint32_t high) {
        const std::int64_t value = std::int64_t{static_cast<std::int32_t>(high)} -
                                   std::int64_t{static_cast<std::int32_t>(low)} + 1;
        return value > 0 ? static_cast<std::uint64_t>(value) : std::uint64_t{0};
      };
      return header("OpenEXR", extent(box[0], box[2]), extent(box[1], box[3]));
    }
    if (!in.has(offset, size)) break;
    offset += size;
  }
  return header("OpenEXR", 0, 0);
}

}  // namespace

ImageHeader readImageHeader(const unsigned char* bytes, std::size_t size) {
  const Bytes in(bytes, size);
  if (in.has(0, 3) && in.at(0) == 0xFF && in.at(1) == 0xD8 && in.at(2) == 0xFF) return readJpeg(in);
  if (in.startsWith(0, "\x89PNG\r\n\x1A\n")) return readPng(in);
  if (in.startsWith(0, "BM")) return readBmp(in);
  if (in.startsWith(0, "RIFF") && in.startsWith(8, "WEBP")) return readWebp(in);
  if (in.startsWith(0, "II*") && in.has(3, 1) && in.at(3) == 0) return readTiff(in, true);
  if (in.startsWith(0, "MM") && in.has(2, 2) && in.at(2) == 0 && in.at(3) == '*')
    return readTiff(in, false);
  if (in.has(0, 3) && in.at(0) == 'P' && isSpace(in.at(2))) {
    const unsigned char kind = in.at(1);
    if (kind >= '1' && kind <= '6') return readAnymap(in, "PNM");
    if (kind == '7') return readPam(in);
    if (kind == 'f' || kind == 'F') return readAnymap(in, "PFM");
  }
  if (in.startsWith(0, "\x59\xA6\x6A\x95")) return readSunRaster(in);
  if (in.startsWith(0, "#?RADIANCE") || in.startsWith(0, "#?RGBE")) return readRadiance(in);
  if (in.startsWith(0, "\xFF\x4F\xFF\x51")) return readJpeg2000Codestream(in, 2);
  if (in.startsWith(0, "\x00\x00\x00\x0CjP  ")) return readJp2(in);
  if (in.startsWith(0, "\x76\x2F\x31\x01")) return readOpenExr(in);
  return {};
}

}  // namespace tl
