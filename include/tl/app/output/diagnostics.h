// tl-detect's own explanations on standard error: one line each, naming
// the file concerned.
#pragma once

#include <string>

namespace tl {

// "tl-detect: FILE: REASON\n", control characters of both written out, so
// that one explanation is always one line.
std::string diagnosticLine(const std::string& file, const std::string& reason);

}  // namespace tl
