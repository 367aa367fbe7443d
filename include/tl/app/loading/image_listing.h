// Listing of the photographs of the input folder.
#pragma once

#include <string>
#include <vector>

namespace tl {

// Names (without folder) of the entries of `folder` whose names end in
// ".jpg" in any letter case, sorted by name in byte order. When the folder
// cannot be read, or holds no such name, prints
// "Invalid File Handle. GetLastError reports %d\n" (errno of the failure, or
// 2 for no match), then one line on standard error saying what is missing,
// and returns an empty list.
std::vector<std::string> listImageFiles(const std::string& folder);

}  // namespace tl
