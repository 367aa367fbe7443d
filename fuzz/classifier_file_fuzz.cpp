// libFuzzer target: the classifier loader on arbitrary file contents.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tl/io/classifier_file.h"

namespace {

// The loader reads files, so each input becomes the content of one
// in-memory file, reached by its /proc path.
int memoryFile = -1;
std::string memoryFilePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  memoryFile = memfd_create("classifiers", MFD_CLOEXEC);
  if (memoryFile < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  memoryFilePath = "/proc/self/fd/" + std::to_string(memoryFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ftruncate(memoryFile, 0) != 0 ||
      pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  const tl::ClassifierFileRead read = tl::readClassifierFile(memoryFilePath);
  // What is kept never disagrees with itself, whatever the file held.
  if (read) {
    const tl::ClassifierSet& set = *read;
    if (set.lengths.size() != static_cast<std::size_t>(set.count) ||
        set.biases.size() != set.lengths.size() || set.weights.size() != set.lengths.size())
      std::abort();
    for (std::size_t k = 0; k < set.weights.size(); ++k)
      if (set.weights[k].size() != static_cast<std::size_t>(set.lengths[k])) std::abort();
    // A usable set reads back as the bytes it came from, up to trailing bytes.
    const std::string bytes = tl::serialiseClassifierSet(set);
    if (bytes.size() > size || bytes.compare(0, bytes.size(), reinterpret_cast<const char*>(data),
                                             bytes.size()) != 0)
      std::abort();
  }
  return 0;
}
