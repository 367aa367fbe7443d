/*
 * Turns numbers into report text through one snprintf helper with a fixed buffer, writing a
 * missing ratio as a dash.
 */
#include "number_text.h"

#include <cstdio>

namespace tl {

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string ratioText(const std::optional<double>& ratio) {
  return ratio ? formatted("%.4f", *ratio) : std::string("-");
}

std::string iouText(double threshold) { return formatted("%g", threshold); }

}  // namespace tl
