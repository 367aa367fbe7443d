/*
 * Takes the pixel limit from the environment; unset or empty text keeps the initial limit
 * silently, unusable text keeps it with a warning.
 */
#include "tl/app/loading/image_limits.h"

#include <cerrno>
#include <cstdlib>

namespace tl {

PixelLimit pixelLimitFromEnvironment() {
  PixelLimit limit;
  const char* text = std::getenv(kMaxImagePixelsVariable);
  if (text == nullptr || *text == '\0') return limit;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // strtoull would skip leading blanks and accept "-1" as a huge value, hence the first-character
  // test.
  const bool digitsOnly = *text >= '0' && *text <= '9' && *end == '\0';
  if (!digitsOnly || errno == ERANGE || value == 0) {
    limit.warning = std::string("\"") + text +
                    "\" is not a positive whole number; the limit stays at " +
                    std::to_string(kDefaultMaxImagePixels) + " pixels";
    return limit;
  }
  limit.pixels = value;
  return limit;
}

}  // namespace tl
