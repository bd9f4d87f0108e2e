// The C interface of the BB families' functions (bb_copulas.h): the values are the core's,
// and every bad argument is a status naming it, with nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bb_copulas.h"
#include "bb_families.h"

namespace {

using cumulon_host::bb::Copula;
using cumulon_host::bb::findFamily;

TEST(BbInterface, GivesTheCoresValues) {
  // The reference: the core's own object with the same family, delta and theta as each call below.
  const Copula k(*findFamily(6), 1.5, 2.0);
  const std::vector<double> t = {0.0, 0.25, 0.5, 1.0, 1.5, std::nan("")};
  std::vector<double> out(t.size());
  // All six points go in: 1.5 and NaN lie outside [0, 1], and they give NaN in their own slots
  // while the call still returns OK.
  ASSERT_EQ(cumulon_bb_generator(6, 1.5, 2.0, CUMULON_BB_PHI, t.data(), 6, out.data()),
            CUMULON_BB_OK);
  // Exact equality, since both sides should run the same arithmetic. The loop stops at 4 because
  // NaN never equals itself.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], k.phi(t[i]));
  EXPECT_TRUE(std::isnan(out[4]) && std::isnan(out[5]));
  ASSERT_EQ(cumulon_bb_generator(6, 1.5, 2.0, CUMULON_BB_PHI_INVERSE, t.data(), 4, out.data()),
            CUMULON_BB_OK);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], k.phiInverse(t[i]));
  ASSERT_EQ(cumulon_bb_generator(6, 1.5, 2.0, CUMULON_BB_PHI_DERIV, t.data(), 4, out.data()),
            CUMULON_BB_OK);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], k.phiDeriv(t[i]));
  ASSERT_EQ(cumulon_bb_generator(6, 1.5, 2.0, CUMULON_BB_LOG_PHI, t.data(), 4, out.data()),
            CUMULON_BB_OK);
  // A tolerance here, since the logarithm of a rounded phi need not match a log phi computed
  // directly to the last bit.
  EXPECT_NEAR(out[1], std::log(k.phi(0.25)), 1e-15);
  // Pairs 0 and 3 are interior, pair 1 has u = 0 and pair 2 has u = 1, so the edges of the square
  // are covered too.
  const std::vector<double> u = {0.2, 0.0, 1.0, 0.7}, v = {0.9, 0.5, 0.3, 0.7};
  std::vector<double> c(4), d(4), ld(4);
  ASSERT_EQ(cumulon_bb_copula(6, 1.5, 2.0, CUMULON_BB_CDF, u.data(), v.data(), 4, c.data()),
            CUMULON_BB_OK);
  ASSERT_EQ(cumulon_bb_copula(6, 1.5, 2.0, CUMULON_BB_DENSITY, u.data(), v.data(), 4, d.data()),
            CUMULON_BB_OK);
  ASSERT_EQ(
      cumulon_bb_copula(6, 1.5, 2.0, CUMULON_BB_LOG_DENSITY, u.data(), v.data(), 4, ld.data()),
      CUMULON_BB_OK);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i], k.cdf(u[i], v[i]));
    EXPECT_EQ(ld[i], k.logDensity(u[i], v[i]));
    // The density must be exactly the exponential of the log density, not a separate formula.
    EXPECT_EQ(d[i], std::exp(ld[i]));
  }
  // On the edges a copula is known without the core: C(0, v) = 0 and C(1, v) = v, here 0.3.
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(c[2], 0.3);
  EXPECT_EQ(d[1], 0.0);
  double tau = 0, lower = 0, upper = 0;
  ASSERT_EQ(cumulon_bb_dependence(6, 1.5, 2.0, &tau, &lower, &upper), CUMULON_BB_OK);
  EXPECT_EQ(tau, k.tau());
  EXPECT_EQ(lower, 0.0);
  // BB6 has upper tail dependence 2 - 2^(1/(delta theta)); with 1.5 * 2 = 3 that is about 0.740.
  EXPECT_EQ(upper, 2.0 - std::exp2(1.0 / 3.0));
  // Each output is optional, so null pointers are no error.
  EXPECT_EQ(cumulon_bb_dependence(6, 1.5, 2.0, nullptr, nullptr, nullptr), CUMULON_BB_OK);
}

TEST(BbInterface, BadArgumentsAreNamedAndNothingIsWritten) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double x[2] = {0.3, 0.6};
  // A sentinel that every rejected call below must leave in place; the two checks after them cover
  // all those calls at once.
  double out[2] = {-7.0, -7.0};
  EXPECT_EQ(cumulon_bb_check(5, 1, 1), CUMULON_BB_BAD_FAMILY);
  // NaN fails every ordered comparison, so a range check written only as delta < bound would let
  // it through.
  EXPECT_EQ(cumulon_bb_check(1, kNaN, 1), CUMULON_BB_BAD_DELTA);
  EXPECT_EQ(cumulon_bb_check(3, 1, 0.5), CUMULON_BB_BAD_THETA);
  EXPECT_EQ(cumulon_bb_generator(8, 1, 1, CUMULON_BB_PHI, x, 2, out), CUMULON_BB_BAD_FAMILY);
  EXPECT_EQ(cumulon_bb_generator(6, 0.9, 1, CUMULON_BB_PHI, x, 2, out), CUMULON_BB_BAD_DELTA);
  EXPECT_EQ(cumulon_bb_generator(2, 1, -kNaN, CUMULON_BB_PHI, x, 2, out), CUMULON_BB_BAD_THETA);
  // The selector is checked on both sides: 4 and -1 match none of the four generator functions
  // used above.
  EXPECT_EQ(cumulon_bb_generator(2, 1, 1, 4, x, 2, out), CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_generator(2, 1, 1, -1, x, 2, out), CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_generator(2, 1, 1, CUMULON_BB_PHI, nullptr, 2, out),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_generator(2, 1, 1, CUMULON_BB_PHI, x, -2, out), CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_copula(7, 1, 0.5, CUMULON_BB_CDF, x, x, 2, out), CUMULON_BB_BAD_THETA);
  EXPECT_EQ(cumulon_bb_copula(7, 1, 1, 3, x, x, 2, out), CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_copula(7, 1, 1, CUMULON_BB_CDF, x, nullptr, 2, out),
            CUMULON_BB_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_bb_copula(7, 1, 1, CUMULON_BB_CDF, x, x, 2, nullptr), CUMULON_BB_BAD_ARGUMENT);
  // The same buffer serves as all three outputs, so a write through any of them would show in
  // out[0].
  EXPECT_EQ(cumulon_bb_dependence(1, 0.0, 1.0, out, out, out), CUMULON_BB_BAD_DELTA);
  EXPECT_EQ(out[0], -7.0);
  EXPECT_EQ(out[1], -7.0);
  // n = 0 reads and writes nothing, even through null vectors.
  EXPECT_EQ(cumulon_bb_copula(7, 1, 1, CUMULON_BB_CDF, nullptr, nullptr, 0, nullptr),
            CUMULON_BB_OK);
}

}  // namespace
