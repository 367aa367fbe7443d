// The soak run's two halves (scripts/soak.sh runs them around tl-detect):
//
//   soak_photographs damage OUT COUNT SEED PHOTO...
//     writes COUNT damaged variants of the photographs into OUT, all named
//     .jpg: cut short, bytes changed, header bytes zeroed or changed, other
//     formats, and headers claiming huge sizes;
//   soak_photographs check FOLDER STDOUT
//     checks a finished run in FOLDER: every photograph of "test data" got
//     its timing line or "load image error!", in order; the report equals
//     what standard output said of the photographs; every copy decodes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) { return tl::testing::readFile(path.string()); }

// Ends the whole process on a failed write, so a damage run cannot report success with a variant
// left out.
void writeAll(const fs::path& path, const std::string& bytes) {
  if (!tl::testing::writeFile(path.string(), bytes)) {
    std::fprintf(stderr, "soak_photographs: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The offset of the first JPEG frame header's height field, or npos.
std::size_t jpegFrameSizeOffset(const std::string& bytes) {
  // The scan starts after the two-byte start marker. In a frame header the marker (2 bytes),
  // length (2) and precision (1) come before the height, hence i + 5; the loop bound keeps the
  // height and width, up to i + 8, inside the string.
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    const auto marker = static_cast<unsigned char>(bytes[i + 1]);
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2)
      return i + 5;
  }
  return std::string::npos;
}

// Needs a non-empty original, since sizes are used as divisors and as size - 1; damagePhotographs
// refuses anything under 16 bytes. Some kinds can return the bytes unchanged.
std::string damage(const std::string& original, int kind, std::mt19937& random) {
  std::string bytes = original;
  const auto anywhere = [&](std::size_t from) {
    return std::uniform_int_distribution<std::size_t>(from, bytes.size() - 1)(random);
  };
  switch (kind) {
    case 0:  // cut short
      // The new length runs from 0 to size - 1, so at least one byte goes and the file may end up
      // empty.
      bytes.resize(anywhere(0));
      break;
    case 1:  // a few bytes changed anywhere
      for (int i = 0, n = 1 + static_cast<int>(random() % 16); i < n; ++i)
        bytes[anywhere(0)] = static_cast<char>(random());
      break;
    case 2: {  // header bytes zeroed
      const std::size_t start = random() % std::min<std::size_t>(bytes.size(), 600);
      const std::size_t length = 1 + random() % 64;
      // The run stops at the end of the data: with 100 bytes, start 90 and length 64, only bytes
      // 90 to 99 are zeroed.
      for (std::size_t i = start; i < std::min(bytes.size(), start + length); ++i) bytes[i] = 0;
      break;
    }
    case 3:  // header bytes changed
      for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i)
        bytes[random() % std::min<std::size_t>(bytes.size(), 1024)] = static_cast<char>(random());
      break;
    case 4: {  // huge claimed size in the frame header
      const std::size_t offset = jpegFrameSizeOffset(bytes);
      if (offset == std::string::npos) break;
      // Each pair is height, then width, the order in the frame header. Both are stored high byte
      // first: 58048 is written as 0xE2, 0xC0.
      const unsigned claims[][2] = {{32767, 32768}, {20000, 20000}, {58048, 1280}, {65535, 65535}};
      const unsigned* claim = claims[random() % 4];
      bytes[offset] = static_cast<char>(claim[0] >> 8);
      bytes[offset + 1] = static_cast<char>(claim[0] & 0xFF);
      bytes[offset + 2] = static_cast<char>(claim[1] >> 8);
      bytes[offset + 3] = static_cast<char>(claim[1] & 0xFF);
      break;
    }
    default: {  // another format under the .jpg name, sometimes cut too
      static const char* const extensions[] = {".png", ".bmp", ".webp", ".tiff", ".ppm", ".sr"};
      // The Mat only wraps the original's bytes, without a copy. Its constructor takes a non-const
      // pointer, hence the cast; decoding just reads them.
      const cv::Mat image = cv::imdecode(
          cv::Mat(1, static_cast<int>(original.size()), CV_8UC1, const_cast<char*>(original.data())),
          cv::IMREAD_COLOR);
      std::vector<uchar> encoded;
      // A photograph that does not decode or encode keeps its original bytes.
      if (image.empty() || !cv::imencode(extensions[random() % 6], image, encoded)) break;
      bytes.assign(encoded.begin(), encoded.end());
      if (random() % 3 == 0) bytes.resize(bytes.size() / 2);
      break;
    }
  }
  return bytes;
}

