// The host core's one random number generator: xoshiro256** (Blackman and Vigna), its state
// filled by splitmix64. Every host draws through it, so one seed gives one sample in R,
// Python and depreport alike. Work split over threads takes a stream per unit of work,
// keyed by (seed, index), never by thread, so that a result does not depend on how many
// threads ran.
#pragma once

#include <cstdint>

namespace cumulon_host {

// One step of splitmix64 on *state: advances it and returns the mixed word.
std::uint64_t splitmix64(std::uint64_t &state);

class Xoshiro256 {
 public:
  // The stream for (seed, index): distinct indices give unrelated streams.
  Xoshiro256(std::uint64_t seed, std::uint64_t index);

  std::uint64_t next();

  // A uniform double in the open interval (0, 1): (k + 1/2) 2^-53 for a 53-bit k, so that
  // neither end (where generators and their derivatives are infinite or zero) is drawn.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }

 private:
  std::uint64_t s_[4];
};

}  // namespace cumulon_host
