// decode_timing FOLDER: the time to decode every JPEG of FOLDER on one
// thread, once with cv::imread and once with the direct decoder, as the
// yardstick for the whole run (bench/run-benchmarks.sh); and the time to
// encode each decoded photograph again as the run saves its copies, which
// with the direct decoding is the least any whole run takes.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tl/app/loading/image_limits.h"
#include "tl/app/loading/jpeg_codec.h"
#include "tl/app/loading/photograph_loading.h"

namespace {

bool isJpegName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".jpg";
}

template <typename Decode>
double secondsToDecode(const std::vector<std::string>& paths, Decode decode) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : paths) {
    if (!decode(path)) std::fprintf(stderr, "decode_timing: cannot decode %s\n", path.c_str());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The encoding alone: each photograph is decoded untimed, then encoded.
double secondsToEncode(const std::vector<std::string>& paths) {
  std::chrono::steady_clock::duration total{};
  std::vector<unsigned char> bytes;
  for (const std::string& path : paths) {
    const tl::LoadedPhotograph loaded = tl::loadPhotograph(path, tl::kDefaultMaxImagePixels);
    if (!loaded.image) continue;
    const cv::Mat& image = *loaded.image;
    const auto start = std::chrono::steady_clock::now();
    if (!tl::encodeJpegDirectly(image, bytes))
      std::fprintf(stderr, "decode_timing: cannot encode %s\n", path.c_str());
    total += std::chrono::steady_clock::now() - start;
  }
  return std::chrono::duration<double>(total).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: decode_timing FOLDER\n", stderr);
    return 2;
  }
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], error))
    if (isJpegName(entry.path())) paths.push_back(entry.path().string());
  if (error || paths.empty()) {
    std::fprintf(stderr, "decode_timing: no JPEG photographs in %s\n", argv[1]);
    return 1;
  }
  std::sort(paths.begin(), paths.end());
  cv::setNumThreads(1);  // as tl-detect runs the image library

  const double library = secondsToDecode(
      paths, [](const std::string& path) { return !cv::imread(path, cv::IMREAD_COLOR).empty(); });
  const double direct = secondsToDecode(paths, [](const std::string& path) {
    return static_cast<bool>(tl::loadPhotograph(path, tl::kDefaultMaxImagePixels).image);
  });
  const double encode = secondsToEncode(paths);
  std::printf("photographs %zu\nimread %.3f\ndirect %.3f\nencode %.3f\n", paths.size(), library,
              direct, encode);
  return 0;
}
