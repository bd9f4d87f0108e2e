// Cross-validation of the bandwidth (hosts/native/bandwidth_selection.h): each local constant
// held-out estimate bit for bit kreg's call on the other rows, on every kernel, and each local
// linear one a direct weighted least-squares fit on the other rows; the choice the same after
// shuffling the rows and on any thread count, above the subsample threshold too; near the
// brute-force optimum on a sine set and near statsmodels' cv_ls on faithful, for both fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bandwidth_selection.h"
#include "kernel_regression.h"
#include "kernel_weights.h"
#include "normal_equations.h"
#include "smoothel.h"

namespace {

using namespace cumulon_host;

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::uint64_t printedSeed() {
  const std::uint64_t seed = std::random_device{}();
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  return seed;
}

cumulon_kreg_options optionsFor(std::int32_t kernel, std::int32_t threads) {
  cumulon_kreg_options o;
  cumulon_kreg_options_init(&o);
  o.kernel = kernel;
  o.threads = threads;
  return o;
}

// The rows of x (n-by-d) and y in the order by value, as cross-validation holds them.
CvRows sortedRows(const std::vector<double> &x, const std::vector<double> &y, std::size_t d) {
  const std::size_t n = y.size();
  const std::vector<std::uint32_t> order = rowsByValue(x.data(), y.data(), n, d);
  CvRows s;
  s.m = n;
  s.d = d;
  s.z.resize(n * d);
  s.y.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    s.y[j] = y[order[j]];
    for (std::size_t k = 0; k < d; ++k) s.z[j + n * k] = x[order[j] + n * k];
  }
  return s;
}

TEST(BandwidthSelection, HeldOutEstimatesAreKregsCallsOnTheOtherRows) {
  std::mt19937_64 rng(printedSeed());
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const KernelEntry &kernel : kKernels)
    for (std::size_t d : {1, 2}) {
      SCOPED_TRACE(testing::Message() << kernel.name << " d " << d);
      const std::size_t n = 150;
      std::vector<double> x(n * d), y(n);
      for (std::size_t i = 0; i < n; ++i) {
        // Rounded coordinates give ties and exact distances at the candidates' radii.
        for (std::size_t k = 0; k < d; ++k)
          x[i + n * k] = i % 4 == 0 ? std::round(u(rng) * 8) / 8 : u(rng);
        y[i] = std::sin(6 * x[i]) + u(rng) - 0.5;
      }
      x[n - 1] = 3.0;  // alone: no weight at the small candidates of the compact kernels
      // Alone too: at h = 1/64, only subnormal Gaussian weights (t near 1400), which must
      // still be summed.
      x[n - 2] = -4.7;
      const CvRows s = sortedRows(x, y, d);
      const std::vector<double> h{0.25, 0.0625, 0.015625, 0.0001};
      std::vector<double> est(n * h.size());
      leaveOneOutRows(s, kernel, 0, h, 0, n, est.data());
      const std::int32_t m = static_cast<std::int32_t>(n - 1), nd = static_cast<std::int32_t>(d),
                         one = 1;
      std::vector<double> tx(static_cast<std::size_t>(m) * d), ty(static_cast<std::size_t>(m)),
          point(d);
      int noWeight = 0;
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0, o = 0; j < n; ++j) {
          if (j == i) continue;
          for (std::size_t k = 0; k < d; ++k)
            tx[o + static_cast<std::size_t>(m) * k] = s.z[j + n * k];
          ty[o++] = s.y[j];
        }
        for (std::size_t k = 0; k < d; ++k) point[k] = s.z[i + n * k];
        for (std::size_t c = 0; c < h.size(); ++c) {
          const double unwritten = -4242.0;
          double want = unwritten;
          kreg(tx.data(), ty.data(), point.data(), &want, &m, &nd, &one, &kernel.code, &h[c]);
          const double got = est[i * h.size() + c];
          if (want == unwritten) {
            ++noWeight;
            EXPECT_TRUE(std::isnan(got)) << "row " << i << " h " << h[c];
          } else {
            EXPECT_TRUE(sameBits(got, want))
                << "row " << i << " h " << h[c] << ": " << got << " kreg " << want;
          }
        }
      }
      if (kernel.compact) EXPECT_GT(noWeight, 0);
    }
}

