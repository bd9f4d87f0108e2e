#include "interpolated_copula.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "int_conversion.h"

namespace cumulon_core {
namespace {

// Reads the sample's second coordinate through yrank and tests it against a threshold. A
// rank outside the vector cannot be followed; the sample then counts as lying above every
// threshold. "Not greater" on purpose: a NaN on either side counts as not greater.
struct SecondCoordinate {
  std::span<const double> yval;
  std::span<const int32_t> yrank;
  int32_t nval;

  bool notAbove(int32_t j, double threshold) const {
    const int32_t r = yrank[j];
    if (r < 0 || r >= nval) return false;
    return !(yval[r] > threshold);
  }
};

}  // namespace

void interpcopR(std::span<const double> xval, std::span<const double> yval,
                std::span<const int32_t> yrank, int32_t nval, std::span<const double> u,
                std::span<const double> v, int32_t npts, std::span<double> cop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (nval < 3) {
    for (int32_t i = 0; i < npts; ++i) cop[i] = nan;
    return;
  }
  const int32_t last = nval - 1;  // the closing grid line, index ncell + 1
  const double ncell = static_cast<double>(nval - 2);
  const double step = 1.0 / ncell;
  const SecondCoordinate second{yval, yrank, nval};

  for (int32_t i = 0; i < npts; ++i) {
    const double ui = u[i];
    const double vi = v[i];
    const int32_t I = floorToInt32(ui * ncell);
    const int32_t J = floorToInt32(vi * ncell);
    if (I < 0 || I > last || J < 0 || J > last) {
      std::fprintf(stderr, "Problem in I and J: I %d   J %d  ", I, J);
      cop[i] = nan;
      continue;
    }
    const double dI = static_cast<double>(I);
    const double dJ = static_cast<double>(J);
    double r;
    if (I == last && J == last) {
      // The upper corner: the copula is 1 there, so r = ncell before the final division.
      r = ncell;
    } else if (I == last) {
      // Only the second coordinate is tested; the edge cases visit 1 .. nval-1.
      const double yJ = yval[J];
      const double yJ1 = yval[J + 1];
      double c0 = 0.0;
      double c1 = 0.0;
      for (int32_t j = 1; j <= last; ++j) {
        if (second.notAbove(j, yJ)) {
          c0 += 1.0;
          c1 += 1.0;
        } else if (second.notAbove(j, yJ1)) {
          c1 += 1.0;
        }
      }
      r = (((dJ + 1.0) * step - vi) * c0 + (vi - dJ * step) * c1) / step;
    } else if (J == last) {
      const double xI = xval[I];
      const double xI1 = xval[I + 1];
      double c0 = 0.0;
      double c1 = 0.0;
      for (int32_t j = 1; j <= last; ++j) {
        const double x = xval[j];
        if (!(x > xI)) {
          c0 += 1.0;
          c1 += 1.0;
        } else if (!(x > xI1)) {
          c1 += 1.0;
        }
      }
      r = (((dI + 1.0) * step - ui) * c0 + (ui - dI * step) * c1) / step;
    } else {
      // Sample index max(I, J) + 1 can lie at or below the corners (I + 1, .) and (., J + 1),
      // so it is visited too; nval - 2 is the last real sample, never the closing sentinel.
      const int32_t jLast = std::min(std::max(I, J) + 1, nval - 2);
      const double xI = xval[I];
      const double xI1 = xval[I + 1];
      const double yJ = yval[J];
      const double yJ1 = yval[J + 1];
      double c00 = 0.0;
      double c10 = 0.0;
      double c01 = 0.0;
      double c11 = 0.0;
      for (int32_t j = 1; j <= jLast; ++j) {
        // The cascade, first matching row wins; the X test always comes first and yrank is
        // followed only when it holds.
        const double x = xval[j];
        if (!(x > xI) && second.notAbove(j, yJ)) {
          c00 += 1.0;
          c10 += 1.0;
          c01 += 1.0;
          c11 += 1.0;
        } else if (!(x > xI) && second.notAbove(j, yJ1)) {
          c01 += 1.0;
          c11 += 1.0;
        } else if (!(x > xI1) && second.notAbove(j, yJ)) {
          c10 += 1.0;
          c11 += 1.0;
        } else if (!(x > xI1) && second.notAbove(j, yJ1)) {
          c11 += 1.0;
        }
      }
      // The four terms and their sum in this exact order and grouping: the rounding of the
      // result depends on it, so the expression must not be rearranged into the textbook
      // c00(1-a)(1-b) + ... form, nor the divisor folded into the terms.
      const double du0 = ui - dI * step;
      const double du1 = ui - (dI + 1.0) * step;
      const double dv0 = vi - dJ * step;
      const double dv1 = vi - (dJ + 1.0) * step;
      const double t1 = (du1 * c00) * dv1;
      const double t2 = ((-c10) * du0) * dv1;
      const double t3 = (du0 * c11) * dv0;
      const double t4 = ((-c01) * du1) * dv0;
      const double divisor = step * step;
      r = (((t1 + t2) + t3) + t4) / divisor;
    }
    cop[i] = r / ncell;
  }
}

}  // namespace cumulon_core
