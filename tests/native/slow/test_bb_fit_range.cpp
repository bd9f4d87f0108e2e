// Fitting across each BB family's range, from weak to very strong dependence, on 2000
// simulated points (two seeds each): the estimates within four of their standard errors.
// Slow (36 fits). BB2 is held to the part of its range where its pseudo-likelihood is
// regular: beyond Kendall's tau of about 0.85, or with delta near 0, the pseudo-observations
// on the diagonal of the extreme lower corner, where BB2's density is astronomically large,
// decide the fit (BB2 at delta 2, theta 6, tau 0.97, goes to delta -> 0, theta 15), which
// the true uniforms do not do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bb_copulas.h"
#include "cumulon.h"

namespace {

constexpr std::uint64_t kSeed = 8080;

TEST(BbFitRange, RecoversTheParametersAcrossEachRange) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  struct Case {
    std::int32_t family;
    double delta, theta;
    double inflation;  // see test_bb_fit.cpp: BB2's errors understate its spread
  };
  const Case cases[] = {
      {1, 1.2, 0.2, 1}, {1, 2.0, 4.0, 1}, {1, 6.0, 0.3, 1}, {1, 1.0, 8.0, 1}, {2, 0.5, 1.5, 3},
      {2, 5.0, 0.2, 3}, {2, 2.0, 0.5, 3}, {3, 0.2, 2.0, 1}, {3, 5.0, 1.2, 1}, {3, 1.0, 5.0, 1},
      {6, 1.1, 5.0, 1}, {6, 4.0, 1.2, 1}, {6, 3.0, 4.0, 1}, {7, 0.2, 2.0, 1}, {7, 5.0, 1.2, 1},
      {7, 6.0, 5.0, 1}, {7, 0.1, 1.0, 1}, {7, 2.0, 8.0, 1},
  };
  constexpr std::int64_t n = 2000;
  std::vector<double> x(n), y(n);
  for (const Case &c : cases) {
    for (std::uint64_t s = 0; s < 2; ++s) {
      ASSERT_EQ(cumulon_bb_simulate(c.family, c.delta, c.theta, n, kSeed + s, 2, inverseDerivPhiBB,
                                    nullptr, nullptr,
                                    x.data(), y.data(), nullptr),
            CUMULON_BB_OK);
      cumulon_bb_fit_result r;
      ASSERT_EQ(cumulon_bb_fit(c.family, x.data(), y.data(), n, nullptr, nullptr, &r),
            CUMULON_BB_OK);
      std::printf("BB%d %g %g: delta %.4f (%.4f) theta %.4f (%.4f)%s\n", c.family, c.delta, c.theta,
                  r.delta, r.se_delta, r.theta, r.se_theta,
                  r.at_boundary ? " at the boundary" : "");
      EXPECT_NEAR(r.delta, c.delta, 4.0 * c.inflation * r.se_delta)
          << c.family << " " << c.delta << " " << c.theta << " seed " << kSeed + s;
      EXPECT_NEAR(r.theta, c.theta, 4.0 * c.inflation * r.se_theta)
          << c.family << " " << c.delta << " " << c.theta << " seed " << kSeed + s;
    }
  }
}

}  // namespace