// The local linear fit at row i from every other row, by the normal equations of
// sum w (y - a - b . (x - x_i))^2 in long double, with the weights the kernel gives in double
// (so that which rows have weight is the library's). NaN where fewer than d + 1 rows have
// weight, their weight sum is below the least full Gaussian weight, or they span no line
// (plane).
double directLeaveOneOutLinear(const CvRows &s, const KernelEntry &kernel, double h,
                               std::size_t i) {
  const std::size_t m = s.m, d = s.d, p = d + 1;
  const PairWeight weight(kernel, h);
  std::vector<double> point(d);
  for (std::size_t k = 0; k < d; ++k) point[k] = s.z[i + m * k];
  std::vector<long double> a(p * (p + 1), 0), row(p);  // a: [X'WX | X'Wy], row-major
  double total = 0;
  std::size_t withWeight = 0;
  for (std::size_t j = 0; j < m; ++j) {
    if (j == i) continue;
    const double w = weight(squaredDistance(s.z.data(), m, j, d, point.data()));
    if (w == 0) continue;
    total += w;
    ++withWeight;
    row[0] = 1;
    for (std::size_t k = 0; k < d; ++k)
      row[k + 1] = static_cast<long double>(s.z[j + m * k]) - point[k];
    for (std::size_t r = 0; r < p; ++r) {
      for (std::size_t c = 0; c < p; ++c) a[r * (p + 1) + c] += w * row[r] * row[c];
      a[r * (p + 1) + p] += w * row[r] * s.y[j];
    }
  }
  if (withWeight < p || total < kLeastFullWeight) return std::nan("");
  // A pivot that elimination leaves at rounding level (ties, points on a line): singular.
  return static_cast<double>(testsupport::normalEquationsIntercept(std::move(a), p, 1e-9L));
}

// Local linear held-out fits and scores against the direct fit of each row on the others: on
// smooth data, with ties, with a lone row that compact kernels leave without a fit at the
// small bandwidths (whose score is then +infinity), and with a lone Gaussian row whose
// neighbours all lie to one side far away (its offsets alike, the moments' digits at stake).
TEST(BandwidthSelection, LocalLinearHeldOutFitsAreDirectWeightedLeastSquares) {
  std::mt19937_64 rng(printedSeed());
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (std::int32_t code : {1, 3, 4, 7})
    for (std::size_t d : {1, 2}) {
      const KernelEntry &kernel = *kernelEntry(code);
      SCOPED_TRACE(testing::Message() << kernel.name << " d " << d);
      const std::size_t n = 160;
      std::vector<double> x(n * d), y(n);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < d; ++k)
          x[i + n * k] = i % 5 == 0 ? std::round(u(rng) * 8) / 8 : u(rng);
        y[i] = 2 + std::sin(6 * x[i]) + (d == 2 ? x[i + n] * x[i + n] : 0.0) + u(rng) - 0.5;
      }
      x[n - 1] = 3.0;
      x[n - 2] = -1.5;
      const CvRows s = sortedRows(x, y, d);
      const std::vector<double> h{0.64, 0.25, 0.09, 0.0225};
      std::vector<double> est(n * h.size()), scores;
      leaveOneOutRows(s, kernel, 1, h, 0, n, est.data());
      ASSERT_EQ(leaveOneOutScores(s, kernel, 1, h, 3, Callbacks{}, 0, 0, scores), CUMULON_HOST_OK);
      int undefined = 0;
      for (std::size_t c = 0; c < h.size(); ++c) {
        long double sum = 0;
        bool defined = true;
        for (std::size_t i = 0; i < n; ++i) {
          const double want = directLeaveOneOutLinear(s, kernel, h[c], i);
          const double got = est[i * h.size() + c];
          if (std::isnan(want)) {
            defined = false;
            ++undefined;
            EXPECT_TRUE(std::isnan(got)) << "row " << i << " h " << h[c] << ": " << got;
            continue;
          }
          // On the responses' scale (about 2): a fit near 0 has no relative precision to hold.
          EXPECT_NEAR(got, want, 1e-9 * 2) << "row " << i << " h " << h[c];
          sum += (static_cast<long double>(s.y[i]) - want) * (s.y[i] - want);
        }
        if (defined) {
          const double direct = static_cast<double>(sum / n);
          EXPECT_NEAR(scores[c], direct, 1e-9 * direct) << "h " << h[c];
        } else {
          EXPECT_EQ(scores[c], INFINITY) << "h " << h[c];
        }
      }
      if (kernel.compact) EXPECT_GT(undefined, 0);
    }
}

