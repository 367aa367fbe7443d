// The classifier file: little-endian count, lengths, biases and weights.
#pragma once

#include <string>

#include "tl/names.h"
#include "tl/types.h"

namespace tl {

// Reads `path` into `set` (which must be empty). Returns true when the whole
// file was read and the set is usable by the cascade. A missing file gives
// false without a message; a broken or unusable one prints
// "read parm for SVM error!" and gives false. Whatever was read stays in
// `set`.
bool loadClassifierSet(ClassifierSet& set, const std::string& path = kClassifierFileName);

// Writes `set` in the same format. Returns false when the file cannot be
// written.
bool writeClassifierSet(const ClassifierSet& set, const std::string& path);

}  // namespace tl
