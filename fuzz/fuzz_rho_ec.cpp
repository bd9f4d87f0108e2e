// Fuzz target for rho_EC: Spearman's rho of a rank vector through the empirical copula.
// Bytes: n (a size), a mode (0 a permutation, 1 ranks in 0..n-1 with repeats, otherwise any
// integers, out-of-range ranks included), then the ranks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cumulon.h"
#include "fuzz_support.h"

namespace {

// rho as the plain evaluation defines it: the full n-by-n count matrix, then the sum over it
// in row order. Only for ranks in 0..n-1 and n*n within 32 bits.
double referenceRho(const std::vector<std::int32_t> &ranks) {
  const std::size_t n = ranks.size();
  std::vector<std::int32_t> m(n * n, 0);
  for (std::size_t i = 0; i < n; ++i) m[i * n + static_cast<std::size_t>(ranks[i])] = 1;
  for (std::size_t j = 1; j < n; ++j) m[j] = m[j - 1] + m[j];
  for (std::size_t i = 1; i < n; ++i) m[i * n] = m[(i - 1) * n] + m[i * n];
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = 1; j < n; ++j)
      m[i * n + j] = m[i * n + j - 1] + m[(i - 1) * n + j] + m[i * n + j] - m[(i - 1) * n + j - 1];
  const double dn = static_cast<double>(n);
  const double nn = static_cast<double>(static_cast<std::int32_t>(n * n));
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      sum = (static_cast<double>(m[i * n + j]) / dn -
             static_cast<double>(i + 1) * static_cast<double>(j + 1) / nn) +
            sum;
  return (sum * 12.0) / (nn - 1.0);
}

}  // namespace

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
    const double expect = referenceRho(values);
    require(std::memcmp(&expect, rho.data(), sizeof expect) == 0,
            "rho differs from the plain evaluation");
  }
  return 0;
}