struct Choice {
  cumulon_cv_result r;
  std::vector<double> scale;
};

Choice choose(const std::vector<double> &x, const std::vector<double> &y, std::size_t d,
              std::int32_t kernel, std::int32_t threads, std::size_t maxRows = kCvMaxRows,
              std::int32_t degree = 0) {
  Choice c{{}, std::vector<double>(d)};
  cumulon_kreg_options o = optionsFor(kernel, threads);
  o.degree = degree;
  EXPECT_EQ(chooseBandwidth(x.data(), y.data(), y.size(), d, o, maxRows, c.scale.data(), c.r),
            CUMULON_HOST_OK);
  return c;
}

void expectSame(const Choice &a, const Choice &b) {
  EXPECT_TRUE(sameBits(a.r.bandwidth, b.r.bandwidth)) << a.r.bandwidth << " " << b.r.bandwidth;
  EXPECT_TRUE(sameBits(a.r.score, b.r.score));
  EXPECT_EQ(a.r.rows, b.r.rows);
  EXPECT_EQ(a.r.flags, b.r.flags);
  for (std::size_t k = 0; k < a.scale.size(); ++k) EXPECT_TRUE(sameBits(a.scale[k], b.scale[k]));
}

TEST(BandwidthSelection, NeitherRowOrderNorThreadsChangeTheChoice) {
  std::mt19937_64 rng(printedSeed());
  std::normal_distribution<double> g(0.0, 1.0);
  const std::size_t n = 700, d = 2;
  std::vector<double> x(n * d), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = std::round(g(rng) * 20) / 20;  // ties in the first predictor
    x[i + n] = 50 * g(rng);
    y[i] = std::sin(x[i]) + x[i + n] / 50 + 0.2 * g(rng);
  }
  std::vector<std::size_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = i;
  std::shuffle(perm.begin(), perm.end(), rng);
  std::vector<double> xs(n * d), ys(n);
  for (std::size_t i = 0; i < n; ++i) {
    ys[i] = y[perm[i]];
    for (std::size_t k = 0; k < d; ++k) xs[i + n * k] = x[perm[i] + n * k];
  }
  for (std::int32_t degree : {0, 1})
    for (std::int32_t kernel : {4, 7}) {
      SCOPED_TRACE(testing::Message() << "kernel " << kernel << " degree " << degree);
      const Choice base = choose(x, y, d, kernel, 1, kCvMaxRows, degree);
      EXPECT_TRUE(std::isfinite(base.r.bandwidth));
      EXPECT_EQ(base.r.rows, static_cast<std::int64_t>(n));
      expectSame(base, choose(xs, ys, d, kernel, 5, kCvMaxRows, degree));
      // Above the subsample threshold (lowered here): the same sample of rows whatever their
      // order, carried to n rows.
      const Choice sub = choose(x, y, d, kernel, 3, 250, degree);
      EXPECT_EQ(sub.r.rows, 250);
      EXPECT_TRUE(sub.r.flags & CUMULON_CV_SUBSAMPLE);
      expectSame(sub, choose(xs, ys, d, kernel, 1, 250, degree));
    }
  // Several predictors are each on the scale of their own standard deviation: a column in
  // other units (times 1000) leaves the factor as it was, up to the rounding of the scaling.
  std::vector<double> x1000 = x;
  for (std::size_t i = 0; i < n; ++i) x1000[i + n] *= 1024;  // exact, so the factor is too
  const Choice a = choose(x, y, d, 7, 4), b = choose(x1000, y, d, 7, 4);
  EXPECT_EQ(a.r.factor, b.r.factor);
  EXPECT_EQ(b.scale[1], 1024 * a.scale[1]);
}

