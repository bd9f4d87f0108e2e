// The exact null distributions of the rank statistics on untied samples of n pairs, as the
// exact p-values of cor.test() and scipy take them.
#pragma once

#include <cstdint>

namespace cumulon_host {

// Kendall: T, the number of concordant pairs (S = 2 T - n (n - 1) / 2) of a random
// permutation of n elements. P(T <= q) and P(T >= q), q an integer (q outside 0 ..
// n (n - 1) / 2 gives 0 or 1). n from 1 to kendallExactMaxN; NaN for any other n, and when
// the distribution's memory (n^2 / 2 doubles) cannot be had. Each call computes the
// distribution afresh: nothing is kept, any thread may call.
double kendallExactLower(std::int64_t q, std::int32_t n);
double kendallExactUpper(std::int64_t q, std::int32_t n);
// The largest n whose distribution is computed in well under a second.
std::int32_t kendallExactMaxN();

// Spearman: S = the sum of the squared rank differences of a random permutation of n
// elements (always even). P(S <= s) and P(S >= s): by enumeration for n < 10, by the AS 89
// Edgeworth series (Best and Roberts, 1975) for 10 <= n <= spearmanExactMaxN, the values
// cor.test(method = "spearman", exact = TRUE) gives. As there, s is first rounded to an integer
// (half to even) and the lower tail is taken as P(S < s + 2): an odd s counts as s + 1
// in both tails of the enumeration, and enters the series as it is. The series is clamped to
// [0, 1]. NaN for a NaN s or n outside 2 .. 1290.
double spearmanExactLower(double s, std::int32_t n);
double spearmanExactUpper(double s, std::int32_t n);
std::int32_t spearmanExactMaxN();  // 1290, as cor.test()

}  // namespace cumulon_host
