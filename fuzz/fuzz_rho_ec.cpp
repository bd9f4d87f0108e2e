// Fuzz target for rho_EC: Spearman's rho of a rank vector through the empirical copula.
// Bytes: n (a size), a mode (0 a permutation, 1 ranks in 0..n-1 with repeats, otherwise any
// integers, out-of-range ranks included), then the ranks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cumulon.h"
#include "fuzz_support.h"
#include "rho_by_matrix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t n = in.size(300);
  const std::uint8_t mode = in.byte();
  std::vector<std::int32_t> values;
  if (mode == 0) {
    values = in.permutation(n);
  } else {
    values = integers(in, lengthOf(n));
    if (mode == 1)
      for (std::int32_t &r : values) r = static_cast<std::int32_t>(static_cast<std::uint32_t>(r) %
                                                                   static_cast<std::uint32_t>(n));
  }
  Guarded<std::int32_t> ranks(values, "ranks");
  Guarded<std::int32_t> length(std::vector<std::int32_t>{n}, "n");
  Guarded<double> rho(std::vector<double>{unwritten()}, "rho");
  ranks.freeze();
  length.freeze();

  rho_EC(nullptr, nullptr, ranks.data(), length.data(), rho.data());

  ranks.requireUnchanged();
  length.requireUnchanged();
  if (n >= 1) require(!isUnwritten(rho[0]), "rho not written");
  if (n >= 2 && mode <= 1) {
    const double expect = testsupport::rhoByMatrix(values);
    require(std::memcmp(&expect, rho.data(), sizeof expect) == 0,
            "rho differs from the plain evaluation");
  }
  return 0;
}
