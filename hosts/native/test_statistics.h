// From a pair's statistics (Kendall's S, the mid-rank sums, Pearson's r) and its tie counts
// to the whole result: the estimate, the choice of p-value, the statistic, the p-value, the
// interval and the flags, as cor.test() (and scipy, for its options) give them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "correlation_tests.h"
#include "wide_sum.h"

namespace cumulon_host {

// The tie counts of a pair (rank_layout.h's counts): exact pair counts, and the sums over
// the tie groups that the variance of S takes, each the double nearest its integer value.
struct RankTies {
  std::uint64_t tiedX = 0, tiedY = 0, tiedBoth = 0;
  std::uint64_t distinctX = 0, distinctY = 0;
  double t1x = 0, t1y = 0, t2x = 0, t2y = 0, t5x = 0, t5y = 0;
  static RankTies fromCounts(const std::uint64_t *counts);
  std::uint64_t tiedPairs() const { return tiedX + tiedY - tiedBoth; }
  bool any() const { return tiedX != 0 || tiedY != 0; }
};

// NaNs, zeros, no statistic, no flags.
void clearResult(cumulon_test_result &r);

// Kendall's test from S (the result's flags are kept: the caller may have set
// CUMULON_FLAG_LIBRARY).
void kendallResult(std::size_t n, std::int64_t s, const RankTies &ties,
                   const cumulon_test_options &o, cumulon_test_result &r);

// Spearman's test from the exact sums of the centred doubled mid-ranks: sxx = sum a^2,
// syy = sum b^2, sxy = sum a b.
void spearmanResult(std::size_t n, const WideSum &sxx, const WideSum &syy, const WideSum &sxy,
                    const RankTies &ties, const cumulon_test_options &o, cumulon_test_result &r);

// Pearson's test from r (NaN for an infinite value); constant: a column's values all equal.
void pearsonResult(std::size_t n, double rValue, bool constant, const cumulon_test_options &o,
                   cumulon_test_result &r);

}  // namespace cumulon_host
