// The Cramer-von Mises goodness-of-fit test of the BB families (bb_copulas.h): its
// statistic against a plain count of the empirical copula, its power against a clearly
// wrong family, and its p-value fixed by the seed for any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bb_copulas.h"
#include "bb_families.h"
#include "bb_models.h"
#include "cumulon.h"

namespace {

constexpr std::uint64_t kSeed = 77001;

struct Data {
  std::vector<double> x, y;
};

Data sample(std::int32_t family, double delta, double theta, std::int64_t n, std::uint64_t seed) {
  Data d{std::vector<double>(static_cast<std::size_t>(n)),
         std::vector<double>(static_cast<std::size_t>(n))};
  EXPECT_EQ(cumulon_bb_simulate(family, delta, theta, n, seed, 2, inverseDerivPhiBB, nullptr,
                                nullptr, d.x.data(),
                                d.y.data(), nullptr),
            CUMULON_BB_OK);
  return d;
}

// S_n by the definition: C_n(U_i, V_i) counted over all j for each i.
TEST(BbGof, StatisticIsTheDistanceToTheEmpiricalCopula) {
  Data d = sample(6, 1.5, 2.0, 700, kSeed);
  for (double &x : d.x) x = std::round(x * 50.0) / 50.0;  // ties in both margins
  for (double &y : d.y) y = std::round(y * 80.0) / 80.0;
  const std::int64_t n = 700;
  std::vector<double> u(n), v(n);
  ASSERT_EQ(cumulon_host::bb::pseudoObservations(d.x.data(), n, u.data()),
            cumulon_host::bb::Status::ok);
  ASSERT_EQ(cumulon_host::bb::pseudoObservations(d.y.data(), n, v.data()),
            cumulon_host::bb::Status::ok);
  const cumulon_host::bb::Copula c(*cumulon_host::bb::findFamily(6), 1.4, 1.9);
  double plain = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t count = 0;
    for (std::int64_t j = 0; j < n; ++j) count += (u[j] <= u[i] && v[j] <= v[i]) ? 1 : 0;
    const double diff = static_cast<double>(count) / n - c.cdf(u[i], v[i]);
    plain += diff * diff;
  }
  EXPECT_NEAR(cumulon_host::bb::cramerVonMises(c, u.data(), v.data(), n), plain, 1e-12 * plain);
}

// BB7 at theta = 1 is Clayton's copula, all lower tail; BB6 has none. 2000 points tell
// them apart at once.
TEST(BbGof, RejectsAClearlyWrongFamily) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  const Data d = sample(7, 2.0, 1.0, 2000, kSeed);
  cumulon_bb_gof_result wrong, right;
  ASSERT_EQ(
      cumulon_bb_gof(6, d.x.data(), d.y.data(), 2000, 39, kSeed, 4, inverseDerivPhiBB, nullptr,
                     nullptr, &wrong),
      CUMULON_BB_OK);
  ASSERT_EQ(
      cumulon_bb_gof(7, d.x.data(), d.y.data(), 2000, 39, kSeed, 4, inverseDerivPhiBB, nullptr,
                     nullptr, &right),
      CUMULON_BB_OK);
  std::printf("BB6: S %.4f p %.3f; BB7: S %.4f p %.3f\n", wrong.statistic, wrong.p_value,
              right.statistic, right.p_value);
  EXPECT_EQ(wrong.p_value, 1.0 / 40.0);  // no replicate reaches the statistic
  EXPECT_GT(right.p_value, 0.05);
  EXPECT_GT(wrong.statistic, 5.0 * right.statistic);
  EXPECT_EQ(right.counts.library + right.counts.refined + right.counts.overflow, 39 * 2000);
}

// Data rounded to a few levels, from the family tested: the replicates carry the data's
// ties, so the test keeps its level. Replicates without ties all lie closer to their fits
// than tied data can, and gave the smallest p-value, 1 / (replicates + 1), every time. The
// same sample unrounded gives a statistic of the same order as its replicates'.
TEST(BbGof, TiedDataFromTheTestedFamilyAreNotRejected) {
  Data d = sample(7, 1.0, 1.5, 500, kSeed + 2);
  for (double &x : d.x) x = std::round(x * 10.0);  // 11 levels in each margin
  for (double &y : d.y) y = std::round(y * 10.0);
  cumulon_bb_gof_result r;
  ASSERT_EQ(cumulon_bb_gof(7, d.x.data(), d.y.data(), 500, 39, kSeed, 4, inverseDerivPhiBB,
                           nullptr, nullptr, &r),
            CUMULON_BB_OK);
  std::printf("tied BB7: S %.4f p %.3f\n", r.statistic, r.p_value);
  EXPECT_GT(r.p_value, 0.05);
}

TEST(BbGof, PValueDoesNotDependOnTheThreads) {
  const Data d = sample(1, 1.5, 0.8, 300, kSeed + 1);
  cumulon_bb_gof_result one, five;
  ASSERT_EQ(cumulon_bb_gof(1, d.x.data(), d.y.data(), 300, 20, kSeed, 1, inverseDerivPhiBB,
                           nullptr, nullptr, &one),
            CUMULON_BB_OK);
  ASSERT_EQ(cumulon_bb_gof(1, d.x.data(), d.y.data(), 300, 20, kSeed, 5, inverseDerivPhiBB,
                           nullptr, nullptr, &five),
            CUMULON_BB_OK);
  EXPECT_EQ(one.p_value, five.p_value);
  EXPECT_EQ(one.statistic, five.statistic);
  EXPECT_EQ(one.counts.refined, five.counts.refined);
}

TEST(BbGof, ReportsBadInputs) {
  std::vector<double> x = {0.1, 0.5, 0.3, 0.9}, y = {0.2, 0.4, 0.1, 0.8};
  cumulon_bb_gof_result r;
  EXPECT_EQ(cumulon_bb_gof(0, x.data(), y.data(), 4, 10, 1, 1, inverseDerivPhiBB, nullptr, nullptr,
                           &r),
            CUMULON_BB_BAD_FAMILY);
  EXPECT_EQ(cumulon_bb_gof(1, x.data(), y.data(), 4, 0, 1, 1, inverseDerivPhiBB, nullptr, nullptr,
                           &r),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_gof(1, x.data(), y.data(), 4, 10, 1, 0, inverseDerivPhiBB, nullptr, nullptr,
                           &r),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_gof(1, x.data(), y.data(), 4, 10, 1, 1, nullptr, nullptr, nullptr, &r),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_gof(1, x.data(), y.data(), 1, 10, 1, 1, inverseDerivPhiBB, nullptr, nullptr,
                           &r),
            CUMULON_BB_BAD_DATA);
  const std::vector<double> flat(4, 2.0);
  EXPECT_EQ(cumulon_bb_gof(1, x.data(), flat.data(), 4, 10, 1, 1, inverseDerivPhiBB, nullptr,
                           nullptr, &r),
            CUMULON_BB_CONSTANT_Y);
  x[0] = std::nan("");
  EXPECT_EQ(cumulon_bb_gof(1, x.data(), y.data(), 4, 10, 1, 1, inverseDerivPhiBB, nullptr, nullptr,
                           &r),
            CUMULON_BB_BAD_DATA);
}

}  // namespace
