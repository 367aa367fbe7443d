/*
 * Wraps reading and writing of classifier files so that each failure is reported here and callers
 * only pass on the result.
 */
#include "trained_set_file.h"

#include <cstdio>

#include "tl/io/classifier_file.h"

namespace tl {

bool readKeptClassifiers(const std::string& path, ClassifierSet& kept, const char* option) {
  const ClassifierFileRead read = readClassifierFile(path);
  if (!read) {
    std::fprintf(stderr, "tl-train: %s %s: %s\n", option, path.c_str(), read.reason().c_str());
    return false;
  }
  // Reached only after a successful read, so a failure leaves the caller's set as it was.
  kept = *read;
  return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int writeTrainedSet(const ClassifierSet& classifiers, const std::string& path,
                    std::chrono::steady_clock::time_point start) {
  if (!writeClassifierSet(classifiers, path)) {
    std::fprintf(stderr, "tl-train: cannot write %s\n", path.c_str());
    return 1;
  }
  // The clock is read after the write, so the seconds include it.
  std::printf("wrote %s (%.1f s)\n", path.c_str(), secondsSince(start));
  return 0;
}

}  // namespace tl
