// Temporary stand-ins for null_distributions.cpp, written on another branch:
// removed when that branch is merged. Plain, slow and only roughly accurate in far tails.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "null_distributions.h"

namespace cumulon_host {

// Gives tail probabilities of two rank statistics when all orderings of n untied items are equally
// likely. The Kendall tails sum a mass table built by repeated convolution, while the Spearman
// tails count permutations one by one. Nothing is cached, so each call repeats its work.
static std::vector<double> kendallMass(std::int32_t n) {
  std::vector<double> p{1.0};
  for (std::int32_t k = 2; k <= n; k++) {
    // Step k adds 0 to k - 1 with equal chance, so n = 3 ends at 1/6, 2/6, 2/6, 1/6.
    std::vector<double> q(p.size() + k - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); i++)
      for (std::int32_t j = 0; j < k; j++) q[i + j] += p[i] / k;
    p.swap(q);
  }
  return p;
}
double kendallExactLower(std::int64_t q, std::int32_t n) {
  const auto p = kendallMass(n);
  double s = 0;
  for (std::int64_t i = 0; i <= q && i < static_cast<std::int64_t>(p.size()); i++) s += p[i];
  return q < 0 ? 0 : s;
}
double kendallExactUpper(std::int64_t q, std::int32_t n) {
  const auto p = kendallMass(n);
  double s = 0;
  // Includes q itself, as the lower tail does, so the two overlap there.
  for (std::int64_t i = static_cast<std::int64_t>(p.size()) - 1; i >= q && i >= 0; i--) s += p[i];
  return s;
}
std::int32_t kendallExactMaxN() {
  return 200;
}

static double spearmanEnumerate(double s, std::int32_t n, bool upper) {
  if (n >= 10) return NAN;
  std::vector<int> perm(n);
  // next_permutation reaches all n! orders only from an ascending start.
  for (int i = 0; i < n; i++) perm[i] = i;
  double count = 0, total = 0;
  do {
    double d2 = 0;
    for (int i = 0; i < n; i++) d2 += (perm[i] - i) * (perm[i] - i);
    total += 1;
    // For n = 3 the sums are 0, 2, 2, 6, 6, 8, so the upper tail at 6 is 3/6.
    if (upper ? d2 >= s : d2 <= s) count += 1;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return count / total;
}
double spearmanExactLower(double s, std::int32_t n) {
  return spearmanEnumerate(s, n, false);
}
double spearmanExactUpper(double s, std::int32_t n) {
  return spearmanEnumerate(s, n, true);
}
std::int32_t spearmanExactMaxN() {
  return 1290;
}

}  // namespace cumulon_host