TEST(BandwidthSelection, SineChoiceIsNearTheBruteForceOptimum) {
  const std::uint64_t seed = 20260101;
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, 0.3);
  const std::size_t n = 2000;
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = u(rng);
    y[i] = std::sin(6 * x[i]) + g(rng);
  }
  // The scan: 300 bandwidths evenly spaced in log from 0.004 to 0.4 (1.6 % apart), scored
  // over all rows in one pass.
  const CvRows s = sortedRows(x, y, 1);
  std::vector<double> b, h, scores;
  for (int k = 299; k >= 0; --k) b.push_back(0.004 * std::pow(100.0, k / 299.0));
  for (double v : b) h.push_back(v * v);
  for (std::int32_t degree : {0, 1})
    for (std::int32_t kernel : {4, 7}) {
      const Choice c = choose(x, y, 1, kernel, 4, kCvMaxRows, degree);
      ASSERT_EQ(leaveOneOutScores(s, *kernelEntry(kernel), degree, h, 4, Callbacks{}, 0, 0, scores),
                CUMULON_HOST_OK);
      const std::size_t at =
          static_cast<std::size_t>(std::min_element(scores.begin(), scores.end()) - scores.begin());
      std::printf("degree %d kernel %d: chose %.6g (score %.8g), scan optimum %.6g (score %.8g)\n",
                  degree, kernel, c.r.bandwidth, c.r.score, b[at], scores[at]);
      EXPECT_NEAR(c.r.bandwidth, b[at], 0.05 * b[at]);
    }
}

std::vector<double> faithfulColumn(int column) {
  std::ifstream in(CUMULON_FAITHFUL_CSV);
  std::string line;
  std::getline(in, line);
  std::vector<double> v;
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    double a = 0, b = 0;
    fields >> a >> b;
    v.push_back(column == 0 ? a : b);
  }
  return v;
}

