/*
 * Loads the labels file of a validation folder and groups its rows by photograph, without opening
 * the images themselves.
 */
#include "validation_photographs.h"

#include <cstdio>

#include "labels.h"

namespace tl {

bool readValidationPhotographs(const std::string& folder,
                               std::vector<PhotographLabels>& photographs) {
  const std::string labelsPath = folder + "/" + kLabelsFileName;
  std::vector<LabelledLight> rows;
  std::string error;
  // On failure photographs keeps what it held, since it is assigned only after a successful read.
  if (!readLabelsFile(labelsPath, rows, error)) {
    std::fprintf(stderr, "tl-train: %s\n", error.c_str());
    return false;
  }
  photographs = groupByPhotograph(rows);
  std::fprintf(stderr, "tl-train: %zu validation photographs listed in %s\n",
               photographs.size(), labelsPath.c_str());
  return true;
}

}  // namespace tl
