// Checking where a tool will write before it starts a long piece of work.
#pragma once

#include <string>

namespace tl {

// True when a file can be created or replaced at `path`: its folder exists
// and may be written, and `path` is no folder and, when it exists, may be
// written. Otherwise false with `error` naming the path and the reason.
// Nothing is created.
bool checkOutputPath(const std::string& path, std::string& error);

}  // namespace tl
