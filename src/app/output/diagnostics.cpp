/*
 * Builds one diagnostic line; both parts are escaped, so a line break inside them cannot split it.
 */
#include "tl/app/output/diagnostics.h"

#include "tl/app/output/name_escaping.h"

namespace tl {

std::string diagnosticLine(const std::string& file, const std::string& reason) {
  return "tl-detect: " + escapeControlCharacters(file) + ": " + escapeControlCharacters(reason) +
         "\n";
}

}  // namespace tl
