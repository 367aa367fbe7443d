// The one place that chooses between the detector's two ways of computing
// the same bits: the portable code, and the vector code (SSE2, and AVX2 on a
// processor that has it). Every kernel with a vector path asks here; none
// checks the processor itself.
//
// The portable path is forced for the whole detector by the environment
// variable TL_PORTABLE_PATH (any value but empty or "0", read once, at the
// first question) or by forcePortablePath, the hook of the tests. Both paths
// give the same bits, so the switch only helps to check that, or to find
// out whether a fault lies in a vector path.
#pragma once

namespace tl::cpu {

enum class InstructionSet { Portable, Sse2, Avx2 };

inline constexpr const char* kPortablePathVariable = "TL_PORTABLE_PATH";

// The widest set this build and this processor can run.
InstructionSet supportedInstructionSet();

// The set the detector's kernels use now: the supported one, or Portable
// when the portable path is forced.
InstructionSet activeInstructionSet();

// Forces the portable path (true) or gives the choice back to the
// environment variable and the processor (false), for every thread.
void forcePortablePath(bool portable);

inline bool useSse2() { return activeInstructionSet() != InstructionSet::Portable; }
inline bool useAvx2() { return activeInstructionSet() == InstructionSet::Avx2; }

}  // namespace tl::cpu
