// Checking where a tool will write before it starts a long piece of work.
#pragma once

#include <string>
#include <vector>

namespace tl {

// True when a file can be created or replaced at `path`: its folder exists
// and may be written, and `path` is no folder and, when it exists, may be
// written. Otherwise false with `error` naming the path and the system's
// reason ("cannot write x/y.json: No such file or directory"). Nothing is
// created.
bool checkOutputPath(const std::string& path, std::string& error);

// True when a folder can be written at `path`: it is one, or it can be
// created (by create_directories) under a folder that may be written.
// Otherwise false with `error` naming the path and the system's reason
// ("cannot create folder x/y: Not a directory"). Nothing is created.
bool checkOutputFolder(const std::string& path, std::string& error);

// True when `a` and `b` name the same file: the same file on disk when both
// exist, otherwise the same path once made absolute and normal.
bool samePath(const std::string& a, const std::string& b);

// False when writing `output` (given as `option`) would replace one of
// `inputs`, with `error` naming both: "--json d/labels.csv is the input
// d/labels.csv".
bool checkNotAnInput(const std::string& option, const std::string& output,
                     const std::vector<std::string>& inputs, std::string& error);

}  // namespace tl
