// How large a photograph may be before it is refused unread.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

// Pixels (width x height, as the header claims them) above which a
// photograph is refused: 100 megapixels unless TL_MAX_IMAGE_PIXELS says
// otherwise.
constexpr std::uint64_t kDefaultMaxImagePixels = 100000000;
constexpr const char* kMaxImagePixelsVariable = "TL_MAX_IMAGE_PIXELS";

// No photograph within the pixel limit is encoded in more bytes than this
// per allowed pixel (4 channels of 32-bit floats), plus room for metadata.
constexpr std::uint64_t kMaxEncodedBytesPerPixel = 16;
constexpr std::uint64_t kEncodedMetadataAllowance = 16 * 1024 * 1024;

struct PixelLimit {
  std::uint64_t pixels = kDefaultMaxImagePixels;
  std::string warning;  // why the variable was not used; empty when it was or was unset
};

// The limit from TL_MAX_IMAGE_PIXELS (a positive decimal number), or the
// default with a warning when the variable holds anything else.
PixelLimit pixelLimitFromEnvironment();

}  // namespace tl
