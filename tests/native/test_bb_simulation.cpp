// Simulation of the BB families by the conditional method (bb_copulas.h), through the
// library's inverseDerivPhiBB: uniform margins, Kendall's tau and the copula itself recovered
// from 1e5 points of each case; the sample fixed by the seed alone; every point settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bb_cases.h"
#include "bb_copulas.h"
#include "bb_families.h"
#include "bb_sample_stats.h"
#include "cumulon.h"

namespace {

constexpr std::uint64_t kSeed = 20261231;

using cumulon_host::bb::Copula;
using cumulon_host::bb::findFamily;

struct Sample {
  std::vector<double> u, v;
  cumulon_bb_counts counts{};
  int status = -1;
};

Sample simulate(const bb_test::Case &c, std::int64_t n, std::uint64_t seed, int threads) {
  Sample s;
  s.u.resize(static_cast<std::size_t>(n));
  s.v.resize(static_cast<std::size_t>(n));
  s.status = cumulon_bb_simulate(c.family, c.delta, c.theta, n, seed, threads, inverseDerivPhiBB,
                                 nullptr, nullptr, s.u.data(), s.v.data(), &s.counts);
  return s;
}

TEST(BbSimulation, RecoversMarginsTauAndCopula) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  constexpr std::int64_t n = 100000;
  for (const auto &c : bb_test::cases()) {
    const Copula k(*findFamily(c.family), c.delta, c.theta);
    const Sample s = simulate(c, n, kSeed, 4);
    ASSERT_EQ(s.status, CUMULON_BB_OK);
    const std::string name = findFamily(c.family)->name + (" " + std::to_string(c.delta)) + " " +
                             std::to_string(c.theta);
    EXPECT_EQ(s.counts.library + s.counts.refined + s.counts.overflow, n) << name;
    EXPECT_LE(s.counts.rejected, s.counts.refined) << name;
    std::printf("%s: library %lld refined %lld (status 1 rejected %lld) overflow %lld\n",
                name.c_str(), static_cast<long long>(s.counts.library),
                static_cast<long long>(s.counts.refined), static_cast<long long>(s.counts.rejected),
                static_cast<long long>(s.counts.overflow));
    // Kolmogorov-Smirnov at the 0.1% level.
    const double critical = 1.95 / std::sqrt(static_cast<double>(n));
    EXPECT_LT(bb_test::ksUniform(s.u), critical) << name;
    EXPECT_LT(bb_test::ksUniform(s.v), critical) << name;
    // tau-hat's standard error from its Hoeffding projection 4 C(u, v) - 2u - 2v + 1 - tau:
    // var(tau-hat) = 4 var(projection) / n.
    const double tau = k.tau();
    double sum = 0.0, sum2 = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
      const double h = 4.0 * k.cdf(s.u[i], s.v[i]) - 2.0 * s.u[i] - 2.0 * s.v[i] + 1.0 - tau;
      sum += h;
      sum2 += h * h;
    }
    const double var = sum2 / n - (sum / n) * (sum / n);
    const double se = 2.0 * std::sqrt(var / n);
    EXPECT_NEAR(bb_test::kendallTau(s.u, s.v), tau, 4.0 * se) << name << " se " << se;
    for (double a : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      for (double b : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        std::int64_t below = 0;
        for (std::int64_t i = 0; i < n; ++i) below += (s.u[i] <= a && s.v[i] <= b) ? 1 : 0;
        EXPECT_NEAR(static_cast<double>(below) / n, k.cdf(a, b), 0.01)
            << name << " " << a << " " << b;
      }
    }
  }
}

