// libFuzzer target: the labels.csv reader on arbitrary text. What it
// accepts, written again, reads back as the same rows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "labels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<tl::LabelledLight> rows;
  std::string error;
  if (!tl::parseLabels(text, rows, error)) {
    if (error.empty() || !rows.empty()) std::abort();
    return 0;
  }
  std::vector<tl::LabelledLight> back;
  if (!tl::parseLabels(tl::formatLabels(rows), back, error) || back.size() != rows.size())
    std::abort();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (back[i].file != rows[i].file || back[i].box != rows[i].box ||
        back[i].colour != rows[i].colour || back[i].shape != rows[i].shape)
      std::abort();
  }
  return 0;
}
