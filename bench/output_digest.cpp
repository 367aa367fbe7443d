// output_digest FILE: writes every bit the detector computes on a fixed set
// of inputs into FILE and prints one checksum per section. Two builds agree
// on their outputs exactly when their files are byte for byte the same, so a
// change meant only for speed is checked with `cmp` against a run made
// before it. With --photographs FOLDER it writes the photographs instead.
//
// Covered: the two per-pixel gradient functions over every (dx, dy) pair;
// both descriptors on random patches (several sizes and parameters, views
// with a row stride); the colour masks, the closed masks and the Candidates
// of drawn and random photographs; every scale step's boxes and features;
// the Detections and scores under constant and random classifier sets; and
// the whole pipeline reading a classifier file.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "scenes.h"
#include "tl/cascade.h"
#include "tl/classifier_file.h"
#include "tl/colour_histogram.h"
#include "tl/colour_segmentation.h"
#include "tl/orientation_histogram.h"
#include "tl/pipeline.h"
#include "tl/process_setup.h"
#include "tl/verification.h"

namespace {

// FNV-1a over everything written, reset per section.
class Digest {
 public:
  explicit Digest(std::FILE* file) : file_(file) {}

  void bytes(const void* data, std::size_t size) {
    std::fwrite(data, 1, size, file_);
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
  }
  void integer(int64_t value) { bytes(&value, sizeof value); }
  void real(float value) { bytes(&value, sizeof value); }
  void values(const std::vector<float>& v) {
    integer(static_cast<int64_t>(v.size()));
    if (!v.empty()) bytes(v.data(), v.size() * sizeof(float));
  }
  void rect(const cv::Rect& r) {
    integer(r.x);
    integer(r.y);
    integer(r.width);
    integer(r.height);
  }
  void image(const cv::Mat& m) {
    integer(m.rows);
    integer(m.cols);
    integer(m.type());
    for (int r = 0; r < m.rows; ++r) bytes(m.ptr(r), m.cols * m.elemSize());
  }
  void candidates(const std::vector<tl::Candidate>& list) {
    integer(static_cast<int64_t>(list.size()));
    for (const tl::Candidate& c : list) bytes(&c, sizeof c);
  }
  void detections(const std::vector<tl::Detection>& list) {
    integer(static_cast<int64_t>(list.size()));
    for (const tl::Detection& d : list) bytes(&d, sizeof d);
  }

  void section(const char* name) {
    finish();
    name_ = name;
    hash_ = 0xcbf29ce484222325ull;
  }
  void finish() {
    if (!name_.empty())
      std::printf("%016llx  %s\n", static_cast<unsigned long long>(hash_), name_.c_str());
    name_.clear();
  }