// statsmodels 0.14's KernelReg(y, x, var_type="c", reg_type="lc" or "ll", bw="cv_ls"), whose
// Gaussian bandwidth is the standard deviation as ours (bench/compare_python.py runs it).
// The local linear score of waiting on eruptions is flat about its optimum (statsmodels'
// 0.4419 is the optimum of a fine scan), and the refinement stops at 0.411, where a parabola
// over its wide bracket puts the vertex: 7 % lower, its score 0.03 % higher. Hence each
// case's tolerance, and the score at our choice against the score at statsmodels'.
TEST(BandwidthSelection, FaithfulChoiceIsNearStatsmodelsCvLs) {
  const std::vector<double> eruptions = faithfulColumn(0), waiting = faithfulColumn(1);
  ASSERT_EQ(eruptions.size(), 272U);
  struct Case {
    std::int32_t degree;
    const std::vector<double> &x, &y;
    const char *name;
    double statsmodels, tolerance;
  };
  for (const Case &c :
       {Case{0, eruptions, waiting, "waiting ~ eruptions", 0.26143027405007496, 0.05},
        Case{0, waiting, eruptions, "eruptions ~ waiting", 3.7798958273499292, 0.05},
        Case{1, eruptions, waiting, "waiting ~ eruptions", 0.4419178610743553, 0.1},
        Case{1, waiting, eruptions, "eruptions ~ waiting", 2.740816461482302, 0.05}}) {
    const Choice ours = choose(c.x, c.y, 1, 7, 2, kCvMaxRows, c.degree);
    std::vector<double> theirs;
    ASSERT_EQ(leaveOneOutScores(sortedRows(c.x, c.y, 1), *kernelEntry(7), c.degree,
                                {c.statsmodels * c.statsmodels}, 1, Callbacks{}, 0, 0, theirs),
              CUMULON_HOST_OK);
    std::printf("degree %d, %s: %.6g, statsmodels %.6g (ratio %.4f), scores %.8g and %.8g\n",
                c.degree, c.name, ours.r.bandwidth, c.statsmodels, ours.r.bandwidth / c.statsmodels,
                ours.r.score, theirs[0]);
    EXPECT_NEAR(ours.r.bandwidth, c.statsmodels, c.tolerance * c.statsmodels) << c.name;
    EXPECT_LT(ours.r.score, theirs[0] * 1.001) << c.name;
  }
}

TEST(BandwidthSelection, ArgumentsAndFlags) {
  std::vector<double> x{1, 2, 3, 4, 5}, y{1, 0, 1, 0, 1}, scale(1);
  cumulon_cv_result r;
  cumulon_kreg_options o = optionsFor(7, 1);
  EXPECT_EQ(cumulon_bandwidth_cv(x.data(), y.data(), 5, 1, &o, scale.data(), &r), CUMULON_HOST_OK);
  EXPECT_TRUE(std::isfinite(r.bandwidth));
  EXPECT_EQ(scale[0], 1.0);
  EXPECT_EQ(cumulon_bandwidth_cv(x.data(), y.data(), 1, 1, &o, scale.data(), &r),
            CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_TRUE(std::isnan(r.bandwidth));
  o.degree = 2;
  EXPECT_EQ(cumulon_bandwidth_cv(x.data(), y.data(), 5, 1, &o, scale.data(), &r),
            CUMULON_HOST_BAD_ARGUMENT);
  o.degree = 0;
  std::vector<double> withNaN = x;
  withNaN[2] = std::nan("");
  EXPECT_EQ(cumulon_bandwidth_cv(withNaN.data(), y.data(), 5, 1, &o, scale.data(), &r),
            CUMULON_HOST_BAD_ARGUMENT);
  const std::vector<double> constant(5, 2.0);
  EXPECT_EQ(cumulon_bandwidth_cv(constant.data(), y.data(), 5, 1, &o, scale.data(), &r),
            CUMULON_HOST_OK);
  EXPECT_EQ(r.flags, CUMULON_CV_CONSTANT);
  EXPECT_TRUE(std::isnan(r.bandwidth));
  EXPECT_TRUE(std::isnan(scale[0]));  // written, though there is no scale to give
  // An outlier beyond twice the standard deviation from every other row: no compact
  // candidate reaches it when it is held out.
  const std::vector<double> outlier{0, 0, 0, 0, 0, 0, 0, 0, 0, 1e6};
  const std::vector<double> y10(10, 1.0);
  std::vector<double> s1(1);
  o.kernel = 1;
  EXPECT_EQ(cumulon_bandwidth_cv(outlier.data(), y10.data(), 10, 1, &o, s1.data(), &r),
            CUMULON_HOST_OK);
  EXPECT_EQ(r.flags, CUMULON_CV_NO_WEIGHT);
  EXPECT_TRUE(std::isnan(r.bandwidth));
  // Two groups of tied values 3 apart: below a radius of 3 each held-out row sees its own
  // group only, which has weight (a local constant) but no line to fit, so a local linear
  // choice must reach the other group.
  const std::vector<double> groups{0, 0, 0, 0, 0, 3, 3, 3, 3, 3},
      groupsY{0, 0.1, 0.2, 0.1, 0, 1, 1.1, 1.2, 1.1, 1};
  o.degree = 1;
  EXPECT_EQ(cumulon_bandwidth_cv(groups.data(), groupsY.data(), 10, 1, &o, s1.data(), &r),
            CUMULON_HOST_OK);
  EXPECT_GT(r.bandwidth, 3.0);
  EXPECT_EQ(r.flags, 0);
  // Magnitudes at the ends of the doubles: defined, whatever the outcome.
  const std::vector<double> ex{-1e308, -1e-310, 0.0, 4e-320, 1e-300, 1.0, 1e308, 1e308},
      ey{1e308, -1e308, 1.0, 2.0, -3.0, 0.5, 1e-320, 7.0};
  for (std::int32_t degree : {0, 1})
    for (const KernelEntry &k : kKernels) {
      o.kernel = k.code;
      o.degree = degree;
      EXPECT_EQ(cumulon_bandwidth_cv(ex.data(), ey.data(), 8, 1, &o, s1.data(), &r),
                CUMULON_HOST_OK);
      EXPECT_EQ(cumulon_bandwidth_cv(ex.data() + 1, ey.data() + 1, 6, 1, &o, s1.data(), &r),
                CUMULON_HOST_OK);
    }
  o.degree = 0;
  // Progress rises to its total, on the calling thread.
  struct Seen {
    std::int64_t last = 0, total = -1;
  } seen;
  o.kernel = 7;
  o.threads = 3;
  o.progress = [](void *c, std::int64_t done, std::int64_t total) {
    Seen &s = *static_cast<Seen *>(c);
    EXPECT_GE(done, s.last);
    s.last = done;
    s.total = total;
  };
  o.progress_context = &seen;
  std::vector<double> wide(300), wideY(300);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<double>(i * i % 97);
    wideY[i] = std::sin(wide[i]);
  }
  EXPECT_EQ(cumulon_bandwidth_cv(wide.data(), wideY.data(), 300, 1, &o, s1.data(), &r),
            CUMULON_HOST_OK);
  EXPECT_EQ(seen.last, seen.total);
  EXPECT_GT(seen.total, 0);
  o.progress = nullptr;
  o.interrupt = [](void *) -> std::int32_t { return 1; };
  EXPECT_EQ(cumulon_bandwidth_cv(x.data(), y.data(), 5, 1, &o, scale.data(), &r),
            CUMULON_HOST_INTERRUPTED);
}

