// A module file looked at before the dynamic loader maps it: the loader
// trusts the program headers it finds, so a file cut short is mapped past
// its end and the first touch of the missing part ends the process (SIGBUS).
#pragma once

#include <string>

#include "tl/io/result.h"

namespace tl {

// Done when `path` may be handed to the dynamic loader: a regular file
// (links followed), opened without waiting on it, whose 64-bit ELF header
// fits in it and whose program headers, and every segment they describe,
// lie inside it. Otherwise the problem. A name that does not
// exist, or a file that is no ELF file of this machine's class and byte
// order, is left to the loader, which refuses those safely with its own
// reason.
Done checkModuleFile(const std::string& path);

}  // namespace tl
