// interpcopR: the bilinearly interpolated empirical copula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "cumulon.h"
#include "host_vector.h"
#include "interpolated_copula.h"

namespace {

using testsupport::HostVector;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Layout {
  std::vector<double> xval, yval;
  std::vector<int32_t> yrank;
};

struct Result {
  std::vector<double> cop;
  std::string out, err;
};

// One call through the core, every vector in its own exactly-sized block; nval is the
// layout's length unless given.
Result evaluate(const Layout &l, const std::vector<double> &u, const std::vector<double> &v,
                int32_t nval = -1) {
  if (nval == -1) nval = static_cast<int32_t>(l.xval.size());
  HostVector<double> xv(l.xval), yv(l.yval), pu(u), pv(v), cop(u.size(), 777.0);
  HostVector<int32_t> yr(l.yrank);
  const auto npts = static_cast<int32_t>(u.size());
  const auto captured = testsupport::captureStreams([&] {
    cumulon_core::interpcopR({xv.data(), xv.size()}, {yv.data(), yv.size()}, {yr.data(), yr.size()},
                             nval, {pu.data(), pu.size()}, {pv.data(), pv.size()}, npts,
                             {cop.data(), cop.size()});
  });
  EXPECT_TRUE(xv.intact() && yv.intact() && yr.intact() && pu.intact() && pv.intact() &&
              cop.intact());
  return {cop.values(), captured.out, captured.err};
}

// Two sample points, (0.3, 0.7) at index 1 and (0.6, 0.2) at index 2; ncell = 2.
Layout twoPoints() {
  return {{0.0, 0.3, 0.6, 1.0}, {0.0, 0.2, 0.7, 1.0}, {0, 2, 1, 3}};
}

TEST(InterpcopR, TwoPointFixture) {
  struct Point {
    double u, v, expected;
  };
  const std::vector<Point> points = {
      {0.25, 0.75, 0.125},  // interior, only sample 1 counted at (1, 2)
      {0.75, 0.25, 0.125},  // interior: sample 2 = max(I, J) + 1 lies below corner (2, 1)
      {0.9, 0.9, 0.8},      // on the lower Frechet bound u + v - 1
      {0.5, 0.5, 0.0},      // grid node (1, 1)
      {1.0, 1.0, 1.0},      // grid node (2, 2)
      {1.6, 0.25, 0.25},    // u-edge
      {0.75, 1.6, 0.75},    // v-edge
      {1.6, 1.6, 1.0},      // upper corner: the copula is 1 there
  };
  std::vector<double> u, v;
  for (const Point &p : points) {
    u.push_back(p.u);
    v.push_back(p.v);
  }
  const Result r = evaluate(twoPoints(), u, v);
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(r.cop[i], points[i].expected, 1e-15) << "(" << u[i] << ", " << v[i] << ")";
  EXPECT_EQ(r.cop[0], 0.125);  // exact where every quantity is a binary fraction
  EXPECT_EQ(r.cop[1], 0.125);
  EXPECT_EQ(r.cop[7], 1.0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Through the export: sizes read once, the same vectors handed on, the line on stderr.
TEST(InterpcopR, ExportPassesItsArgumentsThrough) {
  const Layout l = twoPoints();
  HostVector<double> xv(l.xval), yv(l.yval), u({0.75, 2.0}), v({0.25, 0.25}), cop(2, 0.0);
  HostVector<int32_t> yr(l.yrank), nval({4}), npts({2});
  const auto c = testsupport::captureStreams([&] {
    ::interpcopR(xv.data(), yv.data(), yr.data(), nval.data(), u.data(), v.data(), npts.data(),
                 cop.data());
  });
  EXPECT_EQ(cop[0], 0.125);
  EXPECT_TRUE(std::isnan(cop[1]));
  EXPECT_EQ(c.err, "Problem in I and J: I 4   J 0  ");
  EXPECT_EQ(c.out, "");
  EXPECT_TRUE(xv.intact() && yv.intact() && yr.intact() && u.intact() && v.intact() &&
              cop.intact());
}

TEST(InterpcopR, EmptyBatchWritesAndPrintsNothing) {
  for (int32_t npts : {0, -1, std::numeric_limits<int32_t>::min()}) {
    const Layout l = twoPoints();
    HostVector<double> xv(l.xval), yv(l.yval), none(0);
    HostVector<int32_t> yr(l.yrank);
    const auto c = testsupport::captureStreams([&] {
      cumulon_core::interpcopR({xv.data(), 4}, {yv.data(), 4}, {yr.data(), 4}, 4, {}, {}, npts,
                               {none.data(), 0});
    });
    EXPECT_EQ(c.out + c.err, "") << npts;
  }
}

// Out-of-range cells, NaN and huge coordinates included: one line each on stderr, in point
// order and without line ends, and NaN for the point; the other points are unaffected.
TEST(InterpcopR, OutOfRangeCellsPrintAndGiveNaN) {
  struct Point {
    double u, v;
    const char *line;  // nullptr: in range
  };
  const std::vector<Point> points = {
      {2.0, 0.25, "Problem in I and J: I 4   J 0  "},
      {0.25, 0.75, nullptr},
      {-0.1, 0.5, "Problem in I and J: I -1   J 1  "},
      {0.5, 2.0, "Problem in I and J: I 1   J 4  "},
      {kNaN, 0.5, "Problem in I and J: I -2147483648   J 1  "},
      {0.5, kNaN, "Problem in I and J: I 1   J -2147483648  "},
      {1e300, -1e300, "Problem in I and J: I 2147483647   J -2147483648  "},
      {kInf, 0.5, "Problem in I and J: I 2147483647   J 1  "},
      {-kInf, 0.5, "Problem in I and J: I -2147483648   J 1  "},
      {1.6, 1.6, nullptr},
  };
  std::vector<double> u, v;
  std::string lines;
  for (const Point &p : points) {
    u.push_back(p.u);
    v.push_back(p.v);
    if (p.line != nullptr) lines += p.line;
  }
  const Result r = evaluate(twoPoints(), u, v);
  EXPECT_EQ(r.err, lines);
  EXPECT_EQ(r.out, "");
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].line != nullptr)
      EXPECT_TRUE(std::isnan(r.cop[i])) << i;
    else
      EXPECT_FALSE(std::isnan(r.cop[i])) << i;
  }
  EXPECT_EQ(r.cop[1], 0.125);
  EXPECT_EQ(r.cop[9], 1.0);
}