// The batches carry their own streams, so the thread count changes nothing, not even the
// last bit; a different seed changes everything.
TEST(BbSimulation, TheSeedAloneFixesTheSample) {
  const bb_test::Case c{2, 1.0, 1.0};
  const std::int64_t n = 3 * 4096 + 17;  // batches of 4096 and a short one
  const Sample one = simulate(c, n, kSeed, 1);
  const Sample four = simulate(c, n, kSeed, 4);
  const Sample other = simulate(c, n, kSeed + 1, 4);
  ASSERT_EQ(one.status, CUMULON_BB_OK);
  EXPECT_EQ(one.u, four.u);
  EXPECT_EQ(one.v, four.v);
  EXPECT_EQ(one.counts.refined, four.counts.refined);
  std::int64_t same = 0;
  for (std::size_t i = 0; i < one.u.size(); ++i) same += one.u[i] == other.u[i] ? 1 : 0;
  EXPECT_EQ(same, 0);
  // A longer sample starts with the shorter one: u exactly, v exactly over the whole
  // batches (the library's solutions in a batch depend on the batch's other targets, its
  // starting points, in the last bits).
  const Sample longer = simulate(c, n + 5000, kSeed, 2);
  EXPECT_TRUE(std::equal(one.u.begin(), one.u.end(), longer.u.begin()));
  EXPECT_TRUE(std::equal(one.v.begin(), one.v.begin() + 3 * 4096, longer.v.begin()));
}

// Where the library cannot settle (BB2 with strong dependence sends its iterate to 0, and
// the targets of the smallest u overflow a double), every point is still inside the square
// and on the copula: the conditional distribution P(V <= v | U = u) = w is recovered.
TEST(BbSimulation, UnsettledPointsAreSolvedNotReturnedWrong) {
  // BB2 at theta = 6 (tau 0.97) puts t within the last bit of u for most u below 0.4; its
  // v then comes from the gap in the inner values, not from t (a v pushed to 1 there once
  // took tau to 0.953).
  for (const bb_test::Case c :
       {bb_test::Case{2, 3.0, 2.0}, bb_test::Case{2, 5.0, 5.0}, bb_test::Case{2, 2.0, 6.0},
        bb_test::Case{7, 4.0, 6.0}, bb_test::Case{1, 4.0, 8.0}, bb_test::Case{3, 3.0, 4.0}}) {
    const Sample s = simulate(c, 20000, kSeed, 2);
    ASSERT_EQ(s.status, CUMULON_BB_OK);
    EXPECT_GT(s.counts.refined + s.counts.overflow, 0);
    const Copula k(*findFamily(c.family), c.delta, c.theta);
    for (std::size_t i = 0; i < s.u.size(); ++i) {
      ASSERT_TRUE(s.u[i] > 0.0 && s.u[i] < 1.0 && s.v[i] > 0.0 && s.v[i] < 1.0)
          << i << " " << s.u[i] << " " << s.v[i];
    }
    EXPECT_LT(bb_test::ksUniform(s.v), 1.95 / std::sqrt(20000.0)) << c.family;
    EXPECT_NEAR(bb_test::kendallTau(s.u, s.v), k.tau(), 0.005) << c.family;
    for (double a : {0.05, 0.2, 0.5}) {
      std::int64_t below = 0;
      for (std::size_t i = 0; i < s.u.size(); ++i) below += (s.u[i] <= a && s.v[i] <= a) ? 1 : 0;
      EXPECT_NEAR(static_cast<double>(below) / 20000.0, k.cdf(a, a), 0.01) << c.family << " " << a;
    }
  }
}

