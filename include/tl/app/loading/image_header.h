// Image dimensions read from the first bytes of an encoded image, before any
// decoding, so that an oversized photograph is refused before its pixels are
// allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tl {

struct ImageHeader {
  const char* format = nullptr;  // "JPEG", "PNG", ...; nullptr when unrecognised
  std::uint64_t width = 0;       // as the header claims them; 0 when the
  std::uint64_t height = 0;      // recognised header is cut before them
};

// The format and the claimed dimensions of the image encoded in `bytes`.
// Recognises JPEG, PNG, BMP, WebP, TIFF, the portable any-maps (PBM, PGM,
// PPM, PAM, PFM), Sun raster, Radiance HDR, JPEG 2000 and OpenEXR: the
// formats the image library decodes. Reads nothing beyond `size`.
ImageHeader readImageHeader(const unsigned char* bytes, std::size_t size);

}  // namespace tl
