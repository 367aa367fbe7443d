// Progress of a long run on standard error: a bar redrawn in place when
// standard error is a terminal, otherwise a line per 5 %.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tl {

// A function to call with (done, total) after each item; `what` names the
// items ("photographs").
std::function<void(int64_t, int64_t)> progressOnStandardError(const std::string& tool,
                                                              const std::string& what);

}  // namespace tl
