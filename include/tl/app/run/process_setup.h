// Process-wide settings for running detections one photograph after another.
#pragma once

namespace tl {

// Call first thing in main: opens /dev/null on any of the standard
// descriptors 0, 1 and 2 that the program was started without, so that the
// first file the program opens cannot become its standard output or error
// and receive the console's texts.
void openClosedStandardDescriptors();

// Call once, before the first photograph, from the thread that detects.
// Runs the image library's internal loops on the calling thread, and keeps
// the memory of freed photograph-sized buffers in the process for the next
// photograph instead of returning it to the system. Neither changes any
// result; both save time per photograph.
void prepareProcessForDetection();

// Call once before `workers` threads start detecting: lets a few workers
// share each of the allocator's arenas, so that the process's peak memory
// stays close to what its photographs in flight need.
void shareAllocatorArenas(unsigned workers);

}  // namespace tl
