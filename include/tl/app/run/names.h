// The fixed names of the working folder.
#pragma once

#include "tl/io/classifier_file_name.h"

namespace tl {

constexpr const char* kInputFolder = "test data";
constexpr const char* kResultFolder = "result";
constexpr const char* kReportFileName = "result.txt";
constexpr const char* kWindowTitle = "detection results";

}  // namespace tl
