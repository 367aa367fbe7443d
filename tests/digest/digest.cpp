/*
 * Feeds intermediate and final results of the detector, on generated and loaded images, into a
 * running 64-bit hash that is cut into named sections. The typed writers all end in bytes(), which
 * updates the hash and can copy the same bytes to a file. section() closes the previous section
 * and restarts the hash; finish() stores the one still open. The images come from fixed seeds and
 * a sorted folder, so the order of calls is part of the result: adding, dropping or moving one
 * value changes the checksum of its section.
 */
#include "digest.h"

#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "classifier_sets.h"
#include "street_scene.h"
#include "temp_dir.h"
#include "tl/core/cascade.h"
#include "tl/core/colour_histogram.h"
#include "tl/core/colour_segmentation.h"
#include "tl/core/detection.h"
#include "tl/core/orientation_histogram.h"
#include "tl/core/verification.h"
#include "tl/io/classifier_file.h"

namespace tl::digest {

// The buffer holds 16 digits and the terminating zero. Leading zeros are kept, so checksum 255
// prints as 00000000000000ff and the names stay aligned.
std::string checksumLine(const SectionChecksum& section) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(section.checksum));
  return std::string(hex) + "  " + section.name;
}

// The hash takes each byte by exclusive or, then multiplies, wrapping modulo 2^64. It depends on
// the sequence of bytes alone, not on how calls divide it. Numbers enter as they lie in memory, so
// the byte order of the machine counts.
void Digest::bytes(const void* data, std::size_t size) {
  if (file_ != nullptr) std::fwrite(data, 1, size, file_);
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
}

// The length goes first so that {1}, {2, 3} and {1, 2}, {3} hash differently. Floats are compared
// by their bits: 0.0 and -0.0 give different checksums.
void Digest::values(const std::vector<float>& v) {
  integer(static_cast<int64_t>(v.size()));
  if (!v.empty()) bytes(v.data(), v.size() * sizeof(float));
}

void Digest::rect(const cv::Rect& r) {
  integer(r.x);
  integer(r.y);
  integer(r.width);
  integer(r.height);
}

// Rows are written one at a time because a view into a larger image has foreign pixels between its
// rows. Size and type go first, so a 2 x 8 and a 4 x 4 image with equal bytes still differ.
void Digest::image(const cv::Mat& m) {
  integer(m.rows);
  integer(m.cols);
  integer(m.type());
  for (int r = 0; r < m.rows; ++r) bytes(m.ptr(r), m.cols * m.elemSize());
}

// The raw memory of each struct is hashed, so its field order and sizes are part of the checksum.
// Candidate has to stay free of padding, whose bytes have no fixed value.
void Digest::candidates(const std::vector<Candidate>& list) {
  integer(static_cast<int64_t>(list.size()));
  for (const Candidate& c : list) bytes(&c, sizeof c);
}

// As for candidates, Detection must have no padding, and the order of the list counts.
void Digest::detections(const std::vector<Detection>& list) {
  integer(static_cast<int64_t>(list.size()));
  for (const Detection& d : list) bytes(&d, sizeof d);
}

// Notes go to the console only and never enter the hash. They appear above the checksum line of
// their section, which is printed when the section ends.
void Digest::note(const std::string& text) {
  if (console_ != nullptr) std::fprintf(console_, "                  %s\n", text.c_str());
}

// finish() has to come first: it stores the old name and hash, which the next two lines overwrite.
void Digest::section(const std::string& name) {
  finish();
  name_ = name;
  hash_ = 0xcbf29ce484222325ull;
}

// An empty name means that no section is open, so a repeated call adds nothing.
void Digest::finish() {
  if (name_.empty()) return;
  sections_.push_back({name_, hash_});
  if (console_ != nullptr) std::fprintf(console_, "%s\n", checksumLine(sections_.back()).c_str());
  name_.clear();
}

