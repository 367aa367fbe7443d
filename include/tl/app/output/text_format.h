// printf-style formatting into growable strings, for report texts of any length.
#pragma once

#include <string>

namespace tl {

// Appends `format` filled with the arguments, as std::printf would write it.
void appendFormatted(std::string& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace tl
