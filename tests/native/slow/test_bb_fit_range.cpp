// Fitting across each BB family's range, from weak to very strong dependence, on 2000
// simulated points (two seeds each): the estimates within four of their standard errors,
// which count the ranks' variability. Slow (48 fits). BB2 runs up to Kendall's tau 0.94.
// Beyond that, and already from tau of about 0.83 when theta is large and delta small, a
// sample whose lowest points take equal ranks in both margins has no maximum of the
// pseudo-likelihood: those points lie exactly on the diagonal, where BB2's density grows
// without bound as delta -> 0 and theta -> infinity, and the search ends on the edge of
// its box, flagged at_boundary with no standard errors (BB2 at delta 0.5, theta 3, seed
// 8081; delta 2, theta 4 or 6, at other seeds).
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
  };
  const Case cases[] = {
      {1, 1.2, 0.2}, {1, 2.0, 4.0}, {1, 6.0, 0.3}, {1, 1.0, 8.0}, {2, 0.5, 1.5}, {2, 5.0, 0.2},
      {2, 2.0, 0.5}, {2, 6.0, 1.0}, {2, 8.0, 1.0}, {2, 5.0, 1.5}, {2, 3.0, 2.0}, {2, 2.0, 3.0},
      {2, 4.0, 2.5}, {3, 0.2, 2.0}, {3, 5.0, 1.2}, {3, 1.0, 5.0}, {6, 1.1, 5.0}, {6, 4.0, 1.2},
      {6, 3.0, 4.0}, {7, 0.2, 2.0}, {7, 5.0, 1.2}, {7, 6.0, 5.0}, {7, 0.1, 1.0}, {7, 2.0, 8.0},
  };
  constexpr std::int64_t n = 2000;
  std::vector<double> x(n), y(n);
  for (const Case &c : cases) {
    for (std::uint64_t s = 0; s < 2; ++s) {
      ASSERT_EQ(cumulon_bb_simulate(c.family, c.delta, c.theta, n, kSeed + s, 2, inverseDerivPhiBB,
                                    nullptr, nullptr, x.data(), y.data(), nullptr),
            CUMULON_BB_OK);
      cumulon_bb_fit_result r;
      ASSERT_EQ(cumulon_bb_fit(c.family, x.data(), y.data(), n, nullptr, nullptr, &r),
            CUMULON_BB_OK);
      std::printf("BB%d %g %g: delta %.4f (%.4f) theta %.4f (%.4f)%s\n", c.family, c.delta, c.theta,
                  r.delta, r.se_delta, r.theta, r.se_theta,
                  r.at_boundary ? " at the boundary" : "");
      EXPECT_NEAR(r.delta, c.delta, 4.0 * r.se_delta)
          << c.family << " " << c.delta << " " << c.theta << " seed " << kSeed + s;
      EXPECT_NEAR(r.theta, c.theta, 4.0 * r.se_theta)
          << c.family << " " << c.delta << " " << c.theta << " seed " << kSeed + s;
    }
  }
}

}  // namespace
