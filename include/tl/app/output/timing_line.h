// The first line of a photograph's report text.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

// The photograph's listed name, the detection time T = elapsedMs / 1000
// seconds and T / frameNumber, both in double precision with six decimals.
std::string formatTimingLine(const std::string& name, int64_t elapsedMs, int frameNumber);

}  // namespace tl