// Fewer than three entries leave no grid cell: NaN for every point, nothing printed, and
// (exactly-sized, possibly empty vectors) nothing read from the layout.
TEST(InterpcopR, TooShortLayoutGivesNaN) {
  for (int32_t nval : {2, 1, 0, -1, std::numeric_limits<int32_t>::min()}) {
    const std::size_t n = nval > 0 ? static_cast<std::size_t>(nval) : 0;
    Layout l{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::vector<int32_t>(n, 0)};
    const Result r = evaluate(l, {0.5, 0.0, 3.0, kNaN}, {0.5, 1.0, -1.0, 0.5}, nval);
    for (double c : r.cop) EXPECT_TRUE(std::isnan(c)) << nval;
    EXPECT_EQ(r.out + r.err, "") << nval;
  }
}

// A yrank entry that is no index into yval is never followed: that sample counts as lying
// above every second-coordinate threshold. Sample 2 of the fixture becomes invisible to
// every Y test, and so does the closing sentinel that the u-edge case visits; the v-edge
// case tests no Y and keeps its value.
TEST(InterpcopR, OutOfRangeRankCountsAboveEveryThreshold) {
  const std::vector<double> u = {0.75, 0.9, 1.6, 1.6, 0.75, 1.0};
  const std::vector<double> v = {0.25, 0.9, 0.25, 0.75, 1.6, 1.0};
  const std::vector<double> expected = {0.0, 0.4, 0.0, 0.25, 0.75, 0.5};
  for (int32_t bad :
       {-1, 4, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    Layout l = twoPoints();
    l.yrank[2] = bad;
    l.yrank[3] = bad;
    const Result r = evaluate(l, u, v);
    for (std::size_t i = 0; i < u.size(); ++i)
      EXPECT_NEAR(r.cop[i], expected[i], 1e-15) << "rank " << bad << " point " << i;
    EXPECT_EQ(r.out + r.err, "");
  }
}

// ---- Properties on random samples ------------------------------------------------------

struct Sample {
  Layout layout;
  int32_t n;
  std::vector<int32_t> rankY;  // rankY[a] = 1-based y rank of the point with x rank a + 1
};

Sample randomSample(int32_t n, std::mt19937 &gen) {
  std::uniform_real_distribution<double> unit(0.001, 0.999);
  std::vector<double> xs(n), ys(n);
  for (double &x : xs) x = unit(gen);
  for (double &y : ys) y = unit(gen);
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  std::vector<int32_t> perm(n);
  std::iota(perm.begin(), perm.end(), 1);
  std::shuffle(perm.begin(), perm.end(), gen);
  Sample s;
  s.n = n;
  s.rankY = perm;
  s.layout.xval.push_back(0.0);
  s.layout.yval.push_back(0.0);
  s.layout.yrank.push_back(0);
  for (int32_t a = 0; a < n; ++a) {
    s.layout.xval.push_back(xs[a]);
    s.layout.yval.push_back(ys[a]);
    s.layout.yrank.push_back(perm[a]);
  }
  s.layout.xval.push_back(1.0);
  s.layout.yval.push_back(1.0);
  s.layout.yrank.push_back(n + 1);
  return s;
}

// The empirical copula at grid node (p/n, q/n), counted directly from the ranks.
double empiricalCopula(const Sample &s, int32_t p, int32_t q) {
  int32_t c = 0;
  for (int32_t a = 0; a < p; ++a) c += s.rankY[a] <= q ? 1 : 0;
  return static_cast<double>(c) / s.n;
}

class InterpcopRProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_ = std::random_device{}();
    std::printf("seed %u\n", seed_);
    gen_.seed(seed_);
  }
  unsigned seed_ = 0;
  std::mt19937 gen_;
};

