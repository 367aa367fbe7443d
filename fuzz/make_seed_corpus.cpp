// Writes the fuzz targets' seed corpora: small drawn street scenes in every
// format the image library writes, and classifier files whole, cut and
// with damaged headers.
//
//   make_seed_corpus OUT   writes OUT/photograph/ and OUT/classifier_file/
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "street_scene.h"
#include "temp_dir.h"
#include "tl/core/types.h"
#include "tl/io/classifier_file.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) {
  if (!tl::testing::writeFile(path.string(), bytes)) {
    std::fprintf(stderr, "make_seed_corpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void writePhotographs(const fs::path& folder) {
  using tl::testing::DrawnLight;
  const cv::Mat scene = tl::testing::drawStreetScene(
      {120, 90}, {DrawnLight{tl::LampColour::Red, {20, 12}, 8},
                  DrawnLight{tl::LampColour::Green, {80, 20}, 7}});
  for (const char* extension : {".jpg", ".png", ".bmp", ".webp", ".tiff", ".ppm", ".sr"}) {
    std::vector<uchar> bytes;
    if (!cv::imencode(extension, scene, bytes)) continue;
    write(folder / (std::string("scene") + extension), {bytes.begin(), bytes.end()});
  }
  // A JPEG header that claims 32768 x 32767 pixels in a few bytes.
  write(folder / "huge-claim.jpg",
        std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x7F\xFF\x80\x00\x03\x01\x22\x00\x02\x11\x01"
                    "\x03\x11\x01\xFF\xD9",
                    23));
}

tl::ClassifierSet cascadeSet(int extraClassifiers) {
  tl::ClassifierSet set;
  const std::vector<int> lengths = {tl::kHousingFeatureLength, tl::kHousingFeatureLength,
                                    tl::kLampFeatureLength, tl::kLampFeatureLength,
                                    tl::kLampFeatureLength};
  std::vector<int> all = lengths;
  for (int k = 0; k < extraClassifiers; ++k) all.push_back(3);
  set.count = static_cast<int32_t>(all.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    set.lengths.push_back(all[k]);
    set.biases.push_back(0.25f * static_cast<float>(k) - 0.5f);
    std::vector<float> weights;
    for (int i = 0; i < all[k]; ++i) weights.push_back(static_cast<float>((i * 37 + static_cast<int>(k)) % 11) / 10.0f - 0.5f);
    set.weights.push_back(weights);
  }
  return set;
}

void writeClassifierFiles(const fs::path& folder) {
  const std::string whole = tl::serialiseClassifierSet(cascadeSet(0));
  write(folder / "whole.bin", whole);
  write(folder / "six-classifiers.bin", tl::serialiseClassifierSet(cascadeSet(1)));
  write(folder / "cut-in-weights.bin", whole.substr(0, whole.size() / 2));
  write(folder / "cut-in-lengths.bin", whole.substr(0, 10));
  std::string hugeCount = whole;
  hugeCount.replace(0, 4, std::string("\x40\x78\x7D\x01", 4));  // 25,000,000
  write(folder / "huge-count.bin", hugeCount);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus OUT\n");
    return 2;
  }
  const fs::path out = argv[1];
  for (const char* target : {"photograph", "classifier_file"}) fs::create_directories(out / target);
  writePhotographs(out / "photograph");
  writeClassifierFiles(out / "classifier_file");
  return 0;
}