int damagePhotographs(const fs::path& out, int count, unsigned seed,
                      const std::vector<std::string>& sources) {
  // All sources are read and checked before the folder is made, so a bad one leaves no partial
  // output.
  std::vector<std::string> originals;
  for (const std::string& source : sources) {
    originals.push_back(readAll(source));
    if (originals.back().size() < 16) {
      std::fprintf(stderr, "soak_photographs: %s is empty or unreadable\n", source.c_str());
      return 1;
    }
  }
  fs::create_directories(out);
  // One generator serves all variants, so each file depends on every draw before it: an added or
  // dropped draw in one kind changes the files that follow, even with the same seed.
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    // The kinds take turns and the name records which was used: i = 10 gives kind 4 and
    // damaged-00010-4.jpg.
    const int kind = i % 6;
    char name[64];
    std::snprintf(name, sizeof name, "damaged-%05d-%d.jpg", i, kind);
    writeAll(out / name, damage(originals[random() % originals.size()], kind, random));
  }
  return 0;
}

// A newline at the very end adds no empty line, which the count of remaining lines in checkRun
// relies on.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "soak check: %s\n", message.c_str());
  return 1;
}

// Walks the output once with a single cursor, next, and consumes lines photograph by photograph.
// Names are sorted by byte value, so upper case comes before lower case, and the output must
// follow that order.
int checkRun(const fs::path& folder, const fs::path& stdoutPath) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "test data")) {
    std::string name = entry.path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".jpg") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());

  const std::vector<std::string> output = lines(readAll(stdoutPath));
  std::string reportFromOutput;
  std::size_t next = 0;
  int timed = 0, unloadable = 0;
  for (const std::string& name : names) {
    while (next < output.size() && output[next] == "read parm for SVM error!") ++next;
    if (next >= output.size()) return fail("no line for " + name);
    // Such a photograph adds nothing to the expected report, and no copy of it is looked for.
    if (output[next] == "load image error!") {
      ++unloadable;
      ++next;
      continue;
    }
    // Only the start of the line is compared, as the measured time differs between runs.
    if (output[next].rfind("current frame:" + name + "; total time: ", 0) != 0)
      return fail("expected the timing line of " + name + ", got: " + output[next]);
    ++timed;
    // The timing line and the tab-led lines after it are rebuilt with their newlines, because the
    // report is later compared byte for byte.
    reportFromOutput += output[next++] + "\n";
    while (next < output.size() && !output[next].empty() && output[next][0] == '\t')
      reportFromOutput += output[next++] + "\n";
    const cv::Mat copy = cv::imread((folder / "result" / name).string(), cv::IMREAD_COLOR);
    if (copy.empty()) return fail("the copy of " + name + " does not decode");
  }
  // Exactly one line may remain. The count is tested first, so output[next] is read only when it
  // exists; the trailing space belongs to the expected text.
  if (next + 1 != output.size() || output[next] != "detection complete. ")
    return fail("standard output does not end with the completion line after the last photograph");
  if (readAll(folder / "result" / "result.txt") != reportFromOutput)
    return fail("result/result.txt differs from what standard output reported");
  std::printf("soak check: %zu photographs, %d reported, %d unloadable; report equals stdout\n",
              names.size(), timed, unloadable);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Five arguments mean at least one photograph. A COUNT that is not a number becomes 0, which
  // writes no variants and still returns 0.
  if (args.size() >= 5 && args[0] == "damage")
    return damagePhotographs(args[1], std::atoi(args[2].c_str()),
                             static_cast<unsigned>(std::strtoul(args[3].c_str(), nullptr, 10)),
                             {args.begin() + 4, args.end()});
  if (args.size() == 3 && args[0] == "check") return checkRun(args[1], args[2]);
  std::fprintf(stderr,
               "usage: soak_photographs damage OUT COUNT SEED PHOTO...\n"
               "       soak_photographs check FOLDER STDOUT\n");
  // Wrong usage returns 2, which tells it apart from the 1 of a failed check or damage run.
  return 2;
}