const int32_t kSizes[] = {1, 2, 3, 7, 16, 61};

TEST_F(InterpcopRProperties, EqualsTheEmpiricalCopulaAtGridNodes) {
  for (int32_t n : kSizes) {
    const Sample s = randomSample(n, gen_);
    std::vector<double> u, v;
    for (int32_t p = 0; p <= n; ++p)
      for (int32_t q = 0; q <= n; ++q) {
        u.push_back(static_cast<double>(p) / n);
        v.push_back(static_cast<double>(q) / n);
      }
    const Result r = evaluate(s.layout, u, v);
    std::size_t i = 0;
    for (int32_t p = 0; p <= n; ++p)
      for (int32_t q = 0; q <= n; ++q, ++i)
        ASSERT_NEAR(r.cop[i], empiricalCopula(s, p, q), 1e-12)
            << "seed " << seed_ << " n " << n << " node " << p << "," << q;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(InterpcopRProperties, LiesBetweenTheFrechetBounds) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t n : kSizes) {
    const Sample s = randomSample(n, gen_);
    std::vector<double> u(2000), v(2000);
    for (std::size_t i = 0; i < u.size(); ++i) {
      u[i] = unit(gen_);
      v[i] = unit(gen_);
    }
    const Result r = evaluate(s.layout, u, v);
    for (std::size_t i = 0; i < u.size(); ++i) {
      ASSERT_GE(r.cop[i], std::max(u[i] + v[i] - 1.0, 0.0) - 1e-12)
          << "seed " << seed_ << " n " << n << " (" << u[i] << ", " << v[i] << ")";
      ASSERT_LE(r.cop[i], std::min(u[i], v[i]) + 1e-12)
          << "seed " << seed_ << " n " << n << " (" << u[i] << ", " << v[i] << ")";
    }
  }
}

TEST_F(InterpcopRProperties, IsTwoIncreasingOnRandomRectangles) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t n : kSizes) {
    const Sample s = randomSample(n, gen_);
    std::vector<double> u, v;
    for (int k = 0; k < 1000; ++k) {
      double u1 = unit(gen_), u2 = unit(gen_), v1 = unit(gen_), v2 = unit(gen_);
      if (u1 > u2) std::swap(u1, u2);
      if (v1 > v2) std::swap(v1, v2);
      u.insert(u.end(), {u1, u1, u2, u2});
      v.insert(v.end(), {v1, v2, v1, v2});
    }
    const Result r = evaluate(s.layout, u, v);
    for (std::size_t k = 0; k < u.size(); k += 4) {
      const double volume = r.cop[k + 3] - r.cop[k + 2] - r.cop[k + 1] + r.cop[k];
      ASSERT_GE(volume, -1e-12) << "seed " << seed_ << " n " << n << " rectangle [" << u[k] << ", "
                                << u[k + 3] << "] x [" << v[k] << ", " << v[k + 3] << "]";
    }
  }
}

}  // namespace
