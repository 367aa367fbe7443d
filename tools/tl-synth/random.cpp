/*
 * Turns the engine's 32-bit words into ranged integers, reals and weighted picks with plain
 * arithmetic.
 */
#include "random.h"

namespace tl::synth {

int Random::uniformInt(int lo, int hi) {
  // An empty or single-value range returns lo without using up a random number.
  if (hi <= lo) return lo;
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  // Reject the top end of the engine's range so every value is equally likely.
  const uint64_t span = uint64_t{1} << 32;
  // For a range of 10, 2^32 % 10 is 6, so the limit is 4294967290 and the six values from there up
  // are redrawn.
  const uint64_t limit = span - span % range;
  uint64_t value = next32();
  while (value >= limit) value = next32();
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(value % range));
}

double Random::uniform(double lo, double hi) {
  const double unit = static_cast<double>(next32()) / 4294967296.0;
  return lo + (hi - lo) * unit;
}

int Random::weighted(const std::vector<double>& weights) {
  double total = 0.0;
  for (double w : weights) total += w;
  double pick = uniform(0.0, total);
  for (size_t i = 0; i < weights.size(); ++i) {
    if (pick < weights[i]) return static_cast<int>(i);
    pick -= weights[i];
  }
  // Reached when rounding in the subtractions leaves pick just past the last weight.
  return static_cast<int>(weights.size()) - 1;
}

}  // namespace tl::synth