 private:
  std::FILE* file_;
  std::string name_;
  uint64_t hash_ = 0;
};

cv::Mat randomImage(int rows, int cols, int type, uint64_t seed) {
  cv::Mat image(rows, cols, type);
  if (image.empty()) return image;
  cv::RNG rng(seed);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  return image;
}

// Grey patches: uniform noise, noise of only the extreme values (the
// largest differences), smooth noise (small differences) and a few shapes.
std::vector<cv::Mat> greyPatches(int rows, int cols, uint64_t seed) {
  std::vector<cv::Mat> patches;
  patches.push_back(randomImage(rows, cols, CV_8UC1, seed));
  cv::Mat extremes = randomImage(rows, cols, CV_8UC1, seed + 1);
  cv::threshold(extremes, extremes, 127, 255, cv::THRESH_BINARY);
  patches.push_back(extremes);
  cv::Mat smooth;
  cv::GaussianBlur(randomImage(rows, cols, CV_8UC1, seed + 2), smooth, cv::Size(5, 5), 1.5);
  patches.push_back(smooth);
  cv::Mat shapes(rows, cols, CV_8UC1, cv::Scalar(30));
  cv::circle(shapes, {cols / 2, rows / 2}, std::min(rows, cols) / 3, cv::Scalar(220), cv::FILLED);
  cv::line(shapes, {0, 0}, {cols - 1, rows - 1}, cv::Scalar(128), 2);
  patches.push_back(shapes);
  return patches;
}

void describePatches(Digest& digest) {
  digest.section("orientation descriptor");
  struct Size {
    int rows, cols;
  };
  const Size sizes[] = {{60, 30}, {40, 40}, {10, 10}, {17, 23}, {64, 48}, {2, 2}, {5, 40}};
  uint64_t seed = 1;
  for (const Size& size : sizes) {
    for (const cv::Mat& patch : greyPatches(size.rows, size.cols, seed += 10)) {
      struct Parameters {
        int cell, block, stride;
      };
      const Parameters parameters[] = {{5, 10, 5}, {5, 10, 3}, {2, 4, 2}, {1, 1, 1}, {4, 10, 5}};
      for (const Parameters& p : parameters) {
        tl::FeatureVector out = {0.25f};
        tl::computeOrientationHistogram(patch, p.cell, p.block, p.stride, out);
        digest.values(out);
      }
    }
  }
  // Views into a larger image, with a row stride wider than the patch.
  const cv::Mat large = randomImage(200, 200, CV_8UC1, 99);
  for (int offset = 0; offset < 40; offset += 7) {
    tl::FeatureVector out;
    tl::computeOrientationHistogram(large(cv::Rect(offset, 2 * offset, 30, 60)), 5, 10, 5, out);
    tl::computeOrientationHistogram(large(cv::Rect(3 * offset, offset, 40, 40)), 5, 10, 5, out);
    digest.values(out);
  }

  digest.section("colour descriptor");
  const Size colourSizes[] = {{60, 30}, {40, 40}, {5, 5}, {23, 17}, {0, 0}};
  for (const Size& size : colourSizes) {
    for (int variant = 0; variant < 4; ++variant) {
      cv::Mat patch = randomImage(size.rows, size.cols, CV_8UC3, seed += 3);
      if (variant == 1 && !patch.empty()) cv::GaussianBlur(patch, patch, cv::Size(7, 7), 3.0);
      if (variant == 2) patch.setTo(cv::Scalar(0, 128, 255));
      for (int blockSize : {5, 3, 1}) {
        for (int bins : {10, 7, 256})
          digest.values(tl::computeColourHistogram(patch, blockSize, bins));
      }
    }
  }
  const cv::Mat largeColour = randomImage(150, 150, CV_8UC3, 98);
  for (int offset = 0; offset < 40; offset += 9) {
    digest.values(tl::computeColourHistogram(largeColour(cv::Rect(offset, offset, 30, 60)), 5, 10));
  }
}

void gradientPairs(Digest& digest) {
  digest.section("gradient magnitude and bin of every pair");
  for (int dx = -255; dx <= 255; ++dx) {
    for (int dy = -255; dy <= 255; ++dy) {
      digest.real(tl::gradientMagnitude(dx, dy));
      digest.integer(tl::orientationBin(dx, dy));
    }
  }
}

// Photographs with blobs of the lamp colours, on noise and on drawn scenes.
std::vector<cv::Mat> photographs() {
  std::vector<cv::Mat> list;
  list.push_back(tl::bench::crowdedStreet(1280, 720));
  list.push_back(tl::bench::crowdedStreet(1920, 1080));
  list.push_back(tl::bench::crowdedStreet(333, 251));

  for (const cv::Mat& scene : tl::bench::blobScenes()) list.push_back(scene);
  // Plain noise: many small blobs of every shape.
  list.push_back(randomImage(480, 640, CV_8UC3, 77));

  const std::filesystem::path demo = std::filesystem::path(TL_SOURCE_DIR) / "demo" / "test data";
  std::vector<std::filesystem::path> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(demo, error)) {
    names.push_back(entry.path());
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const cv::Mat photograph = cv::imread(name.string(), cv::IMREAD_COLOR);
    if (!photograph.empty()) list.push_back(photograph);
  }
  return list;
}

