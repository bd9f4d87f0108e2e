// Pearson's r in two passes, as R's cor(): each column's mean (refined by the mean of the
// residuals), then the sums of the centred products. Every sum is exact until its one
// rounding (exact_sum.h), so r depends on the rows' values, never on their order.
#pragma once

#include <cstddef>
#include <memory>

namespace cumulon_host {

struct CentredColumn {
  std::unique_ptr<double[]> centred;  // x - mean, in the rows' order
  double squares = 0;                 // sum (x - mean)^2
  bool constant = false;              // every value equal (and finite)
  bool finite = true;                 // no infinite value (then r is NaN, as R's)
};

// Throws std::bad_alloc.
CentredColumn centreColumn(const double *v, std::size_t n);

// r of two centred columns of n rows (NaN when either holds an infinity).
double pearsonR(const CentredColumn &x, const CentredColumn &y, std::size_t n);

}  // namespace cumulon_host
