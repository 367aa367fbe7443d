/*
 * Formats the time line of a photograph, in seconds: 1500 ms at frame 3 gives a total of 1.500000
 * and an average of 0.500000.
 */
#include "tl/app/output/timing_line.h"

#include "tl/app/output/text_format.h"

namespace tl {

std::string formatTimingLine(const std::string& name, int64_t elapsedMs, int frameNumber) {
  const double seconds = static_cast<double>(elapsedMs) / 1000.0;
  std::string line;
  appendFormatted(line, "current frame:%s; total time: %fs, argv time:%fs \n", name.c_str(),
                  seconds, seconds / frameNumber);
  return line;
}

}  // namespace tl
