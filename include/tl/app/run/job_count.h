// How many photographs a batch run works on at once.
#pragma once

namespace tl {

// `requested` when it is above 0. Otherwise the first value of
// OMP_NUM_THREADS when that is a positive whole number, else the number of
// processors this process may run on (its affinity mask, so taskset and
// container limits count), and at least 1.
unsigned resolveJobCount(unsigned requested);

// The processors this process may run on, at least 1.
unsigned usableProcessorCount();

}  // namespace tl
