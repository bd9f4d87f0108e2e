// Maximum pseudo-likelihood fitting of the BB families (bb_copulas.h): the parameters of
// simulated samples recovered within their standard errors across each family's range, the
// fit a function of the ranks only, and the errors a host must report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bb_cases.h"
#include "bb_copulas.h"
#include "cumulon.h"

namespace {

constexpr std::uint64_t kSeed = 424242;

struct Data {
  std::vector<double> x, y;
};

Data sample(const bb_test::Case &c, std::int64_t n, std::uint64_t seed) {
  Data d{std::vector<double>(static_cast<std::size_t>(n)),
         std::vector<double>(static_cast<std::size_t>(n))};
  EXPECT_EQ(cumulon_bb_simulate(c.family, c.delta, c.theta, n, seed, 2, inverseDerivPhiBB, nullptr,
                                nullptr,
                                d.x.data(), d.y.data(), nullptr),
            CUMULON_BB_OK);
  return d;
}

std::string label(const bb_test::Case &c) {
  return "BB" + std::to_string(c.family) + " delta " + std::to_string(c.delta) + " theta " +
         std::to_string(c.theta);
}

// The standard errors count the ranks' own variability: with the observed information alone
// the estimates' root-mean-square distance from the truth measured 2.6 to 8.5 of them for
// BB2 and 3.3 for BB3 at theta = 3 over 20 samples of 2000. Four of them hold every case.
TEST(BbFit, RecoversTheParametersWithinTheirStandardErrors) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  for (const auto &c : bb_test::cases()) {
    const Data d = sample(c, 2000, kSeed);
    cumulon_bb_fit_result r;
    ASSERT_EQ(cumulon_bb_fit(c.family, d.x.data(), d.y.data(), 2000, nullptr, nullptr, &r),
            CUMULON_BB_OK);
    std::printf("%s: delta %.4f (%.4f) theta %.4f (%.4f)%s\n", label(c).c_str(), r.delta,
                r.se_delta, r.theta, r.se_theta, r.at_boundary ? " at the boundary" : "");
    ASSERT_TRUE(std::isfinite(r.se_delta) && std::isfinite(r.se_theta)) << label(c);
    EXPECT_NEAR(r.delta, c.delta, 4.0 * r.se_delta) << label(c);
    EXPECT_NEAR(r.theta, c.theta, 4.0 * r.se_theta) << label(c);
    // Sample tau's standard error is near or below sqrt(4 / (9 n)), its value under
    // independence, for these positively dependent families; the fit's tau gets eight.
    double trueTau;
    ASSERT_EQ(cumulon_bb_dependence(c.family, c.delta, c.theta, &trueTau, nullptr, nullptr),
            CUMULON_BB_OK);
    EXPECT_NEAR(r.tau, trueTau, 4.0 * 2.0 * std::sqrt(4.0 / (9.0 * 2000.0))) << label(c);
    EXPECT_EQ(cumulon_bb_check(c.family, r.delta, r.theta), CUMULON_BB_OK);
    EXPECT_DOUBLE_EQ(r.aic, 4.0 - 2.0 * r.loglik);
    double tau, lower, upper;
    ASSERT_EQ(cumulon_bb_dependence(c.family, r.delta, r.theta, &tau, &lower, &upper),
            CUMULON_BB_OK);
    EXPECT_EQ(r.tau, tau);
    EXPECT_EQ(r.lower, lower);
    EXPECT_EQ(r.upper, upper);
    // The optimum: the reported log-likelihood is the sum of the log-densities at the
    // pseudo-observations, and no nearby point in the range is more likely.
    auto logLik = [&](double delta, double theta) {
      std::vector<double> u(2000), v(2000), ld(2000);
      for (std::size_t i = 0; i < 2000; ++i) {
        // pseudo-observations of a continuous sample: ranks / (n + 1)
        std::size_t ru = 1, rv = 1;
        for (std::size_t j = 0; j < 2000; ++j) {
          ru += d.x[j] < d.x[i] ? 1 : 0;
          rv += d.y[j] < d.y[i] ? 1 : 0;
        }
        u[i] = ru / 2001.0;
        v[i] = rv / 2001.0;
      }
      EXPECT_EQ(cumulon_bb_copula(c.family, delta, theta, CUMULON_BB_LOG_DENSITY, u.data(),
                                  v.data(), 2000, ld.data()),
            CUMULON_BB_OK);
      double sum = 0.0;
      for (double l : ld) sum += l;
      return sum;
    };
    EXPECT_NEAR(logLik(r.delta, r.theta), r.loglik, 1e-8 * std::fabs(r.loglik)) << label(c);
    for (double dd : {-0.02, 0.02}) {
      for (double dt : {-0.02, 0.02}) {
        const double delta = r.delta * (1.0 + dd), theta = r.theta * (1.0 + dt);
        if (cumulon_bb_check(c.family, delta, theta) != CUMULON_BB_OK) continue;
        EXPECT_LT(logLik(delta, theta), r.loglik) << label(c) << " " << dd << " " << dt;
      }
    }
  }
}

