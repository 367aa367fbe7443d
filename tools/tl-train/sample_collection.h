// Samples of every photograph of a labelled folder, cut in parallel.
#pragma once

#include <string>
#include <vector>

#include "evaluation.h"
#include "train_samples.h"

namespace tl {

struct CollectedSamples {
  std::vector<PhotographSamples> photographs;  // one per listed photograph, in list order
  std::vector<std::string> unreadable;         // files that could not be loaded, in list order
};

// Loads each photograph of `folder` and collects its samples, on all
// OpenMP threads. Photograph i draws its negatives from a generator seeded
// with (seed, i), so the result does not depend on the thread count.
// Prints progress to stdout.
CollectedSamples collectSamples(const std::string& folder,
                                const std::vector<PhotographLabels>& photographs,
                                const SamplingRules& rules, unsigned seed);

// Loads the photographs again and adds to `collected` the hard negatives
// that `search` finds in each (see mineHardNegatives), on all OpenMP
// threads. Returns how many were added. Prints progress to stdout.
std::size_t collectHardNegatives(const std::string& folder,
                                 const std::vector<PhotographLabels>& photographs,
                                 const SamplingRules& rules, const HardNegativeSearch& search,
                                 CollectedSamples& collected);

// The tally of tallyHousingChoices over every photograph of `folder`, on
// all OpenMP threads.
HousingChoiceTally tallyHousingChoicesInFolder(const std::string& folder,
                                               const std::vector<PhotographLabels>& photographs,
                                               LampColour lampColour,
                                               const ClassifierSet& choices,
                                               double neitherAbove = 1.0);

}  // namespace tl
