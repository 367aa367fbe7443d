// The names of the classifier files in a working folder: where tl-detect
// reads them and tl-train writes them unless told otherwise.
#pragma once

namespace tl {

constexpr const char* kClassifierFileName = "parm_for_SVM20141113.bin";
// The classifier file of the wide search, trained on its own housing boxes.
constexpr const char* kWideClassifierFileName = "parm_wide.bin";

}  // namespace tl
