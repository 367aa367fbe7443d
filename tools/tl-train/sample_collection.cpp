#include "sample_collection.h"

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>

namespace tl {

CollectedSamples collectSamples(const std::string& folder,
                                const std::vector<PhotographLabels>& photographs,
                                const SamplingRules& rules, unsigned seed) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t total = photographs.size();
  CollectedSamples collected;
  collected.photographs.resize(total);
  std::vector<char> unreadable(total, 0);
  std::size_t done = 0;
  std::size_t sampleCount = 0;
  const std::size_t reportEvery = total < 20 ? 1 : total / 20;

  // Each photograph's samples land in its own slot. OpenCV's own workers
  // would only compete with the photograph threads.
  const int openCvThreads = cv::getNumThreads();
  cv::setNumThreads(1);
  const long count = static_cast<long>(total);
#pragma omp parallel for schedule(dynamic, 1) num_threads(omp_get_max_threads())
  for (long i = 0; i < count; ++i) {
    const cv::Mat image = cv::imread(folder + "/" + photographs[i].file, cv::IMREAD_COLOR);
    PhotographSamples& samples = collected.photographs[i];
    if (image.empty()) {
      unreadable[i] = 1;
    } else {
      std::seed_seq seeds{seed, static_cast<unsigned>(i)};
      std::mt19937 random(seeds);
      samples = collectPhotographSamples(image, photographs[i].rows, rules, random);
    }
#pragma omp critical(trainProgress)
    {
      ++done;
      sampleCount += samples.housings.size() + samples.lamps.size();
      if (unreadable[i]) {
        std::printf("tl-train: cannot read photograph %s\n", photographs[i].file.c_str());
      }
      if (done % reportEvery == 0 || done == total) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("read %zu of %zu photographs, %zu samples (%.1f s)\n", done, total,
                    sampleCount, elapsed.count());
      }
      std::fflush(stdout);
    }
  }
  cv::setNumThreads(openCvThreads);

  for (std::size_t i = 0; i < total; ++i) {
    if (unreadable[i]) collected.unreadable.push_back(photographs[i].file);
  }
  return collected;
}

}  // namespace tl
