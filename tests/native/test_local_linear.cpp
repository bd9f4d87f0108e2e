// Local linear fits from kreg's ratios (hosts/native/local_linear.h) against a plain weighted
// least-squares fit computed here in long double, on every kernel, with one and two
// predictors; planes reproduced; the singular windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "kernel_regression.h"
#include "normal_equations.h"
#include "kernel_weights.h"
#include "smoothel.h"

namespace {

using cumulon_host::KernelEntry;
using cumulon_host::kKernels;

// The kernel's shape in the scaled distance u = d / bandwidth, written from its definition.
long double shape(std::int32_t code, long double u) {
  const long double pi = 3.141592653589793238462643383279502884L;
  if (code == 7) return std::exp(-u * u / 2);
  if (u >= 1) return 0;
  switch (code) {
    case 1:
      return 0.5L;
    case 2:
      return std::cos(pi / 2 * u);
    case 3:
      return 1 - u;
    case 4:
      return 1 - u * u;
    case 5:
      return (1 - u * u) * (1 - u * u);
    case 6:
      return (1 - u * u) * (1 - u * u) * (1 - u * u);
    default:
      ADD_FAILURE() << "no definition here for kernel " << code;
      return 0;
  }
}

// The weighted least-squares line (plane) at x0 by its normal equations in long double;
// Gaussian weights relative to the nearest row, so that none underflows.
long double wls(const std::vector<double> &x, const std::vector<double> &y, std::size_t d,
                const double *x0, std::int32_t code, double bandwidth) {
  const std::size_t n = y.size(), p = d + 1;
  std::vector<long double> u(n);
  long double least = INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    long double q = 0;
    for (std::size_t k = 0; k < d; ++k) {
      const long double diff = static_cast<long double>(x[i + n * k]) - x0[k];
      q += diff * diff;
    }
    u[i] = std::sqrt(q) / bandwidth;
    least = std::fmin(least, u[i]);
  }
  std::vector<long double> a(p * (p + 1), 0);  // [X'WX | X'Wy], row-major
  for (std::size_t i = 0; i < n; ++i) {
    const long double w =
        code == 7 ? std::exp(-(u[i] * u[i] - least * least) / 2) : shape(code, u[i]);
    if (w == 0) continue;
    std::vector<long double> row(p);
    row[0] = 1;
    for (std::size_t k = 0; k < d; ++k) row[k + 1] = static_cast<long double>(x[i + n * k]) - x0[k];
    for (std::size_t r = 0; r < p; ++r) {
      for (std::size_t c = 0; c < p; ++c) a[r * (p + 1) + c] += w * row[r] * row[c];
      a[r * (p + 1) + p] += w * row[r] * y[i];
    }
  }
  return testsupport::normalEquationsIntercept(std::move(a), p);  // X'WX is positive definite
}

cumulon_kreg_options localLinear(std::int32_t kernel, std::int32_t threads) {
  cumulon_kreg_options o;
  cumulon_kreg_options_init(&o);
  o.kernel = kernel;
  o.degree = 1;
  o.threads = threads;
  o.kreg = kreg;
  return o;
}

TEST(LocalLinear, EqualsWeightedLeastSquares) {
  const std::uint64_t seed = std::random_device{}();
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, 0.2);
  for (const KernelEntry &k : kKernels)
    for (std::size_t d : {1, 2}) {
      SCOPED_TRACE(testing::Message() << k.name << " d " << d);
      // Coordinates far from 0 (1000 + ...): the centring keeps their digits.
      const std::size_t n = 400, npred = 60;
      std::vector<double> x(n * d), y(n), xp(npred * d);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < d; ++c) x[i + n * c] = 1000 + u(rng);
        y[i] = 3 + std::sin(6 * x[i]) + g(rng);
      }
      for (std::size_t j = 0; j < npred; ++j)
        for (std::size_t c = 0; c < d; ++c) xp[j + npred * c] = 1000 + 1.2 * u(rng) - 0.1;
      const double bandwidth = k.compact ? 0.25 : 0.08;
      std::vector<double> est(npred);
      std::vector<std::int32_t> why(npred);
      const cumulon_kreg_options o = localLinear(k.code, 2);
      ASSERT_EQ(cumulon_kernel_estimates(
                    x.data(), y.data(), static_cast<std::int64_t>(n), static_cast<std::int32_t>(d),
                    xp.data(), static_cast<std::int64_t>(npred), nullptr, bandwidth * bandwidth, &o,
                    est.data(), why.data(), nullptr),
                CUMULON_HOST_OK);
      double worst = 0;
      int estimated = 0;
      std::vector<double> x0(d);
      for (std::size_t j = 0; j < npred; ++j) {
        if (why[j] != CUMULON_POINT_ESTIMATED) continue;
        ++estimated;
        for (std::size_t c = 0; c < d; ++c) x0[c] = xp[j + npred * c];
        const double want = static_cast<double>(wls(x, y, d, x0.data(), k.code, bandwidth));
        worst = std::fmax(worst, std::fabs(est[j] - want) / std::fabs(want));
      }
      std::printf("%s d %zu: %d points, worst %.3g relative\n", k.name, d, estimated, worst);
      EXPECT_GT(estimated, static_cast<int>(npred) / 2);
      EXPECT_LT(worst, 1e-9);
    }
}

