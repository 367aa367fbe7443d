// Reproducible random numbers: the engine's output is fixed by the C++
// standard, and so are these distributions (the standard library's own are
// not, so they would change the photographs from one library to another).
//
// Each draw is a statement of its own, into a named local, never one of
// several draws in the arguments of one call or constructor or the operands
// of one operator: C++ leaves their order of evaluation to the compiler, so
// another compiler would draw them in another order and make other
// photographs (and so another classifier file from the same seed). Where
// a height is drawn before its width or y before x, that is the order the
// shipped scenes were made in: keep it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace tl::synth {

class Random {
 public:
  explicit Random(std::seed_seq& seeds) : engine_(seeds) {}

  uint32_t next32() { return static_cast<uint32_t>(engine_()); }
  // An integer in [lo, hi], each value equally likely.
  int uniformInt(int lo, int hi);
  // A real in [lo, hi).
  double uniform(double lo, double hi);
  bool chance(double probability) { return uniform(0.0, 1.0) < probability; }
  // One index into `weights`, each as likely as its weight.
  int weighted(const std::vector<double>& weights);
  // A 64-bit seed for another generator.
  uint64_t seed64() { return (static_cast<uint64_t>(next32()) << 32) | next32(); }

 private:
  std::mt19937 engine_;
};

}  // namespace tl::synth