void detectPhotographs(Digest& digest) {
  const std::vector<cv::Mat> list = photographs();
  std::vector<tl::ClassifierSet> sets = {tl::bench::constantClassifiers(-1.0f),
                                         tl::bench::constantClassifiers(1.0f)};
  for (uint64_t seed = 1; seed <= 3; ++seed) sets.push_back(tl::bench::randomClassifiers(seed));

  for (std::size_t p = 0; p < list.size(); ++p) {
    const cv::Mat& photograph = list[p];
    const std::string prefix = "photograph " + std::to_string(p) + " (" +
                               std::to_string(photograph.cols) + " x " +
                               std::to_string(photograph.rows) + "): ";

    digest.section((prefix + "masks and candidates").c_str());
    cv::Mat red, green;
    tl::markLampPixels(photograph, red, green);
    digest.image(red);
    digest.image(green);
    digest.image(tl::closeLampMask(red));
    digest.image(tl::closeLampMask(green));
    std::vector<tl::Candidate> candidates;
    tl::segmentLampColours(photograph, candidates);
    digest.candidates(candidates);
    std::printf("                  %zu candidates\n", candidates.size());

    for (std::size_t s = 0; s < sets.size(); ++s) {
      digest.section((prefix + "scale steps, classifier set " + std::to_string(s)).c_str());
      const tl::ClassifierSet& set = sets[s];
      std::vector<tl::Detection> detections;
      tl::verifyCandidates(photograph, candidates, set.weights, set.biases, detections,
                           [&](const tl::ScaleTrial& trial) {
                             digest.integer(static_cast<int64_t>(trial.candidateIndex));
                             digest.integer(static_cast<int64_t>(trial.scaleIndex));
                             digest.integer(trial.computed);
                             digest.integer(trial.confirmed);
                             digest.rect(trial.step.lampBox);
                             digest.rect(trial.step.housingBox);
                             // The features are the same for every set: written once.
                             if (s == 0) {
                               digest.image(trial.step.housingPatch);
                               digest.image(trial.step.housingGreyPatch);
                               digest.image(trial.step.lampPatch);
                               digest.image(trial.step.lampGreyPatch);
                               digest.values(trial.step.housingFeatures);
                               digest.values(trial.step.lampFeatures);
                             }
                             for (int k = 0; k < 5; ++k) {
                               const tl::FeatureVector& features =
                                   k < 2 ? trial.step.housingFeatures : trial.step.lampFeatures;
                               digest.real(tl::linearScore(k, features, set.weights, set.biases));
                             }
                           });
      digest.detections(detections);
      std::printf("                  %zu detections\n", detections.size());
    }
  }
}

// The pipeline from a classifier file on disk, as the batch run calls it.
void detectFromFile(Digest& digest) {
  digest.section("pipeline with a classifier file");
  std::string folder = (std::filesystem::temp_directory_path() / "tl-digest-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return;
  const std::string path = folder + "/classifiers.bin";
  if (tl::writeClassifierSet(tl::bench::randomClassifiers(7), path)) {
    for (const cv::Mat& photograph : photographs()) {
      std::vector<tl::Detection> detections;
      digest.integer(tl::detectTrafficLights(photograph, detections, path));
      digest.detections(detections);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  // Leading --opencv_threads=N (the image library's internal loops on N
  // threads) and --process_setup (tl-detect's settings), to show that the
  // outputs depend on neither.
  const char* threadsFlag = "--opencv_threads=";
  while (argc > 1 && std::strncmp(argv[1], "--", 2) == 0 &&
         std::strcmp(argv[1], "--photographs") != 0) {
    if (std::strncmp(argv[1], threadsFlag, std::strlen(threadsFlag)) == 0) {
      cv::setNumThreads(std::atoi(argv[1] + std::strlen(threadsFlag)));
    } else if (std::strcmp(argv[1], "--process_setup") == 0) {
      tl::prepareProcessForDetection();
    } else {
      std::printf("unknown option \"%s\"\n", argv[1]);
      return 2;
    }
    --argc;
    ++argv;
  }
  if (argc == 3 && std::strcmp(argv[1], "--photographs") == 0) {
    // The photographs alone, PNG-encoded under .jpg names, for whole runs of
    // tl-detect on the same inputs.
    const std::vector<cv::Mat> list = photographs();
    for (std::size_t p = 0; p < list.size(); ++p) {
      char name[32];
      std::snprintf(name, sizeof name, "/%02zu.jpg", p);
      std::vector<uchar> encoded;
      if (!cv::imencode(".png", list[p], encoded)) return 1;
      std::FILE* file = std::fopen((std::string(argv[2]) + name).c_str(), "wb");
      if (file == nullptr) return 1;
      const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
      if (std::fclose(file) != 0 || !written) return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fputs(
        "usage: output_digest [--opencv_threads=N] [--process_setup] FILE\n"
        "       output_digest --photographs FOLDER\n",
        stdout);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::printf("cannot write \"%s\"\n", argv[1]);
    return 1;
  }
  Digest digest(file);
  gradientPairs(digest);
  describePatches(digest);
  detectPhotographs(digest);
  detectFromFile(digest);
  digest.finish();
  const bool closed = std::fclose(file) == 0;
  return closed ? 0 : 1;
}
