#include "pearson.h"

#include <cmath>
#include <limits>

#include "exact_sum.h"

namespace cumulon_host {

namespace {

// The power of two that brings the column's largest finite magnitude into [0.5, 1). r does
// not depend on a column's scale, but its sums do: squares of values near 1e-180 vanish
// below the doubles' range (r came out 1), and those of values near 1e200 pass beyond it
// (NaN). Multiplying by a power of two is exact, so on every column whose deviations and
// their squares stay within the normal range either way (all ordinary data) each sum is the
// same value scaled and r has the same bits; only a value more than 2^1021 below the
// column's largest loses bits, far below anything r can show.
int columnScale(const double *v, std::size_t n) {
  double largest = 0;
  for (std::size_t i = 0; i < n; i++)
    if (std::isfinite(v[i])) largest = std::fmax(largest, std::fabs(v[i]));
  if (largest == 0) return 0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  return -exponent;
}

}  // namespace

CentredColumn centreColumn(const double *v, std::size_t n) {
  CentredColumn c;
  c.centred = std::unique_ptr<double[]>(new double[n]);
  const int scale = columnScale(v, n);
  // The scaled values are formed afresh in every pass: no copy of the column is kept.
  const auto at = [&](std::size_t i) { return std::ldexp(v[i], scale); };
  ExactSum sum;
  bool constant = true;
  for (std::size_t i = 0; i < n; i++) {
    sum.add(at(i));
    c.finite = c.finite && std::isfinite(v[i]);
    constant = constant && v[i] == v[0];
  }
  c.constant = constant && c.finite;
  const auto nd = static_cast<double>(n);
  double mean = n == 0 ? 0 : sum.value() / nd;
  if (std::isfinite(mean)) {
    ExactSum residual;
    for (std::size_t i = 0; i < n; i++) residual.add(at(i) - mean);
    mean += residual.value() / nd;
  }
  ExactSum squares;
  for (std::size_t i = 0; i < n; i++) {
    const double d = at(i) - mean;
    c.centred[i] = d;
    squares.add(d * d);
  }
  c.squares = squares.value();
  return c;
}

double pearsonR(const CentredColumn &x, const CentredColumn &y, std::size_t n) {
  if (!x.finite || !y.finite) return std::numeric_limits<double>::quiet_NaN();
  ExactSum cross;
  for (std::size_t i = 0; i < n; i++) cross.add(x.centred[i] * y.centred[i]);
  const double product = x.squares * y.squares;
  // sqrt(a a) is a exactly: a column against itself gives 1. Where the product leaves the
  // doubles' range, the square roots are taken apart.
  const double scale = std::isfinite(product) && product > 0x1p-1000
                           ? std::sqrt(product)
                           : std::sqrt(x.squares) * std::sqrt(y.squares);
  return cross.value() / scale;
}

}  // namespace cumulon_host
