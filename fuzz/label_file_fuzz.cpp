// libFuzzer target: one of tl-labels' readers (TL_FUZZ_LABEL_FORMAT, a
// LabelFormat) on arbitrary label file text. For LISA, the first byte
// chooses housing or lamp boxes.
//
// Whatever the text, the reader ends with rows or an error, and the rows
// it gives are written as a labels.csv that reads back as the same rows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "label_conversion.h"
#include "labels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tl::LabelFormat format = TL_FUZZ_LABEL_FORMAT;
  if (format == tl::LabelFormat::LisaBox && !text.empty()) {
    if (text[0] & 1) format = tl::LabelFormat::LisaBulb;
    text.erase(0, 1);
  }
  tl::Conversion conversion;
  std::string error;
  if (!tl::convertLabelText(format, text, tl::ConversionOptions{}, conversion, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string written = tl::formatLabels(conversion.rows);
  std::vector<tl::LabelledLight> back;
  if (!tl::parseLabels(written, back, error) || back.size() != conversion.rows.size())
    std::abort();
  for (std::size_t i = 0; i < back.size(); ++i) {
    const tl::LabelledLight& row = conversion.rows[i];
    if (back[i].file != row.file || back[i].box != row.box || back[i].colour != row.colour ||
        back[i].shape != row.shape)
      std::abort();
  }
  return 0;
}
