// The name of the classifier file in a working folder: where tl-detect
// reads it and tl-train writes it unless told otherwise.
#pragma once

namespace tl {

constexpr const char* kClassifierFileName = "parm_for_SVM20141113.bin";

}  // namespace tl
