/*
 * Makes control characters in a name visible, so that it stays on one line when printed.
 */
#include "tl/app/output/name_escaping.h"

namespace tl {

std::string escapeControlCharacters(const std::string& name) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Doubled, so a backslash in the name cannot be mistaken for an escape.
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte == '\n') {
      escaped += "\\n";
    } else if (byte == '\t') {
      escaped += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Two hex digits, high half first: byte 0x1B becomes \x1B. Bytes from 0x80 up pass
      // unchanged, which keeps UTF-8 names readable.
      escaped += "\\x";
      escaped += kHexDigits[byte >> 4];
      escaped += kHexDigits[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace tl
