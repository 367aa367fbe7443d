// The photographs of a --validation folder, listed by its labels file, for
// the classic and the wide training alike.
#pragma once

#include <string>
#include <vector>

#include "evaluation.h"

namespace tl {

// Reads FOLDER/labels.csv into `photographs` and says how many it lists on
// standard error; false after "tl-train: REASON" there if it cannot be read.
bool readValidationPhotographs(const std::string& folder,
                               std::vector<PhotographLabels>& photographs);

}  // namespace tl
