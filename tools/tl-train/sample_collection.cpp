/*
 * Runs three kinds of pass over a list of labelled photographs, with OpenMP threads taking one
 * photograph at a time. The first pass gives each photograph its own slot of samples, the second
 * adds hard negatives to those same slots, and the third only sums counts of housing choices. Work
 * on a photograph happens outside any lock; progress, messages and totals are updated inside named
 * critical sections. Results do not depend on which thread took which photograph, because slots
 * follow list order and sums of counts ignore order.
 */
#include "sample_collection.h"

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <random>

#include "opencv_single_threaded.h"
#include "training_photograph.h"

namespace tl {
namespace {

// Counts finished photographs and prints every twentieth of the total.
class Progress {
 public:
  // Below 20 photographs the division would give 0, and the remainder taken with it later would be
  // undefined, so each one is reported. With 45 the step is 2: lines appear at 2, 4 and so on up
  // to 44, then at 45.
  Progress(const char* verb, std::size_t total)
      : verb_(verb),
        total_(total),
        every_(total < 20 ? 1 : total / 20),
        start_(std::chrono::steady_clock::now()) {}

  // Called by one thread at a time.
  void photographDone(std::size_t samplesAdded) {
    ++done_;
    samples_ += samplesAdded;
    // The second test guarantees a closing line when the total is not a multiple of the step.
    if (done_ % every_ == 0 || done_ == total_) {
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
      std::fprintf(stderr, "%s %zu of %zu photographs, %zu samples (%.1f s)\n", verb_, done_,
                   total_, samples_, elapsed.count());
    }
  }

 private:
  // Only the pointer is kept, so the text must outlive this object; the callers pass string
  // literals.
  const char* verb_;
  std::size_t total_;
  std::size_t every_;
  std::chrono::steady_clock::time_point start_;
  std::size_t done_ = 0;
  std::size_t samples_ = 0;
};

}  // namespace

CollectedSamples collectSamples(const std::string& folder,
                                const std::vector<PhotographLabels>& photographs,
                                const SamplingRules& rules, unsigned seed) {
  const std::size_t total = photographs.size();
  CollectedSamples collected;
  // Sized before the loop so that threads write to existing elements and the vector never
  // reallocates under them.
  collected.photographs.resize(total);
  // One char per photograph rather than vector<bool>, whose packed bits share memory and could not
  // be written by several threads at once.
  std::vector<char> unreadable(total, 0);
  Progress progress("read", total);

  // Each photograph's samples land in its own slot.
  const OpenCvSingleThreaded openCvSingleThreaded;
  // Photographs are handed out singly because their reading and sampling times differ; fixed
  // shares could leave threads idle.
  const long count = static_cast<long>(total);
#pragma omp parallel for schedule(dynamic, 1) num_threads(omp_get_max_threads())
  for (long i = 0; i < count; ++i) {
    // Joined as paths, so that a label file naming photographs by their
    // absolute paths (as DriveU's do) finds them too.
    const std::string path = (std::filesystem::path(folder) / photographs[i].file).string();
    std::string problem;
    const cv::Mat image = readTrainingPhotograph(path, problem);
    PhotographSamples& samples = collected.photographs[i];
    if (image.empty()) {
      unreadable[i] = 1;
    } else {
      // Each photograph gets a generator seeded from the run's seed and its index, so its samples
      // stay the same whatever the thread count or schedule.
      std::seed_seq seeds{seed, static_cast<unsigned>(i)};
      std::mt19937 random(seeds);
      samples = collectPhotographSamples(image, photographs[i].rows, rules, random);
    }
#pragma omp critical(trainProgress)
    {
      // Reported inside the critical section so that messages do not mix with progress lines. The
      // photograph's slot stays empty and it still counts as done.
      if (unreadable[i]) {
        std::fprintf(stderr, "tl-train: cannot read photograph %s: %s\n",
                     photographs[i].file.c_str(), problem.c_str());
      }
      progress.photographDone(samples.housings.size() + samples.lamps.size());
    }
  }

  // Gathered after the loop to list the names in photograph order rather than in the order threads
  // finished.
  for (std::size_t i = 0; i < total; ++i) {
    if (unreadable[i]) collected.unreadable.push_back(photographs[i].file);
  }
  return collected;
}

// Expects the same photograph list that filled the collected samples: the index alone pairs a
// photograph with its slot, so a reordered or longer list would mix samples or run past the end.
// Returns how many samples were added over all photographs.
std::size_t collectHardNegatives(const std::string& folder,
                                 const std::vector<PhotographLabels>& photographs,
                                 const SamplingRules& rules, const HardNegativeSearch& search,
                                 CollectedSamples& collected) {
  const std::size_t total = photographs.size();
  Progress progress("searched", total);
  std::size_t added = 0;
  const OpenCvSingleThreaded openCvSingleThreaded;
  const long count = static_cast<long>(total);
#pragma omp parallel for schedule(dynamic, 1) num_threads(omp_get_max_threads())
  for (long i = 0; i < count; ++i) {
    // Joined as paths, so that a label file naming photographs by their
    // absolute paths (as DriveU's do) finds them too.
    const std::string path = (std::filesystem::path(folder) / photographs[i].file).string();
    std::string problem;
    const cv::Mat image = readTrainingPhotograph(path, problem);
    std::size_t photographAdded = 0;
    // An unreadable photograph adds nothing and is passed over without a message, yet still
    // advances the progress count.
    if (!image.empty()) {
      photographAdded =
          mineHardNegatives(image, photographs[i].rows, rules, search, collected.photographs[i]);
    }
#pragma omp critical(trainProgress)
    {
      added += photographAdded;
      progress.photographDone(photographAdded);
    }
  }
  return added;
}

HousingChoiceTally tallyHousingChoicesInFolder(const std::string& folder,
                                               const std::vector<PhotographLabels>& photographs,
                                               LampColour lampColour,
                                               const ClassifierSet& choices,
                                               double neitherAbove) {
  // Holds one entry per candidate classifier; each local tally must be built with the same size to
  // be added to it.
  HousingChoiceTally total(choices.weights.size());
  const OpenCvSingleThreaded openCvSingleThreaded;
  const long count = static_cast<long>(photographs.size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(omp_get_max_threads())
  for (long i = 0; i < count; ++i) {
    std::string problem;
    const cv::Mat image = readTrainingPhotograph(folder + "/" + photographs[i].file, problem);
    // Counting into a local tally keeps the lock down to one short addition per photograph. An
    // unreadable photograph contributes its untouched tally.
    HousingChoiceTally tally(choices.weights.size());
    if (!image.empty()) {
      tallyHousingChoices(image, photographs[i].rows, lampColour, choices, tally, neitherAbove);
    }
    // Sums of counts: the same whatever the order of the photographs.
#pragma omp critical(choiceTally)
    total.add(tally);
  }
  return total;
}

}  // namespace tl
