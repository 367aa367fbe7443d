// How tl-eval writes its figures: a number in a printf format, and a
// ratio that may be undefined ("-" where nothing was there to count).
#pragma once

#include <optional>
#include <string>

namespace tl {

std::string formatted(const char* format, double value);
std::string ratioText(const std::optional<double>& ratio);
// An overlap threshold as its shortest decimal: 0.5, 0.3, 0.25.
std::string iouText(double threshold);

}  // namespace tl
