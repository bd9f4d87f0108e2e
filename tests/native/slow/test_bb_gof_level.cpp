// The level of the BB goodness-of-fit test for the true family: over many samples, the
// share of p-values at or below 0.05 stays near 0.05. Slow (some 60 bootstrap tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bb_copulas.h"
#include "cumulon.h"

namespace {

constexpr std::uint64_t kSeed = 5150;

TEST(BbGofLevel, RejectsTheTrueFamilyAtAboutTheNominalRate) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  struct Case {
    std::int32_t family;
    double delta, theta;
  };
  for (const Case c : {Case{1, 1.5, 1.0}, Case{7, 1.0, 1.5}}) {
    constexpr int kSamples = 60;
    constexpr std::int64_t n = 300;
    int rejected = 0;
    std::vector<double> x(n), y(n);
    for (int s = 0; s < kSamples; ++s) {
      ASSERT_EQ(cumulon_bb_simulate(c.family, c.delta, c.theta, n, kSeed + s, 1, inverseDerivPhiBB,
                                    nullptr, nullptr,
                                    x.data(), y.data(), nullptr),
            CUMULON_BB_OK);
      cumulon_bb_gof_result r;
      ASSERT_EQ(cumulon_bb_gof(c.family, x.data(), y.data(), n, 39, kSeed + 1000 + s, 8,
                               inverseDerivPhiBB, nullptr, nullptr, &r),
            CUMULON_BB_OK);
      rejected += r.p_value <= 0.05 ? 1 : 0;
    }
    std::printf("BB%d: %d of %d rejected at 0.05\n", c.family, rejected, kSamples);
    // Binomial(60, 0.05): 9 or more has probability 0.003.
    EXPECT_LE(rejected, 8) << c.family;
  }
}

}  // namespace