namespace {

// The generator is local, so an image depends on its arguments alone and not on what was drawn
// before. The upper bound is exclusive: values run from 0 to 255.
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
  // Integer division sets the radius: 10 for a 60 x 30 patch, 0 for a 2 x 2 one.
  cv::circle(shapes, {cols / 2, rows / 2}, std::min(rows, cols) / 3, cv::Scalar(220), cv::FILLED);
  cv::line(shapes, {0, 0}, {cols - 1, rows - 1}, cv::Scalar(128), 2);
  patches.push_back(shapes);
  return patches;
}

// One seed counter runs through both descriptors. Seven sizes take it from 1 to 71, so the first
// colour patch uses 74; adding a size to the first list changes the noise of the second section
// too.
void describePatches(Digest& digest) {
  digest.section("orientation descriptor");
  struct Size {
    int rows, cols;
  };
  const Size sizes[] = {{60, 30}, {40, 40}, {10, 10}, {17, 23}, {64, 48}, {2, 2}, {5, 40}};
  uint64_t seed = 1;
  for (const Size& size : sizes) {
    // The range is evaluated once per size, so the seed advances by 10 per size, clear of the
    // three consecutive seeds that greyPatches() uses.
    for (const cv::Mat& patch : greyPatches(size.rows, size.cols, seed += 10)) {
      struct Parameters {
        int cell, block, stride;
      };
      const Parameters parameters[] = {{5, 10, 5}, {5, 10, 3}, {2, 4, 2}, {1, 1, 1}, {4, 10, 5}};
      for (const Parameters& p : parameters) {
        // The vector starts with one value, so the checksum also covers what the function does
        // with existing contents.
        FeatureVector out = {0.25f};
        computeOrientationHistogram(patch, p.cell, p.block, p.stride, out);
        digest.values(out);
      }
    }
  }
  // Views into a larger image, with a row stride wider than the patch.
  const cv::Mat large = randomImage(200, 200, CV_8UC1, 99);
  for (int offset = 0; offset < 40; offset += 7) {
    FeatureVector out;
    // Both calls share one vector, so the effect of the second on the first one's values is
    // digested. The largest offset is 35, which keeps the views within 145 of the 200 pixels.
    computeOrientationHistogram(large(cv::Rect(offset, 2 * offset, 30, 60)), 5, 10, 5, out);
    computeOrientationHistogram(large(cv::Rect(3 * offset, offset, 40, 40)), 5, 10, 5, out);
    digest.values(out);
  }

  digest.section("colour descriptor");
  const Size colourSizes[] = {{60, 30}, {40, 40}, {5, 5}, {23, 17}, {0, 0}};
  for (const Size& size : colourSizes) {
    for (int variant = 0; variant < 4; ++variant) {
      cv::Mat patch = randomImage(size.rows, size.cols, CV_8UC3, seed += 3);
      // GaussianBlur rejects an empty image, and the 0 x 0 size gives one. Variants 0 and 3 stay
      // plain noise, with different seeds.
      if (variant == 1 && !patch.empty()) cv::GaussianBlur(patch, patch, cv::Size(7, 7), 3.0);
      if (variant == 2) patch.setTo(cv::Scalar(0, 128, 255));
      for (int blockSize : {5, 3, 1}) {
        for (int bins : {10, 7, 256}) {
          FeatureVector values;
          computeColourHistogram(patch, blockSize, bins, values);
          digest.values(values);
        }
      }
    }
  }
  const cv::Mat largeColour = randomImage(150, 150, CV_8UC3, 98);
  for (int offset = 0; offset < 40; offset += 9) {
    FeatureVector values;
    computeColourHistogram(largeColour(cv::Rect(offset, offset, 30, 60)), 5, 10, values);
    digest.values(values);
  }
}

// Differences of two 8-bit values lie in -255 to 255, so these 511 x 511 pairs cover every
// possible input.
void gradientPairs(Digest& digest) {
  digest.section("gradient magnitude and bin of every pair");
  for (int dx = -255; dx <= 255; ++dx) {
    for (int dy = -255; dy <= 255; ++dy) {
      digest.real(gradientMagnitude(dx, dy));
      digest.integer(orientationBin(dx, dy));
    }
  }
}

// Photographs with blobs of the lamp colours, on noise and on drawn scenes.
}  // namespace

