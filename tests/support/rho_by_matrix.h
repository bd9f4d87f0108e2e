// Spearman's rho through the empirical copula, evaluated exactly as the algorithm is written:
// the full n-by-n count matrix marked with the ranks, accumulated in place along row 0, down
// column 0, then over the interior, and summed i outer, j inner. This is the plain evaluation
// that rho_EC's one-row form and its vector row steps must reproduce to the bit; the tests,
// the fuzz targets and the benchmarks share it. O(n^2) memory: small n only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace testsupport {

// The running sum of the n^2 terms, before scaling. A rank outside 0 .. n-1 marks nothing.
inline double rhoSumByMatrix(std::span<const std::int32_t> ranks) {
  const std::size_t n = ranks.size();
  std::vector<std::int32_t> m(n * n, 0);
  const auto M = [&](std::size_t i, std::size_t j) -> std::int32_t & { return m[i * n + j]; };
  for (std::size_t i = 0; i < n; ++i)
    if (ranks[i] >= 0 && static_cast<std::size_t>(ranks[i]) < n)
      M(i, static_cast<std::size_t>(ranks[i])) = 1;
  for (std::size_t j = 1; j < n; ++j) M(0, j) = M(0, j - 1) + M(0, j);
  for (std::size_t i = 1; i < n; ++i) M(i, 0) = M(i - 1, 0) + M(i, 0);
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = 1; j < n; ++j)
      M(i, j) = M(i, j - 1) + M(i - 1, j) + M(i, j) - M(i - 1, j - 1);
  const auto N = static_cast<double>(static_cast<std::int64_t>(n) * static_cast<std::int64_t>(n));
  const auto dn = static_cast<double>(n);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      sum = (static_cast<double>(M(i, j)) / dn -
             static_cast<double>(i + 1) * static_cast<double>(j + 1) / N) +
            sum;
  return sum;
}

// rho = (sum * 12) / (N - 1), N = n * n; the NaN of 0 / 0 (n = 1) as the library stores it,
// the positive quiet NaN, whatever sign the processor gives the quotient.
inline double rhoByMatrix(std::span<const std::int32_t> ranks) {
  const auto n = static_cast<std::int64_t>(ranks.size());
  const auto N = static_cast<double>(n * n);
  const double rho = (rhoSumByMatrix(ranks) * 12.0) / (N - 1.0);
  return std::isnan(rho) ? std::numeric_limits<double>::quiet_NaN() : rho;
}

}  // namespace testsupport