// Parameters far out in each range (the edge, and 1e4 to 1e8 where the copula is all but
// comonotone or all but independent): the sample stays inside the open square, every
// point is accounted for, and the distribution functions stay within their bounds.
TEST(BbSimulation, ExtremeParametersStayInsideTheSquare) {
  const bb_test::Case extremes[] = {
      {1, 1.0, 1e-8}, {1, 1.0, 1e4},  {1, 1e4, 1.0}, {1, 1e6, 1e6},  {2, 1e-6, 1e4}, {2, 1e4, 1e-6},
      {2, 1e4, 1e4},  {3, 1e-8, 1.0}, {3, 1e4, 1e4}, {3, 1e-6, 1e4}, {6, 1.0, 1e4},  {6, 1e4, 1.0},
      {6, 1e6, 1e6},  {7, 1e-8, 1.0}, {7, 1e4, 1e4}, {7, 1e-6, 1e4}, {7, 1e8, 1e8},
  };
  for (const auto &c : extremes) {
    const Sample s = simulate(c, 3000, kSeed, 1);
    ASSERT_EQ(s.status, CUMULON_BB_OK);
    EXPECT_EQ(s.counts.library + s.counts.refined + s.counts.overflow, 3000);
    for (std::size_t i = 0; i < s.u.size(); ++i) {
      ASSERT_TRUE(s.u[i] > 0.0 && s.u[i] < 1.0 && s.v[i] > 0.0 && s.v[i] < 1.0)
          << c.family << " " << c.delta << " " << c.theta << " " << s.u[i] << " " << s.v[i];
    }
    double tau = -1.0, lower = -1.0, upper = -1.0;
    ASSERT_EQ(cumulon_bb_dependence(c.family, c.delta, c.theta, &tau, &lower, &upper),
            CUMULON_BB_OK);
    EXPECT_TRUE(tau >= 0.0 && tau <= 1.0 && lower >= 0.0 && lower <= 1.0 && upper >= 0.0 &&
                upper <= 1.0)
        << c.family << " " << c.delta << " " << c.theta << " " << tau;
    const double u[] = {0.3, 0.6, 1e-9, 1.0 - 1e-9}, v[] = {0.6, 0.3, 0.5, 0.5};
    double cdf[4];
    ASSERT_EQ(cumulon_bb_copula(c.family, c.delta, c.theta, CUMULON_BB_CDF, u, v, 4, cdf),
            CUMULON_BB_OK);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(cdf[i] >= std::max(0.0, u[i] + v[i] - 1.0) - 1e-12 &&
                  cdf[i] <= std::min(u[i], v[i]) * (1.0 + 1e-12))
          << c.family << " " << c.delta << " " << c.theta << " " << u[i] << " " << cdf[i];
    }
  }
}

TEST(BbSimulation, RejectsBadArguments) {
  double u[4], v[4];
  EXPECT_EQ(cumulon_bb_simulate(4, 1, 1, 4, 1, 1, inverseDerivPhiBB, nullptr, nullptr, u, v,
                                nullptr),
            CUMULON_BB_BAD_FAMILY);
  EXPECT_EQ(cumulon_bb_simulate(1, 0.5, 1, 4, 1, 1, inverseDerivPhiBB, nullptr, nullptr, u, v,
                                nullptr),
            CUMULON_BB_BAD_DELTA);
  EXPECT_EQ(cumulon_bb_simulate(7, 1, std::nan(""), 4, 1, 1, inverseDerivPhiBB, nullptr, nullptr,
                                u, v, nullptr),
            CUMULON_BB_BAD_THETA);
  EXPECT_EQ(cumulon_bb_simulate(1, 1, 1, 4, 1, 1, nullptr, nullptr, nullptr, u, v, nullptr),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_simulate(1, 1, 1, -1, 1, 1, inverseDerivPhiBB, nullptr, nullptr, u, v,
                                nullptr),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_simulate(1, 1, 1, 4, 1, 0, inverseDerivPhiBB, nullptr, nullptr, u, v,
                                nullptr),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(
      cumulon_bb_simulate(1, 1, 1, std::int64_t{1} << 31, 1, 1, inverseDerivPhiBB, nullptr,
                          nullptr, u, v, nullptr),
      CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_simulate(1, 1, 1, 4, 1, 1, inverseDerivPhiBB, nullptr, nullptr, nullptr, v,
                                nullptr),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_simulate(1, 1, 1, 0, 1, 1, inverseDerivPhiBB, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
            CUMULON_BB_OK);
}

}  // namespace