// The position in this list becomes the photograph's number in the section names, so an insertion
// renames all later sections.
std::vector<cv::Mat> digestPhotographs() {
  std::vector<cv::Mat> list;
  list.push_back(testing::crowdedStreet(1280, 720));
  list.push_back(testing::crowdedStreet(1920, 1080));
  list.push_back(testing::crowdedStreet(333, 251));

  for (const cv::Mat& scene : testing::blobScenes()) list.push_back(scene);
  // Plain noise: many small blobs of every shape.
  list.push_back(randomImage(480, 640, CV_8UC3, 77));

  const std::filesystem::path demo = TL_DIGEST_PHOTOGRAPHS;
  std::vector<std::filesystem::path> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened yields no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(demo, error)) {
    names.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the numbering repeatable.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const cv::Mat photograph = cv::imread(name.string(), cv::IMREAD_COLOR);
    if (!photograph.empty()) list.push_back(photograph);
  }
  return list;
}

namespace {

// Each photograph gives one section for masks and candidates and one for each of the five
// classifier sets, which all start from the same candidates.
void detectPhotographs(Digest& digest) {
  const std::vector<cv::Mat> list = digestPhotographs();
  std::vector<ClassifierSet> sets = {testing::constantClassifierSet(-1.0f, -1.0f),
                                     testing::constantClassifierSet(1.0f, -1.0f)};
  for (uint64_t seed = 1; seed <= 3; ++seed) sets.push_back(testing::randomClassifierSet(seed));

  for (std::size_t p = 0; p < list.size(); ++p) {
    const cv::Mat& photograph = list[p];
    const std::string prefix = "photograph " + std::to_string(p) + " (" +
                               std::to_string(photograph.cols) + " x " +
                               std::to_string(photograph.rows) + "): ";

    digest.section(prefix + "masks and candidates");
    const LampMasks masks = markLampPixels(photograph);
    for (const cv::Mat& mask : masks) digest.image(mask);
    for (const cv::Mat& mask : masks) digest.image(closeLampMask(mask));
    std::vector<Candidate> candidates;
    segmentLampColours(photograph, candidates);
    digest.candidates(candidates);
    digest.note(std::to_string(candidates.size()) + " candidates");

    for (std::size_t s = 0; s < sets.size(); ++s) {
      digest.section(prefix + "scale steps, classifier set " + std::to_string(s));
      const ClassifierSet& set = sets[s];
      Verification found;
      // The callback writes each trial as it arrives, so the order of the trials is part of the
      // checksum.
      verifyCandidates(photograph, candidates, set, found, [&](const ScaleTrial& trial) {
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
        // Every role is scored here, whatever trial.confirmed says, so a score that shifts without
        // changing a decision still shows.
        for (int k = 0; k < kClassifierRoles; ++k) {
          const FeatureVector& features =
              isHousingRole(k) ? trial.step.housingFeatures : trial.step.lampFeatures;
          digest.real(linearScore(k, features, set));
        }
      });
      digest.detections(found.detections);
      digest.note(std::to_string(found.detections.size()) + " detections");
    }
  }
}

// The pipeline from a classifier file on disk, as the batch run calls it.
void detectFromFile(Digest& digest) {
  digest.section("pipeline with a classifier file");
  const testing::TempDir folder;
  const std::string path = folder / "classifiers.bin";
  // If the file cannot be written, the section stays empty and its checksum is the bare starting
  // value.
  if (writeClassifierSet(testing::randomClassifierSet(7), path)) {
    for (const cv::Mat& photograph : digestPhotographs()) {
      // Read anew for every photograph, as tl-detect does.
      const ClassifierFileRead read = readClassifierFile(path);
      // The flag separates a failed read from a photograph without detections, since both write an
      // empty list.
      digest.integer(static_cast<bool>(read));
      digest.detections(read ? detectTrafficLights(photograph, *read).detections
                             : std::vector<Detection>{});
    }
  }
}

}  // namespace

// The order of these calls is the order of the sections. The last one has no successor to close
// it, hence finish().
void digestEverything(Digest& digest) {
  gradientPairs(digest);
  describePatches(digest);
  detectPhotographs(digest);
  detectFromFile(digest);
  digest.finish();
}

}  // namespace tl::digest
