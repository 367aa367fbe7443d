// How many photographs a batch run works on at once.
#pragma once

#include <cstddef>
#include <string>

#include "tl/io/result.h"

namespace tl {

// The most workers a run takes, from --jobs or OMP_NUM_THREADS: as many as
// a process can be scheduled on (the size of an affinity mask). More would
// only add threads, stacks and waiting photographs.
constexpr unsigned kMaxJobs = 1024;

// `requested` when it is above 0. Otherwise the first value of
// OMP_NUM_THREADS when that is a positive whole number written in decimal
// without leading zeros, else the number of processors this process may run
// on (its affinity mask, so taskset and container limits count), and at
// least 1. The refusal ("SOURCE: REASON", one line) when `requested` or the
// variable's value is above kMaxJobs.
Result<unsigned> resolveJobCount(unsigned requested);

// The workers that have something to do: `jobs`, but no more than there are
// photographs, and at least 1.
unsigned workersFor(unsigned jobs, std::size_t photographs);

// The processors this process may run on, at least 1.
unsigned usableProcessorCount();

}  // namespace tl
