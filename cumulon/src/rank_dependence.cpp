#include "rank_dependence.h"

#include <cstddef>
#include <cstdio>
#include <limits>

namespace cumulon_core {

double rhoOfRanks(std::span<const std::int32_t> ranks, const Allocator &allocator) {
  const std::size_t n = ranks.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  Scratch<std::int32_t> scratch(allocator, n);
  if (!scratch) return std::numeric_limits<double>::quiet_NaN();
  const std::span<std::int32_t> row = scratch.elements();
  for (std::int32_t &count : row) count = 0;

  // n * n is formed exactly in 64 bits (n < 2^31) and only then converted, so no n can
  // overflow it; for every n whose square fits 32 bits this is the same double.
  const auto n64 = static_cast<std::int64_t>(n);
  const auto N = static_cast<double>(n64 * n64);
  const auto dn = static_cast<double>(n64);

  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Row i of the cumulative count matrix from row i - 1: one more from column ranks[i] on.
    // The counts stay at most n, so they cannot overflow.
    // A rank below 0 starts at column 0, one above n - 1 reaches no column.
    const std::int32_t rank = ranks[i];
    const std::size_t first =
        rank < 0 ? 0 : (static_cast<std::size_t>(rank) < n ? static_cast<std::size_t>(rank) : n);
    for (std::size_t j = first; j < n; ++j) ++row[j];
    const auto di = static_cast<double>(i + 1);
    for (std::size_t j = 0; j < n; ++j) {
      // Each term exactly as written, added to the running sum one by one, i outer and j
      // inner: the order of these roundings is the result, so the sum must not be split,
      // regrouped or vectorised, and neither division turned into a multiplication.
      const auto dj = static_cast<double>(j + 1);
      sum = (static_cast<double>(row[j]) / dn - di * dj / N) + sum;
    }
  }
  return (sum * 12.0) / (N - 1.0);
}

void rho_EC(std::span<const std::int32_t> ranks, double &rho, const Allocator &allocator) {
  rho = rhoOfRanks(ranks, allocator);
  std::printf(" %f \n", rho);
}

double tauPairLoop(std::span<const std::int32_t> ranks) {
  double s = 0.0;
  for (std::size_t i = 1; i < ranks.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      if (ranks[j] < ranks[i])
        s += 1.0;
      else
        s -= 1.0;
    }
  return s;
}

double tauOfRanks(std::span<const std::int32_t> ranks) {
  if (ranks.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto dn = static_cast<double>(ranks.size());
  const double s = tauPairLoop(ranks);
  return (s + s) / (dn - 1.0) / dn;
}

void tau_EC(std::span<const std::int32_t> ranks, double &tau) {
  tau = tauOfRanks(ranks);
  std::printf(" %f  \n", tau);
}

}  // namespace cumulon_core
