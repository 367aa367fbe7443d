// The loops of the colour stage and of verification stand in OpenMP
// regions. Each region runs on this many threads, set by a clause so that
// no setting of the process changes: photographs run side by side in the
// app instead.
#pragma once

namespace tl {

constexpr int kRegionThreads = 1;

}  // namespace tl
