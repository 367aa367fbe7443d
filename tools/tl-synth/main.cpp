// tl-synth: writes a folder of labelled street photographs with traffic
// lights, for training and evaluating the detector.
//
//   tl-synth --out DIR --seed N --count N [--width W --height H] [--jobs J]
//
// The same arguments give the same files, byte for byte.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "photograph_set.h"
#include "tool_exit.h"

namespace {

const char* const kUsage =
    "usage: tl-synth --out DIR --seed N --count N [--width W --height H] [--jobs J]\n"
    "  writes N labelled photographs (JPEG, default 1280 x 720) and labels.csv into DIR,\n"
    "  J at a time (default 4); the files depend only on the seed, the count and the size\n";

constexpr int kSmallestSide = 32;
constexpr int kLargestSide = 8192;
constexpr int kMostJobs = 64;

int usageError(const std::string& what) { return tl::usageError("tl-synth", what, kUsage); }
int failure(const std::string& what) { return tl::failure("tl-synth", what); }

template <typename Number>
bool parseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  return !text.empty() && status == std::errc() && stop == end;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outDir;
  std::string seedText, countText, widthText = "1280", heightText = "720", jobsText = "4";
  bool seedGiven = false, countGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string* target = nullptr;
    if (arg == "--out") target = &outDir;
    if (arg == "--seed") target = &seedText, seedGiven = true;
    if (arg == "--count") target = &countText, countGiven = true;
    if (arg == "--width") target = &widthText;
    if (arg == "--height") target = &heightText;
    if (arg == "--jobs") target = &jobsText;
    if (target == nullptr) return usageError("unknown argument \"" + arg + "\"");
    if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError(arg + " needs a value");
    *target = argv[++i];
  }
  if (outDir.empty()) return usageError("--out is required");
  if (!seedGiven) return usageError("--seed is required");
  if (!countGiven) return usageError("--count is required");
  uint64_t seed = 0;
  uint32_t count = 0;
  int width = 0, height = 0, jobs = 0;
  if (!parseNumber(seedText, seed))
    return usageError("--seed must be a whole number, not \"" + seedText + "\"");
  if (!parseNumber(countText, count) || count < 1) {
    return usageError("--count must be a whole number from 1, not \"" + countText + "\"");
  }
  if (!parseNumber(widthText, width) || width < kSmallestSide || width > kLargestSide ||
      !parseNumber(heightText, height) || height < kSmallestSide || height > kLargestSide) {
    return usageError("--width and --height must be whole numbers from " +
                      std::to_string(kSmallestSide) + " to " + std::to_string(kLargestSide));
  }
  if (!parseNumber(jobsText, jobs) || jobs < 1 || jobs > kMostJobs) {
    return usageError("--jobs must be a whole number from 1 to " + std::to_string(kMostJobs));
  }

  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (!std::filesystem::is_directory(outDir, ec)) return failure("cannot create folder " + outDir);

  const tl::synth::SetRequest request{outDir, seed, count, cv::Size(width, height), jobs};
  int64_t lights = 0;
  std::string error;
  if (!tl::synth::writePhotographSet(request, lights, error)) return failure(error);
  std::printf("tl-synth: wrote %u photographs with %lld lights to %s\n", count,
              static_cast<long long>(lights), outDir.c_str());
  return 0;
}
