// The exact null distributions of the rank statistics on untied samples of n pairs, as the
// exact p-values of cor.test() and scipy take them.
#pragma once

#include <cstdint>

namespace cumulon_host {

// Kendall: T, the number of concordant pairs (S = 2 T - n (n - 1) / 2) of a random
// permutation of n elements. P(T <= q) and P(T >= q), q an integer (q outside 0 ..
// n (n - 1) / 2 gives 0 or 1). n from 1 to kendallExactMaxN.
double kendallExactLower(std::int64_t q, std::int32_t n);
double kendallExactUpper(std::int64_t q, std::int32_t n);
// The largest n whose distribution is computed in well under a second.
std::int32_t kendallExactMaxN();

// Spearman: S = the sum of the squared rank differences of a random permutation of n
// elements (always even). P(S <= s) and P(S >= s): by enumeration for n < 10, by the AS 89
// Edgeworth series (Best and Roberts, 1975) for 10 <= n <= spearmanExactMaxN, the values
// cor.test(method = "spearman", exact = TRUE) gives.
double spearmanExactLower(double s, std::int32_t n);
double spearmanExactUpper(double s, std::int32_t n);
std::int32_t spearmanExactMaxN();  // 1290, as cor.test()

}  // namespace cumulon_host
