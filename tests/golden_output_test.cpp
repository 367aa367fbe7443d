// Every output bit on the digest's fixed inputs, section by section, against
// the checksums checked in under tests/golden/. A change meant to alter
// outputs regenerates them on purpose with scripts/update-golden.sh, and the
// diff of tests/golden/output_digest.txt shows which sections moved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "cpu_dispatch.h"
#include "digest.h"

namespace {

using tl::digest::SectionChecksum;

std::vector<SectionChecksum> readGolden(const std::string& path) {
  std::vector<SectionChecksum> sections;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 18 || line.compare(16, 2, "  ") != 0) continue;
    sections.push_back({line.substr(18), std::strtoull(line.substr(0, 16).c_str(), nullptr, 16)});
  }
  return sections;
}

void expectGolden(int threads) {
  const std::string path = std::string(TL_SOURCE_DIR) + "/tests/golden/output_digest.txt";
  const std::vector<SectionChecksum> expected = readGolden(path);
  ASSERT_FALSE(expected.empty()) << "no checksums in " << path;

  const int before = cv::getNumThreads();
  cv::setNumThreads(threads);
  tl::digest::Digest digest(nullptr, nullptr);
  tl::digest::digestEverything(digest);
  cv::setNumThreads(before);
  const std::vector<SectionChecksum>& computed = digest.sections();

  for (std::size_t i = 0; i < expected.size() && i < computed.size(); ++i) {
    if (expected[i].name != computed[i].name) {
      ADD_FAILURE() << "section " << i << " is \"" << computed[i].name
                    << "\", the golden file has \"" << expected[i].name << "\"";
      continue;
    }
    EXPECT_EQ(tl::digest::checksumLine(expected[i]), tl::digest::checksumLine(computed[i]))
        << "outputs changed in section \"" << expected[i].name << "\"";
  }
  EXPECT_EQ(expected.size(), computed.size()) << "number of sections";
}

}  // namespace

// The image library's own loops on one thread and on several give the same bits.
TEST(GoldenOutput, EverySectionMatchesOnOneThread) { expectGolden(1); }
TEST(GoldenOutput, EverySectionMatchesOnFourThreads) { expectGolden(4); }

// The portable code gives the vector paths' bits. (CI also runs the whole
// suite with TL_PORTABLE_PATH set, for the paths chosen by the variable.)
TEST(GoldenOutput, EverySectionMatchesOnThePortablePath) {
  tl::cpu::forcePortablePath(true);
  expectGolden(1);
  tl::cpu::forcePortablePath(false);
}
