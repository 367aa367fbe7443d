// The output digest: every bit the detector computes on a fixed set of
// inputs, written in named sections, each with its own FNV-1a checksum. Two
// builds agree on their outputs exactly when their checksums (and written
// bytes) agree; tests/golden/output_digest.txt holds the checksums that the
// golden test compares against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tl/core/types.h"

namespace tl::digest {

struct SectionChecksum {
  std::string name;
  uint64_t checksum;
};

// The line of a checksum as printed and as the golden file holds it:
// 16 lower-case hex digits, two spaces, the section's name.
std::string checksumLine(const SectionChecksum& section);

class Digest {
 public:
  // Writes the digested bytes to `file` and the checksum lines and counts to
  // `console` as they are known; either may be null.
  Digest(std::FILE* file, std::FILE* console) : file_(file), console_(console) {}

  void bytes(const void* data, std::size_t size);
  void integer(int64_t value) { bytes(&value, sizeof value); }
  void real(float value) { bytes(&value, sizeof value); }
  void values(const std::vector<float>& v);
  void rect(const cv::Rect& r);
  void image(const cv::Mat& m);
  void candidates(const std::vector<Candidate>& list);
  void detections(const std::vector<Detection>& list);

  // A remark for the console, such as a count.
  void note(const std::string& text);
  // Ends the current section, if any, and starts `name`.
  void section(const std::string& name);
  // Ends the current section.
  void finish();

  const std::vector<SectionChecksum>& sections() const { return sections_; }

 private:
  std::FILE* file_;
  std::FILE* console_;
  std::string name_;
  uint64_t hash_ = 0;
  std::vector<SectionChecksum> sections_;
};

// The photographs of the digest: drawn scenes, noise and the checked-in
// photographs of tests/golden/photographs, in that order.
std::vector<cv::Mat> digestPhotographs();

// Every section, in order, then finish().
void digestEverything(Digest& digest);

}  // namespace tl::digest
