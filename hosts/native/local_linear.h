// Local linear (degree 1) kernel regression built from kreg's ratios. At a prediction point
// x0, with d_ij = x_ij - x0_j, the weighted least-squares line a + b . d has normal equations
// whose entries, each divided by the weight sum, are kernel-weighted means, and kreg gives
// exactly those: sum w r / sum w for a response r. With the training set centred at x0 and
// the point at the origin, kreg's differences are the same doubles d_ij (x - x0 - 0), so its
// weights are those of the Nadaraya-Watson estimate at x0, and responses such as d_j, d_j d_k
// (j <= k), y and d_j y give the means m_j, m_jk, m_y, m_jy. The weight sum
// cancels; eliminating a leaves
//   (m_jk - m_j m_k) b = m_jy - m_j m_y,   a = m_y - sum_j m_j b_j,
// the weighted covariance of the predictors, solved by Gaussian elimination with partial
// pivoting. The covariances are taken as kreg's ratios of the products of e_j = d_j - m_j (and
// y - m_y) once m_j and m_y are known, not as differences of raw moments: that keeps their
// digits when the point lies far from the data and every d_j in reach is alike. Centring at x0
// keeps the means on the scale of the window, not of the coordinates' magnitude.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel_estimates.h"

namespace cumulon_host {

// A pivot below this, relative to the largest diagonal entry of the weighted covariance,
// makes a point CUMULON_POINT_SINGULAR: its predictors in the window lie on a lower-
// dimensional set (one distinct point, or points on a line for two predictors).
inline constexpr double kSingularPivot = 1e-12;
// A predictor whose weighted variance about its weighted mean is below this much of its
// weighted mean square offset from the point makes the point singular too: its window holds
// in effect one distinct value of that predictor (a Gaussian point far beyond the data, where
// one row outweighs the next by e^-75), and the slope would be made of rounding.
inline constexpr double kSingularSpread = 1e-20;

// The fit at the point from its window's weighted moments: mj (d) the weighted means of the
// offsets from the point, my that of y, cov (d-by-d, column-major) the weighted covariance of
// the offsets and rhs (d) their weighted covariance with y (weighted means of the products,
// so that cov's diagonal compares with mj^2). cov and rhs are overwritten. False (estimate NaN)
// when the window is singular by the two bounds above. Throws std::bad_alloc.
bool solveLocalLinear(std::size_t d, const double *mj, double my, std::vector<double> &cov,
                      std::vector<double> &rhs, double &estimate);

struct LocalLinearScratch {
  std::vector<double> centred;   // n-by-ndim, the training set less the point
  std::vector<double> response;  // n
  std::vector<double> means;     // the kernel-weighted means, in the order above
};

// The local linear estimate at `point` (ndim scaled coordinates, of class kreg or rescaled):
// the means from kreg (one call per response, the point alone) when kreg is not null, else
// from rescaledRatio. False (estimate NaN) when the covariance is singular. Throws
// std::bad_alloc.
bool localLinearAt(const Training &t, std::int32_t kernelCode, double h, cumulon_kreg_fn kreg,
                   const double *point, LocalLinearScratch &scratch, double &estimate);

}  // namespace cumulon_host
