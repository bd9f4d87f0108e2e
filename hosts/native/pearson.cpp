/*
 * Centres each column once, so that pearsonR can correlate it with many others without recomputing
 * its mean or squares. pearsonR returns NaN for a non-finite column and doesn't consult the
 * constant flag.
 */
#include "pearson.h"

#include <cmath>
#include <limits>

#include "exact_sum.h"

namespace cumulon_host {

CentredColumn centreColumn(const double *v, std::size_t n) {
  CentredColumn c;
  c.centred = std::unique_ptr<double[]>(new double[n]);
  ExactSum sum;
  bool constant = true;
  for (std::size_t i = 0; i < n; i++) {
    sum.add(v[i]);
    c.finite = c.finite && std::isfinite(v[i]);
    constant = constant && v[i] == v[0];
  }
  // A column of nothing but +infinity passes the equality test, so finiteness is required too; an
  // empty column counts as constant.
  c.constant = constant && c.finite;
  const auto nd = static_cast<double>(n);
  double mean = n == 0 ? 0 : sum.value() / nd;
  if (std::isfinite(mean)) {
    ExactSum residual;
    for (std::size_t i = 0; i < n; i++) residual.add(v[i] - mean);
    mean += residual.value() / nd;
  }
  ExactSum squares;
  for (std::size_t i = 0; i < n; i++) {
    const double d = v[i] - mean;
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
  // May overflow though both factors are finite: 1e200 * 1e200 is infinite, while the separate
  // roots give 1e100 * 1e100 = 1e200.
  const double product = x.squares * y.squares;
  // sqrt(a a) is a exactly: a column against itself gives 1. Where the product leaves the
  // doubles' range, the square roots are taken apart.
  const double scale = std::isfinite(product) && product > 0x1p-1000
                           ? std::sqrt(product)
                           : std::sqrt(x.squares) * std::sqrt(y.squares);
  // A column centred to all zeros gives 0 / 0, hence NaN.
  return cross.value() / scale;
}

}  // namespace cumulon_host
