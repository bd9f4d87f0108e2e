#include "local_linear.h"

#include <cmath>
#include <limits>
#include <utility>

namespace cumulon_host {

bool solveLocalLinear(std::size_t d, const double *mj, double my, std::vector<double> &cov,
                      std::vector<double> &rhs, double &estimate) {
  estimate = std::numeric_limits<double>::quiet_NaN();
  double largest = 0.0;
  for (std::size_t j = 0; j < d; ++j) {
    const double spread = cov[j + d * j];
    // The rounding of e_j = d_j - m_j alone leaves a variance near 1e-32 m(d_j^2): a spread
    // that small about the mean, against the offset from the point, is no line to fit.
    if (!(spread > kSingularSpread * (spread + mj[j] * mj[j]))) return false;
    largest = std::fmax(largest, spread);
  }
  // Gaussian elimination with partial pivoting on cov b = rhs (cov is column-major d-by-d).
  std::vector<std::size_t> row(d);
  for (std::size_t j = 0; j < d; ++j) row[j] = j;
  for (std::size_t c = 0; c < d; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < d; ++r)
      if (std::fabs(cov[row[r] + d * c]) > std::fabs(cov[row[p] + d * c])) p = r;
    std::swap(row[c], row[p]);
    const double pivot = cov[row[c] + d * c];
    if (!(std::fabs(pivot) > kSingularPivot * largest)) return false;
    for (std::size_t r = c + 1; r < d; ++r) {
      const double f = cov[row[r] + d * c] / pivot;
      for (std::size_t k = c; k < d; ++k) cov[row[r] + d * k] -= f * cov[row[c] + d * k];
      rhs[row[r]] -= f * rhs[row[c]];
    }
  }
  std::vector<double> b(d);
  for (std::size_t c = d; c-- > 0;) {
    double v = rhs[row[c]];
    for (std::size_t k = c + 1; k < d; ++k) v -= cov[row[c] + d * k] * b[k];
    b[c] = v / cov[row[c] + d * c];
  }
  double a = my;
  for (std::size_t j = 0; j < d; ++j) a -= mj[j] * b[j];
  estimate = a;
  return true;
}

bool localLinearAt(const Training &t, std::int32_t kernelCode, double h, cumulon_kreg_fn kreg,
                   const double *point, LocalLinearScratch &s, double &estimate) {
  const std::size_t n = t.n, d = t.ndim;
  estimate = std::numeric_limits<double>::quiet_NaN();
  s.centred.resize(n * d);
  s.response.resize(n);
  for (std::size_t k = 0; k < d; ++k)
    for (std::size_t i = 0; i < n; ++i) s.centred[i + n * k] = t.x[i + n * k] - point[k];
  const std::vector<double> origin(d, 0.0);
  const std::int32_t n32 = static_cast<std::int32_t>(n), d32 = static_cast<std::int32_t>(d);
  const std::int32_t one = 1;
  // The kernel-weighted mean of a response: kreg at the origin of the centred set (the same
  // differences, so the same weights, as at the point itself), or the rescaled ratio.
  const auto mean = [&](const double *r) {
    if (kreg == nullptr) return rescaledRatio(t, h, point, r);
    double out = std::numeric_limits<double>::quiet_NaN();
    kreg(s.centred.data(), r, origin.data(), &out, &n32, &d32, &one, &kernelCode, &h);
    return out;
  };
  const double *dj = s.centred.data();
  std::vector<double> mj(d), cov(d * d), rhs(d);
  for (std::size_t j = 0; j < d; ++j) mj[j] = mean(dj + n * j);
  const double my = mean(t.y);
  // The second moments about the weighted means (e_j = d_j - m_j, y - m_y) rather than about
  // the point: far from the data (a Gaussian point beyond it) the point's offsets are all
  // alike and their raw second moments would cancel to nothing.
  for (std::size_t j = 0; j < d; ++j)
    for (std::size_t k = j; k < d; ++k) {
      for (std::size_t i = 0; i < n; ++i)
        s.response[i] = (dj[i + n * j] - mj[j]) * (dj[i + n * k] - mj[k]);
      cov[j + d * k] = cov[k + d * j] = mean(s.response.data());
    }
  for (std::size_t j = 0; j < d; ++j) {
    for (std::size_t i = 0; i < n; ++i) s.response[i] = (dj[i + n * j] - mj[j]) * (t.y[i] - my);
    rhs[j] = mean(s.response.data());
  }
  return solveLocalLinear(d, mj.data(), my, cov, rhs, estimate);
}

}  // namespace cumulon_host