// Columns at the ends of the double range: their spread is real, however the squares of their
// deviations would round, and a refinement whose one candidate squares past the doubles is
// scored +infinity, not handed on empty.
TEST(BandwidthSelection, ColumnsAtTheEndsOfTheDoubleRange) {
  const std::vector<double> y{1, 1, 1, 1}, y2{0, 1, 0, 1};
  for (double a : {5.5e153, 6e153, 1e-170, 1e300}) {
    const std::vector<double> x{0, a, 2 * a, 3 * a};
    for (std::int32_t degree : {0, 1})
      for (std::int32_t kernel : {4, 7}) {
        cumulon_kreg_options o = optionsFor(kernel, 1);
        o.degree = degree;
        std::vector<double> scale(1, -1.0);
        cumulon_cv_result r;
        for (const std::vector<double> *resp : {&y, &y2}) {
          ASSERT_EQ(cumulon_bandwidth_cv(x.data(), resp->data(), 4, 1, &o, scale.data(), &r),
                    CUMULON_HOST_OK)
              << a << " " << kernel << " degree " << degree;
          EXPECT_EQ(r.flags & CUMULON_CV_CONSTANT, 0) << a << " " << kernel;
          EXPECT_EQ(scale[0], 1.0);
        }
      }
  }
}

}  // namespace
