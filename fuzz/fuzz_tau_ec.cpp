// Fuzz target for tau_EC: Kendall's tau of a rank vector by its pair count.
// Bytes: n (a size), a mode (0 a permutation, otherwise any integers), then the ranks.
// Every input also runs the core with scratch that cannot be had: the pair loop that stands
// in for the merge sort must give the same bits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cumulon.h"
#include "fuzz_support.h"
#include "rank_dependence.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t n = in.size(300);
  const std::uint8_t mode = in.byte();
  const std::vector<std::int32_t> values =
      mode == 0 ? in.permutation(n) : integers(in, lengthOf(n));
  if (reachWanted())
    reach("n=" + std::to_string(n) + (mode == 0 ? " permutation" : " any ranks") +
          " merge sort, pair loop on refused scratch");
  Guarded<std::int32_t> ranks(values, "ranks");
  Guarded<std::int32_t> length(std::vector<std::int32_t>{n}, "n");
  Guarded<double> tau(std::vector<double>{unwritten()}, "tau");
  ranks.freeze();
  length.freeze();

  tau_EC(nullptr, nullptr, ranks.data(), length.data(), tau.data());

  ranks.requireUnchanged();
  length.requireUnchanged();
  if (n >= 1) {
    // Every way of counting the pairs must give this very double: the score moves by exactly
    // one per pair, so it is an integer, and the two divisions follow. The 0 / 0 of n = 1 is
    // stored as the positive quiet NaN on every platform.
    double s = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) s += values[j] < values[i] ? 1.0 : -1.0;
    double expect = (s + s) / static_cast<double>(n - 1) / static_cast<double>(n);
    if (std::isnan(expect)) expect = std::numeric_limits<double>::quiet_NaN();
    require(std::memcmp(&expect, tau.data(), sizeof expect) == 0,
            "tau differs from the pair count");
    const common::Allocator refusing{refuseBlock, releaseNothing, nullptr};
    const double byPairs = cumulon_core::tauOfRanks({ranks.data(), ranks.size()}, refusing);
    require(std::memcmp(&expect, &byPairs, sizeof expect) == 0,
            "tau by the pair loop (no scratch) differs from the pair count");
  }
  return 0;
}
