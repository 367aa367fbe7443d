// tl-synth: writes a folder of labelled street photographs with traffic
// lights, for training and evaluating the detector.
//
//   tl-synth --out DIR --seed N --count N [--width W --height H]
//
// The same arguments give the same files, byte for byte.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "labels.h"
#include "scene.h"

namespace {

const char* const kUsage =
    "usage: tl-synth --out DIR --seed N --count N [--width W --height H]\n"
    "  writes N labelled photographs (JPEG, default 1280 x 720) and labels.csv into DIR\n";

constexpr int kSmallestSide = 32;
constexpr int kLargestSide = 8192;

int usageError(const std::string& what) {
  std::printf("tl-synth: %s\n%s", what.c_str(), kUsage);
  return 2;
}

int failure(const std::string& what) {
  std::printf("tl-synth: %s\n", what.c_str());
  return 1;
}

template <typename Number>
bool parseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  return !text.empty() && status == std::errc() && stop == end;
}

std::string photographName(uint32_t number, uint32_t count) {
  const int digits = std::max<int>(4, static_cast<int>(std::to_string(count).size()));
  std::string name = std::to_string(number);
  return std::string(digits - std::min<int>(digits, static_cast<int>(name.size())), '0') + name +
         ".jpg";
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string outDir;
  std::string seedText, countText, widthText = "1280", heightText = "720";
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
    if (target == nullptr) return usageError("unknown argument \"" + arg + "\"");
    if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError(arg + " needs a value");
    *target = argv[++i];
  }
  if (outDir.empty()) return usageError("--out is required");
  if (!seedGiven) return usageError("--seed is required");
  if (!countGiven) return usageError("--count is required");
  uint64_t seed = 0;
  uint32_t count = 0;
  int width = 0, height = 0;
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

  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (!std::filesystem::is_directory(outDir, ec)) return failure("cannot create folder " + outDir);

  std::vector<tl::LabelledLight> rows;
  const cv::Size size(width, height);
  for (uint32_t index = 0; index < count; ++index) {
    const std::string name = photographName(index + 1, count);
    const tl::synth::Photograph photograph = tl::synth::makePhotograph(seed, index, size);
    const std::string path = (std::filesystem::path(outDir) / name).string();
    if (photograph.jpeg.empty()) return failure("cannot encode " + name);
    if (!writeBytes(path, photograph.jpeg)) return failure("cannot write " + path);
    if (photograph.lights.empty()) rows.push_back({name, cv::Rect(), "", ""});
    for (const tl::synth::SceneLight& light : photograph.lights) {
      rows.push_back({name, light.housing, light.colour, light.shape});
    }
  }
  std::string error;
  if (!tl::writeLabelsFile((std::filesystem::path(outDir) / tl::kLabelsFileName).string(), rows,
                           error)) {
    return failure(error);
  }
  const auto lights = std::count_if(rows.begin(), rows.end(), tl::hasLight);
  std::printf("tl-synth: wrote %u photographs with %ld lights to %s\n", count,
              static_cast<long>(lights), outDir.c_str());
  return 0;
}