// Pseudo-observations are ranks: a monotone transformation of either margin changes
// nothing, and ties share the mean of their ranks.
TEST(BbFit, DependsOnTheRanksOnly) {
  const bb_test::Case c{7, 1.0, 1.5};
  Data d = sample(c, 500, kSeed + 1);
  cumulon_bb_fit_result plain, transformed, tied, tiedTransformed;
  ASSERT_EQ(cumulon_bb_fit(7, d.x.data(), d.y.data(), 500, nullptr, nullptr, &plain),
            CUMULON_BB_OK);
  Data t = d;
  for (double &x : t.x) x = std::log(x) * 3.0 - 7.0;
  for (double &y : t.y) y = std::exp(5.0 * y);
  ASSERT_EQ(cumulon_bb_fit(7, t.x.data(), t.y.data(), 500, nullptr, nullptr, &transformed),
            CUMULON_BB_OK);
  EXPECT_EQ(plain.delta, transformed.delta);
  EXPECT_EQ(plain.theta, transformed.theta);
  EXPECT_EQ(plain.loglik, transformed.loglik);
  // Rounded to 2 decimals (about 100 distinct values in 500) and the same again after a
  // monotone map: the mid-ranks are the same, and so is the fit.
  for (double &x : d.x) x = std::round(x * 100.0);
  for (double &y : d.y) y = std::round(y * 100.0);
  Data dt = d;
  for (double &x : dt.x) x = x * x * x;
  ASSERT_EQ(cumulon_bb_fit(7, d.x.data(), d.y.data(), 500, nullptr, nullptr, &tied), CUMULON_BB_OK);
  ASSERT_EQ(cumulon_bb_fit(7, dt.x.data(), dt.y.data(), 500, nullptr, nullptr, &tiedTransformed),
            CUMULON_BB_OK);
  EXPECT_EQ(tied.delta, tiedTransformed.delta);
  EXPECT_TRUE(std::isfinite(tied.loglik));
  EXPECT_NEAR(tied.delta, plain.delta, 0.25);
}

TEST(BbFit, ReportsBadInputsByName) {
  std::vector<double> x = {0.1, 0.5, 0.3, 0.9}, y = {0.2, 0.4, 0.1, 0.8};
  cumulon_bb_fit_result r;
  EXPECT_EQ(cumulon_bb_fit(5, x.data(), y.data(), 4, nullptr, nullptr, &r), CUMULON_BB_BAD_FAMILY);
  EXPECT_EQ(cumulon_bb_fit(1, nullptr, y.data(), 4, nullptr, nullptr, &r), CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_fit(1, x.data(), y.data(), 4, nullptr, nullptr, nullptr),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_fit(1, x.data(), y.data(), -1, nullptr, nullptr, &r),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_fit(1, x.data(), y.data(), std::int64_t{1} << 31, nullptr, nullptr, &r),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_fit(1, x.data(), y.data(), 1, nullptr, nullptr, &r), CUMULON_BB_BAD_DATA);
  y[2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(cumulon_bb_fit(1, x.data(), y.data(), 4, nullptr, nullptr, &r), CUMULON_BB_BAD_DATA);
  y[2] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(cumulon_bb_fit(6, x.data(), y.data(), 4, nullptr, nullptr, &r), CUMULON_BB_BAD_DATA);
  // A constant column has no ranks to fit; a tiny sample is answered, not crashed on.
  y[2] = 0.1;
  const std::vector<double> flat(4, 1.0);
  for (int family : {1, 2, 3, 6, 7}) {
    EXPECT_EQ(cumulon_bb_fit(family, x.data(), y.data(), 4, nullptr, nullptr, &r), CUMULON_BB_OK);
    EXPECT_EQ(cumulon_bb_check(family, r.delta, r.theta), CUMULON_BB_OK);
    EXPECT_EQ(cumulon_bb_fit(family, flat.data(), y.data(), 4, nullptr, nullptr, &r),
            CUMULON_BB_CONSTANT_X);
    EXPECT_EQ(cumulon_bb_fit(family, x.data(), flat.data(), 4, nullptr, nullptr, &r),
            CUMULON_BB_CONSTANT_Y);
    EXPECT_EQ(cumulon_bb_fit(family, flat.data(), flat.data(), 4, nullptr, nullptr, &r),
            CUMULON_BB_CONSTANT_X);
  }
}

}  // namespace
