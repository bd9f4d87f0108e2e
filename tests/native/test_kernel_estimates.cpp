// The host core's Nadaraya-Watson estimates (hosts/native/kernel_estimates.h) against
// smoothel's kreg itself: every estimated point bit for bit kreg's own call at that point,
// every point the core marks as without weight one on which kreg stops, on every kernel; the
// subnormal Gaussian points on both sides of the rescaling boundary; per-predictor scales;
// the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "kernel_regression.h"
#include "kernel_weights.h"
#include "smoothel.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// kreg at one point; false when kreg left the estimate unwritten (a zero weight sum).
bool kregAt(const std::vector<double> &x, const std::vector<double> &y, std::int32_t ndim,
            const double *point, std::int32_t kernel, double h, double &out) {
  const std::int32_t n = static_cast<std::int32_t>(y.size()), one = 1;
  const double unwritten = -12345.678;
  out = unwritten;
  kreg(x.data(), y.data(), point, &out, &n, &ndim, &one, &kernel, &h);
  return std::memcmp(&out, &unwritten, sizeof out) != 0;
}

cumulon_kreg_options optionsFor(std::int32_t kernel, std::int32_t threads) {
  cumulon_kreg_options o;
  cumulon_kreg_options_init(&o);
  o.kernel = kernel;
  o.threads = threads;
  o.kreg = kreg;
  return o;
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Training points on a coarse grid (so that exact distances to the support's edge occur) and
// random ones; prediction points among them, on the edges, and far out.
struct Case {
  std::vector<double> x, y, xp;
  std::int64_t n, npred;
};

Case makeCase(std::mt19937_64 &rng, std::int32_t ndim, double radius) {
  std::uniform_real_distribution<double> u(0.0, 10.0), noise(-1.0, 1.0);
  Case c;
  c.n = 300;
  c.npred = 400;
  c.x.resize(static_cast<std::size_t>(c.n * ndim));
  c.y.resize(static_cast<std::size_t>(c.n));
  for (std::int64_t i = 0; i < c.n; ++i) {
    for (std::int32_t k = 0; k < ndim; ++k)
      c.x[static_cast<std::size_t>(i + c.n * k)] = i % 3 == 0 ? std::floor(u(rng)) : u(rng);
    c.y[static_cast<std::size_t>(i)] = noise(rng);
  }
  c.xp.resize(static_cast<std::size_t>(c.npred * ndim));
  for (std::int64_t j = 0; j < c.npred; ++j)
    for (std::int32_t k = 0; k < ndim; ++k) {
      double v;
      switch (j % 5) {
        case 0:
          v = std::floor(u(rng)) + radius;
          break;  // exactly at the edge of a grid point
        case 1:
          v = std::nextafter(std::floor(u(rng)) + radius, 0.0);
          break;
        case 2:
          v = u(rng) * 1.5 - 2.5;
          break;  // partly outside the data
        case 3:
          v = 10.0 + radius * (1.0 + u(rng));
          break;  // beyond it
        default:
          v = u(rng);
      }
      c.xp[static_cast<std::size_t>(j + c.npred * k)] = v;
    }
  return c;
}

TEST(KernelEstimates, EachPointIsKregsCallOrKregStopsThere) {
  const std::uint64_t seed = std::random_device{}();
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  for (const cumulon_host::KernelEntry &k : cumulon_host::kKernels)
    for (std::int32_t ndim : {1, 2, 3})
      for (double radius : {0.5, 1.0, 2.75}) {
        SCOPED_TRACE(testing::Message() << k.name << " ndim " << ndim << " radius " << radius);
        // The Gaussian's radius is its sd: distances of 38 and more sd leave only subnormal
        // weights, or none; a small sd reaches them here.
        const double bandwidth = k.compact ? radius : radius / 20.0;
        const Case c = makeCase(rng, ndim, radius);
        std::vector<double> est(static_cast<std::size_t>(c.npred)), est4(est.size());
        std::vector<std::int32_t> why(est.size()), why4(est.size());
        std::int64_t counts[CUMULON_POINT_REASONS];
        const cumulon_kreg_options one = optionsFor(k.code, 1), four = optionsFor(k.code, 4);
        ASSERT_EQ(cumulon_kernel_estimates(c.x.data(), c.y.data(), c.n, ndim, c.xp.data(), c.npred,
                                           nullptr, bandwidth * bandwidth, &one, est.data(),
                                           why.data(), counts),
                  CUMULON_HOST_OK);
        ASSERT_EQ(cumulon_kernel_estimates(c.x.data(), c.y.data(), c.n, ndim, c.xp.data(), c.npred,
                                           nullptr, bandwidth * bandwidth, &four, est4.data(),
                                           why4.data(), nullptr),
                  CUMULON_HOST_OK);
        std::int64_t seen[CUMULON_POINT_REASONS] = {};
        std::vector<double> point(static_cast<std::size_t>(ndim));
        for (std::int64_t j = 0; j < c.npred; ++j) {
          const std::size_t js = static_cast<std::size_t>(j);
          EXPECT_TRUE(sameBits(est[js], est4[js]) && why[js] == why4[js]) << "point " << j;
          ++seen[why[js]];
          for (std::int32_t d = 0; d < ndim; ++d)
            point[d] = c.xp[static_cast<std::size_t>(j + c.npred * d)];
          double want = 0;
          const bool written =
              kregAt(c.x, c.y, ndim, point.data(), k.code, bandwidth * bandwidth, want);
          switch (why[js]) {
            case CUMULON_POINT_ESTIMATED:
              ASSERT_TRUE(written) << "point " << j;
              EXPECT_TRUE(sameBits(est[js], want))
                  << "point " << j << ": " << est[js] << " " << want;
              break;
            case CUMULON_POINT_NO_SUPPORT:
            case CUMULON_POINT_UNDERFLOW:
              EXPECT_FALSE(written) << "point " << j << " reason " << why[js];
              EXPECT_TRUE(std::isnan(est[js]));
              EXPECT_EQ(why[js] == CUMULON_POINT_UNDERFLOW, !k.compact);
              break;
            case CUMULON_POINT_RESCALED:
              EXPECT_FALSE(k.compact);
              EXPECT_TRUE(std::isfinite(est[js]));
              break;
            default:
              ADD_FAILURE() << "point " << j << " reason " << why[js];
          }
        }
        for (int r = 0; r < CUMULON_POINT_REASONS; ++r) EXPECT_EQ(counts[r], seen[r]);
        // The cases reach both sides: points with weight and points without.
        EXPECT_GT(counts[CUMULON_POINT_ESTIMATED], 0);
        EXPECT_GT(counts[CUMULON_POINT_NO_SUPPORT] + counts[CUMULON_POINT_UNDERFLOW], 0);
      }
}

// A kreg that records what it is handed and checks that it never stops.
struct Recorder {
  static inline std::int64_t calls = 0, points = 0, stops = 0;
  static void call(const double *x, const double *y, const double *xpred, double *ypred,
                   const std::int32_t *n, const std::int32_t *ndim, const std::int32_t *npred,
                   const std::int32_t *kernel, const double *h) {
    ++calls;
    points += *npred;
    for (std::int32_t j = 0; j < *npred; ++j) ypred[j] = kNaN;
    kreg(x, y, xpred, ypred, n, ndim, npred, kernel, h);
    for (std::int32_t j = 0; j < *npred; ++j) stops += std::isnan(ypred[j]) ? 1 : 0;
  }
};

TEST(KernelEstimates, PointsWithoutWeightNeverReachKreg) {
  // Every other prediction point is far from all the data: kreg sees only the others, in
  // one call for the lot (few points, a small training set).
  std::vector<double> x, y, xp;
  for (int i = 0; i < 1000; ++i) {
    x.push_back(i * 0.001);
    y.push_back(std::sin(i * 0.01));
  }
  for (int j = 0; j < 2000; ++j) xp.push_back(j % 2 == 0 ? j * 0.0005 : 5.0 + j);
  for (std::int32_t code : {4, 7}) {
    cumulon_kreg_options o = optionsFor(code, 1);
    o.kreg = Recorder::call;
    Recorder::calls = Recorder::points = Recorder::stops = 0;
    std::vector<double> est(xp.size());
    std::int64_t counts[CUMULON_POINT_REASONS];
    ASSERT_EQ(cumulon_kernel_estimates(x.data(), y.data(), 1000, 1, xp.data(), 2000, nullptr, 1e-4,
                                       &o, est.data(), nullptr, counts),
              CUMULON_HOST_OK);
    EXPECT_EQ(Recorder::calls, 1);
    EXPECT_EQ(Recorder::points, 1000);
    EXPECT_EQ(Recorder::stops, 0);
    EXPECT_EQ(counts[code == 7 ? CUMULON_POINT_UNDERFLOW : CUMULON_POINT_NO_SUPPORT], 1000);
  }
}

// One training point at 0 (y = 0.3) and one at 1 (y = 0.7), Gaussian, sd 1: at p the weight
// ratio is exp(p - 1/2), so the estimate is (0.3 + 0.7 r) / (1 + r), r = exp(p - 0.5).
TEST(KernelEstimates, SubnormalGaussianWeightsAreRescaledNotRounded) {
  const std::vector<double> x1{0.0}, y1{0.3};
  const cumulon_kreg_options o = optionsFor(7, 1);
  // Where kreg loses the digits: today's 0.2857 at 38.5 and 0.25 at 38.55.
  for (double p : {38.5, 38.55}) {
    double est = 0, kregs = 0;
    std::int32_t why = -1;
    ASSERT_EQ(cumulon_kernel_estimates(x1.data(), y1.data(), 1, 1, &p, 1, nullptr, 1.0, &o, &est,
                                       &why, nullptr),
              CUMULON_HOST_OK);
    EXPECT_EQ(why, CUMULON_POINT_RESCALED);
    EXPECT_EQ(est, 0.3);
    ASSERT_TRUE(kregAt(x1, y1, 1, &p, 7, 1.0, kregs));
    EXPECT_NE(kregs, 0.3);
  }
  // The boundary: the largest point whose nearest weight exp(-p^2 / 2) is still at least
  // 2^-969 goes to kreg (bit for bit its call), the next double above is rescaled.
  double lo = 30.0, hi = 40.0;
  while (std::nextafter(lo, hi) < hi) {
    const double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    (std::exp(-0.5 * (mid * mid)) >= cumulon_host::kLeastFullWeight ? lo : hi) = mid;
  }
  const std::vector<double> x2{0.0, 1.0}, y2{0.3, 0.7};
  // Just below the boundary the nearest point is 1 away: shift by 1.
  for (double p : {lo + 1.0, hi + 1.0, 39.0, 39.4}) {
    double est = 0;
    std::int32_t why = -1;
    ASSERT_EQ(cumulon_kernel_estimates(x2.data(), y2.data(), 2, 1, &p, 1, nullptr, 1.0, &o, &est,
                                       &why, nullptr),
              CUMULON_HOST_OK);
    const long double r = std::exp(static_cast<long double>(p) - 0.5L);
    const double exact = static_cast<double>((0.3L + 0.7L * r) / (1.0L + r));
    const double q = (p - 1.0) * (p - 1.0);
    if (std::exp(-0.5 * q) >= cumulon_host::kLeastFullWeight) {
      EXPECT_EQ(why, CUMULON_POINT_ESTIMATED) << p;
      double want = 0;
      ASSERT_TRUE(kregAt(x2, y2, 1, &p, 7, 1.0, want));
      EXPECT_TRUE(sameBits(est, want)) << p;
    } else {
      EXPECT_EQ(why, CUMULON_POINT_RESCALED) << p;
      EXPECT_NEAR(est, exact, 1e-13 * exact) << p;
    }
  }
  // Beyond the underflow of every weight: no estimate.
  const double far = 40.0 + 1.0;
  double est = 0;
  std::int32_t why = -1;
  ASSERT_EQ(cumulon_kernel_estimates(x2.data(), y2.data(), 2, 1, &far, 1, nullptr, 1.0, &o, &est,
                                     &why, nullptr),
            CUMULON_HOST_OK);
  EXPECT_EQ(why, CUMULON_POINT_UNDERFLOW);
  EXPECT_TRUE(std::isnan(est));
}

// One bandwidth per predictor: the columns divided by their bandwidths, then h = 1: bit for
// bit kreg on those scaled columns. With one predictor the scaled call rounds differently
// from kreg(x, h = b^2) (x / b - x0 / b is not (x - x0) / b rounded once), so the two agree
// to a few ulps, not in every bit.
TEST(KernelEstimates, PerPredictorBandwidthsScaleTheColumns) {
  const std::uint64_t seed = std::random_device{}();
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  const std::int64_t n = 500, npred = 300;
  std::vector<double> x(2 * n), y(n), xp(2 * npred), scaled(2 * n);
  const double b[2] = {0.3, 40.0};  // the second column in other units
  for (std::int64_t i = 0; i < n; ++i) {
    x[i] = g(rng);
    x[i + n] = 100 * g(rng);
    y[i] = std::sin(x[i]) + x[i + n] / 100;
    for (int k = 0; k < 2; ++k) scaled[i + n * k] = x[i + n * k] / b[k];
  }
  for (std::int64_t j = 0; j < 2 * npred; ++j) xp[j] = (j < npred ? 1 : 100) * g(rng);
  for (std::int32_t code : {2, 7}) {
    const cumulon_kreg_options o = optionsFor(code, 3);
    std::vector<double> est(npred);
    std::vector<std::int32_t> why(npred);
    ASSERT_EQ(cumulon_kernel_estimates(x.data(), y.data(), n, 2, xp.data(), npred, b, 1.0, &o,
                                       est.data(), why.data(), nullptr),
              CUMULON_HOST_OK);
    for (std::int64_t j = 0; j < npred; ++j) {
      if (why[j] != CUMULON_POINT_ESTIMATED) continue;
      const double point[2] = {xp[j] / b[0], xp[j + npred] / b[1]};
      double want = 0;
      ASSERT_TRUE(kregAt(scaled, y, 2, point, code, 1.0, want));
      EXPECT_TRUE(sameBits(est[j], want)) << j;
    }
    // One predictor: the scaled form against the common one.
    const std::vector<double> x1(x.begin(), x.begin() + n);
    std::vector<double> common(npred), perColumn(npred);
    ASSERT_EQ(cumulon_kernel_estimates(x1.data(), y.data(), n, 1, xp.data(), npred, nullptr,
                                       b[0] * b[0], &o, common.data(), nullptr, nullptr),
              CUMULON_HOST_OK);
    ASSERT_EQ(cumulon_kernel_estimates(x1.data(), y.data(), n, 1, xp.data(), npred, b, 1.0, &o,
                                       perColumn.data(), nullptr, nullptr),
              CUMULON_HOST_OK);
    // Relative to the responses' scale: an estimate near 0 is a sum of terms of both signs,
    // so its own relative error is unbounded when the weights round differently.
    double scale = 0;
    for (double v : y) scale = std::fmax(scale, std::fabs(v));
    int differ = 0;
    double worst = 0;
    for (std::int64_t j = 0; j < npred; ++j) {
      if (!std::isfinite(common[j])) continue;
      differ += sameBits(common[j], perColumn[j]) ? 0 : 1;
      worst = std::fmax(worst, std::fabs(common[j] - perColumn[j]) / scale);
    }
    std::printf("kernel %d, one predictor: %d of %lld points differ, worst %.3g of the "
                "responses' scale\n",
                code, differ, static_cast<long long>(npred), worst);
    EXPECT_LT(worst, 1e-12);
  }
}

// Magnitudes at the ends of the doubles: differences that overflow, subnormal coordinates and
// bandwidths, huge responses. Every point has a reason, and every estimated one is kreg's.
TEST(KernelEstimates, ExtremeMagnitudesStayDefined) {
  const std::vector<double> x{-1e308, -1e-310, 0.0, 4e-320, 1e-300, 1.0, 1e308, 1e308},
      y{1e308, -1e308, 1.0, 2.0, -3.0, 0.5, 1e-320, 7.0};
  const std::vector<double> xp{-1e308, 1e308, 0.0, 1e-310, 5e-324, 1.0, -1e-300, 1e200};
  for (const cumulon_host::KernelEntry &k : cumulon_host::kKernels)
    for (double h : {1e-300, 1e-10, 1.0, 1e300, 1.7e308}) {
      SCOPED_TRACE(testing::Message() << k.name << " h " << h);
      const cumulon_kreg_options o = optionsFor(k.code, 2);
      std::vector<double> est(xp.size());
      std::vector<std::int32_t> why(xp.size());
      ASSERT_EQ(cumulon_kernel_estimates(x.data(), y.data(), 8, 1, xp.data(), 8, nullptr, h, &o,
                                         est.data(), why.data(), nullptr),
                CUMULON_HOST_OK);
      for (std::size_t j = 0; j < xp.size(); ++j) {
        ASSERT_GE(why[j], 0);
        ASSERT_LT(why[j], CUMULON_POINT_REASONS);
        if (why[j] != CUMULON_POINT_ESTIMATED) continue;
        double want = 0;
        ASSERT_TRUE(kregAt(x, y, 1, &xp[j], k.code, h, want)) << j;
        EXPECT_TRUE(sameBits(est[j], want) || (std::isnan(est[j]) && std::isnan(want))) << j;
      }
      // The same through a scale that makes every column subnormal or huge.
      for (double scale : {1e300, 1e-300}) {
        const int status = cumulon_kernel_estimates(x.data(), y.data(), 8, 1, xp.data(), 8, &scale,
                                                    h, &o, est.data(), why.data(), nullptr);
        EXPECT_TRUE(status == CUMULON_HOST_OK || status == CUMULON_HOST_BAD_ARGUMENT);
      }
      // Degree 1 on the same: defined, whatever it finds.
      cumulon_kreg_options ll = o;
      ll.degree = 1;
      ASSERT_EQ(cumulon_kernel_estimates(x.data(), y.data(), 8, 1, xp.data(), 8, nullptr, h, &ll,
                                         est.data(), why.data(), nullptr),
                CUMULON_HOST_OK);
    }
}

TEST(KernelEstimates, ArgumentsStatusesAndCallbacks) {
  const std::vector<double> x{0.0, 1.0, 2.0, 3.0}, y{1.0, 2.0, 3.0, 4.0};
  const double p[3] = {0.5, std::nan(""), 1.5};
  double est[3];
  std::int32_t why[3];
  cumulon_kreg_options o = optionsFor(4, 1);
  const auto call = [&](const double *xs, std::int64_t n, double bw, const double *scale,
                        const cumulon_kreg_options *opt) {
    return cumulon_kernel_estimates(xs, y.data(), n, 1, p, 3, scale, bw, opt, est, why, nullptr);
  };
  EXPECT_EQ(call(x.data(), 4, 1.0, nullptr, &o), CUMULON_HOST_OK);
  EXPECT_EQ(why[1], CUMULON_POINT_NOT_FINITE);
  EXPECT_TRUE(std::isnan(est[1]));
  const std::vector<double> bad{0.0, std::numeric_limits<double>::infinity(), 2.0, 3.0};
  const double zero = 0.0, negative = -1.0;
  EXPECT_EQ(call(bad.data(), 4, 1.0, nullptr, &o), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(call(x.data(), 0, 1.0, nullptr, &o), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(call(x.data(), 4, std::numeric_limits<double>::infinity(), nullptr, &o),
            CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(call(x.data(), 4, 0.0, nullptr, &o), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(call(x.data(), 4, -1.0, nullptr, &o), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(call(x.data(), 4, 1.0, &zero, &o), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(call(x.data(), 4, 1.0, &negative, &o), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(call(x.data(), 4, 1.0, nullptr, nullptr), CUMULON_HOST_BAD_ARGUMENT);
  for (auto edit : {+[](cumulon_kreg_options &q) { q.kreg = nullptr; },
                    +[](cumulon_kreg_options &q) { q.kernel = 0; },
                    +[](cumulon_kreg_options &q) { q.kernel = smoothel::codePastTheTable(); },
                    +[](cumulon_kreg_options &q) { q.degree = 2; },
                    +[](cumulon_kreg_options &q) { q.threads = 0; }}) {
    cumulon_kreg_options q = o;
    edit(q);
    EXPECT_EQ(call(x.data(), 4, 1.0, nullptr, &q), CUMULON_HOST_BAD_ARGUMENT);
  }
  // A kreg refused its copy of the training set prints its message and writes nothing; the
  // estimates are then out of memory, on one thread and on several.
  for (std::int32_t threads : {1, 3}) {
    cumulon_kreg_options refused = optionsFor(4, threads);
    refused.kreg = [](const double *, const double *, const double *, double *, const int32_t *,
                      const int32_t *, const int32_t *, const int32_t *, const double *) {};
    EXPECT_EQ(call(x.data(), 4, 1.0, nullptr, &refused), CUMULON_HOST_NO_MEMORY) << threads;
  }
  // Progress and interrupts, between chunks, on the calling thread: enough pairs for several
  // chunks.
  std::vector<double> wide(2000), wideY(2000);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<double>(i) / 1000.0;
    wideY[i] = wide[i] * wide[i];
  }
  struct Seen {
    std::int64_t last = 0, total = 0, calls = 0;
  } seen;
  std::vector<double> many(50000, 1.0), out(many.size());
  o.progress = [](void *c, std::int64_t done, std::int64_t total) {
    Seen &s = *static_cast<Seen *>(c);
    EXPECT_GT(done, s.last);
    s.last = done;
    s.total = total;
    ++s.calls;
  };
  o.progress_context = &seen;
  EXPECT_EQ(cumulon_kernel_estimates(wide.data(), wideY.data(), 2000, 1, many.data(), 50000,
                                     nullptr, 1.0, &o, out.data(), nullptr, nullptr),
            CUMULON_HOST_OK);
  EXPECT_GT(seen.calls, 1);
  EXPECT_EQ(seen.last, 50000);
  EXPECT_EQ(seen.total, 50000);
  o.progress = nullptr;
  o.threads = 4;
  o.interrupt = [](void *) -> std::int32_t { return 1; };
  EXPECT_EQ(cumulon_kernel_estimates(wide.data(), wideY.data(), 2000, 1, many.data(), 50000,
                                     nullptr, 1.0, &o, out.data(), nullptr, nullptr),
            CUMULON_HOST_INTERRUPTED);
}

}  // namespace
