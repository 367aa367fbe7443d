/*
 * Combines a processor check and an environment request, both settled once and kept, with an
 * atomic override that can change at any time.
 */
#include "cpu_dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tl::cpu {
namespace {

InstructionSet detectedInstructionSet() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return InstructionSet::Avx2;
  return InstructionSet::Sse2;  // every x86-64 processor has it
#else
  return InstructionSet::Portable;
#endif
}

bool portablePathRequested() {
  const char* value = std::getenv(kPortablePathVariable);
  // Only the exact text "0" counts as off, so "00" or "false" still requests the portable path.
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

std::atomic<bool> portableForced{false};

}  // namespace

InstructionSet supportedInstructionSet() {
  static const InstructionSet supported = detectedInstructionSet();
  return supported;
}

InstructionSet activeInstructionSet() {
  static const InstructionSet chosen =
      portablePathRequested() ? InstructionSet::Portable : supportedInstructionSet();
  // Read on each call, outside the cached choice, so forcing can be undone; relaxed order suffices
  // as the flag guards no other data.
  return portableForced.load(std::memory_order_relaxed) ? InstructionSet::Portable : chosen;
}

void forcePortablePath(bool portable) { portableForced.store(portable, std::memory_order_relaxed); }

}  // namespace tl::cpu
