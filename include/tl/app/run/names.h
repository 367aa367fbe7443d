// The fixed names of the working folder.
#pragma once

#include "tl/io/classifier_file_name.h"

namespace tl {

constexpr const char* kInputFolder = "test data";
constexpr const char* kResultFolder = "result";
constexpr const char* kReportFileName = "result.txt";
// The classifier file of the wide search, trained on its own housing boxes.
constexpr const char* kWideClassifierFileName = "parm_wide.bin";
constexpr const char* kWindowTitle = "detection results";

}  // namespace tl
