// The plain reference of a weighted least-squares fit, for the tests of the local linear fits:
// the augmented normal equations [X'WX | X'Wy] (row-major, p rows of p + 1 entries) solved by
// Gaussian elimination in long double, without pivoting; the first coefficient (the fit's
// value at the point the offsets are taken from) is returned.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace testsupport {

// singularBelow > 0: a pivot that elimination leaves at or below that share of its entry on
// the diagonal before elimination (ties, points on a line) makes the system singular, NaN.
// 0: no such check (a system the caller knows is positive definite).
inline long double normalEquationsIntercept(std::vector<long double> a, std::size_t p,
                                            long double singularBelow = 0) {
  std::vector<long double> diagonal(p);
  for (std::size_t c = 0; c < p; ++c) diagonal[c] = a[c * (p + 1) + c];
  for (std::size_t c = 0; c < p; ++c) {
    if (singularBelow > 0 && !(a[c * (p + 1) + c] > singularBelow * diagonal[c]))
      return std::numeric_limits<long double>::quiet_NaN();
    for (std::size_t r = c + 1; r < p; ++r) {
      const long double f = a[r * (p + 1) + c] / a[c * (p + 1) + c];
      for (std::size_t k = c; k <= p; ++k) a[r * (p + 1) + k] -= f * a[c * (p + 1) + k];
    }
  }
  std::vector<long double> b(p);
  for (std::size_t c = p; c-- > 0;) {
    long double v = a[c * (p + 1) + p];
    for (std::size_t k = c + 1; k < p; ++k) v -= a[c * (p + 1) + k] * b[k];
    b[c] = v / a[c * (p + 1) + c];
  }
  return b[0];
}

}  // namespace testsupport
