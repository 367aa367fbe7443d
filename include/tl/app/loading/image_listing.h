// Listing of the photographs of the input folder.
#pragma once

#include <string>
#include <vector>

#include "tl/io/result.h"

namespace tl {

// Why a folder gives no photograph to work on.
struct ListingProblem {
  int code = 0;        // the system's error number of the failure, or 2 for no match
  std::string reason;  // "missing", "not a folder", "holds no photograph (...)", ...
};

// Names (without folder) of the entries of `folder` whose names end in
// ".jpg" in any letter case, sorted by name in byte order; the problem when
// the folder cannot be read or holds no such name. Says nothing.
Result<std::vector<std::string>, ListingProblem> listImageFiles(const std::string& folder);

// Says why `folder` gave nothing to do: "Invalid File Handle. GetLastError
// reports CODE" on standard output, then one line on standard error saying
// what is missing, since the code alone does not say it.
void reportListingFailure(const std::string& folder, const ListingProblem& problem);

}  // namespace tl