TEST(LocalLinear, ReproducesAPlaneAndMarksSingularWindows) {
  std::mt19937_64 rng(7);
  std::printf("seed 7\n");
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const std::size_t n = 300;
  std::vector<double> x(2 * n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = u(rng);
    x[i + n] = u(rng);
    y[i] = 1 + 2 * x[i] - 3 * x[i + n];
  }
  // Inside the data and at its edge, and 37.5 bandwidths beyond it.
  std::size_t right = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (x[i] > x[right]) right = i;
  const std::vector<double> xp{0.1, 0.99,  -0.3, x[right] + 37.5 * 0.05,
                               0.2, -0.99, 0.4,  x[right + n]};
  for (std::int32_t code : {4, 7}) {
    std::vector<double> est(4);
    std::vector<std::int32_t> why(4);
    const cumulon_kreg_options o = localLinear(code, 1);
    ASSERT_EQ(
        cumulon_kernel_estimates(x.data(), y.data(), n, 2, xp.data(), 4, nullptr,
                                 code == 7 ? 0.0025 : 0.09, &o, est.data(), why.data(), nullptr),
        CUMULON_HOST_OK);
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(why[j], CUMULON_POINT_ESTIMATED);
      const double plane = 1 + 2 * xp[j] - 3 * xp[j + 4];
      EXPECT_NEAR(est[j], plane, 1e-12 * std::fabs(plane)) << code << " point " << j;
    }
    // Beyond the support of the compact kernel: no estimate. (The Gaussian has one there,
    // from rescaled weights, but so far out its normal equations are ill-conditioned and a
    // plane is not recovered to many digits: the case below is the well-conditioned one.)
    if (code == 4) EXPECT_EQ(why[3], CUMULON_POINT_NO_SUPPORT);
    if (code == 7) EXPECT_EQ(why[3], CUMULON_POINT_RESCALED);
  }
  // A cluster a tenth of a bandwidth wide, the point 37.5 bandwidths away: only subnormal
  // weights, but they vary by e^-4 or so across the cluster, and the rescaled fit finds the
  // plane.
  std::vector<double> cx(2 * n), cy(n);
  for (std::size_t i = 0; i < n; ++i) {
    cx[i] = 0.05 * (u(rng) + 1);
    cx[i + n] = 0.05 * (u(rng) + 1);
    cy[i] = 1 + 2 * cx[i] - 3 * cx[i + n];
  }
  const double far[2] = {37.6, 0.05};
  double farEst = 0;
  std::int32_t farWhy = -1;
  const cumulon_kreg_options g = localLinear(7, 1);
  ASSERT_EQ(cumulon_kernel_estimates(cx.data(), cy.data(), n, 2, far, 1, nullptr, 1.0, &g, &farEst,
                                     &farWhy, nullptr),
            CUMULON_HOST_OK);
  EXPECT_EQ(farWhy, CUMULON_POINT_RESCALED);
  EXPECT_NEAR(farEst, 1 + 2 * far[0] - 3 * far[1], 1e-9 * 75);
  // One training point within reach, and points on a line for two predictors: no plane.
  const std::vector<double> line{0.0, 0.1, 0.2, 0.3, 5.0, 0.0, 0.1, 0.2, 0.3, 5.0};
  const std::vector<double> ly{1, 2, 3, 4, 5};
  const std::vector<double> at{0.15, 5.0, 0.15, 5.0};
  double est[2];
  std::int32_t why[2];
  const cumulon_kreg_options o = localLinear(4, 1);
  ASSERT_EQ(cumulon_kernel_estimates(line.data(), ly.data(), 5, 2, at.data(), 2, nullptr, 1.0, &o,
                                     est, why, nullptr),
            CUMULON_HOST_OK);
  EXPECT_EQ(why[0], CUMULON_POINT_SINGULAR);
  EXPECT_EQ(why[1], CUMULON_POINT_SINGULAR);
  EXPECT_TRUE(std::isnan(est[0]) && std::isnan(est[1]));
}

}  // namespace
