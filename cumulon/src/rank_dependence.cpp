#include "rank_dependence.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "console.h"
#include "kendall_merge.h"
#include "rho_rows.h"

namespace cumulon_core {

namespace {

// The ranks are integers, so a NaN here is one the division made (0 / 0 at n = 1). Its sign
// is the processor's choice: x86 sets the sign bit of a NaN it makes, aarch64 does not, and
// glibc prints the one as "-nan" and the other as "nan". The library stores its own NaNs as
// the positive quiet NaN instead, so the value and the printed line are the same on every
// platform. Only the stored value changes: the evaluation before it is untouched.
double ownNaN(double value) {
  return std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value;
}

}  // namespace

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

  const RhoRowStep rowStep = common::chosenForm<rhoRowForms>().fn;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Row i of the cumulative count matrix from row i - 1: one more from column ranks[i] on.
    // The counts stay at most n, so they cannot overflow.
    // A rank below 0 starts at column 0, one above n - 1 reaches no column.
    const std::int32_t rank = ranks[i];
    const std::size_t first =
        rank < 0 ? 0 : (static_cast<std::size_t>(rank) < n ? static_cast<std::size_t>(rank) : n);
    // Each term exactly as written, added to the running sum one by one, i outer and j
    // inner: the order of these roundings is the result, so the sum must not be split or
    // regrouped, and neither division turned into a multiplication. The row step forms the
    // terms several at a time where the processor allows and adds them in that order.
    sum = rowStep(row.data(), n, first, static_cast<double>(i + 1), dn, N, sum);
  }
  return ownNaN((sum * 12.0) / (N - 1.0));
}

void rho_EC(std::span<const std::int32_t> ranks, double &rho, const Allocator &allocator) {
  rho = rhoOfRanks(ranks, allocator);
  printOut(" %f \n", rho);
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

double tauOfRanks(std::span<const std::int32_t> ranks, const Allocator &allocator) {
  if (ranks.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto dn = static_cast<double>(ranks.size());
  // The same S as tauPairLoop, counted in O(n log n) (see kendall_merge.h for why the two
  // agree to the bit); the pair loop runs only when the count's scratch cannot be had.
  const auto s = static_cast<double>(kendallScore(ranks, allocator));
  return ownNaN((s + s) / (dn - 1.0) / dn);
}

void tau_EC(std::span<const std::int32_t> ranks, double &tau, const Allocator &allocator) {
  tau = tauOfRanks(ranks, allocator);
  printOut(" %f  \n", tau);
}

}  // namespace cumulon_core
