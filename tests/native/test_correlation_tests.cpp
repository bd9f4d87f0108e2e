// The host core's pair test (correlation_tests.h) against R's cor.test() and scipy, option by
// option; the edge cases a host turns into warnings; missing values under each policy; int64
// columns; Kendall's S against a plain pair loop; and the independence from the rows' order.
// Random tests are seeded and print their seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "correlation_support.h"
#include "correlation_tests.h"
#include "kendall_score.h"
#include "null_distributions.h"

namespace {

using corrtest::Column;
using corrtest::options;
using corrtest::run;
using corrtest::sameBits;
using corrtest::sameResult;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kSeed = 20261231;

double relativeError(double got, double want) {
  if (got == want) return 0;
  return std::fabs(got - want) / std::max(std::fabs(want), 1e-300);
}

const std::vector<double> kX = {1, 3, 2, 5, 4, 7, 6, 8}, kY = {2, 1, 4, 3, 6, 5, 8, 7};
const std::vector<double> kTiedX = {1, 2, 2, 3, 4, 4, 4, 5, 6, 7},
                          kTiedY = {3, 1, 2, 2, 5, 4, 6, 6, 8, 7};
const std::vector<double> kWomenHeight = {58, 59, 60, 61, 62, 63, 64, 65,
                                          66, 67, 68, 69, 70, 71, 72};
const std::vector<double> kWomenWeight = {115, 117, 120, 123, 126, 129, 132, 135,
                                          139, 142, 146, 150, 154, 159, 164};
const std::vector<double> kMpg = {21,   21,   22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8,
                                  16.4, 17.3, 15.2, 10.4, 10.4, 14.7, 32.4, 30.4, 33.9, 21.5, 15.5,
                                  15.2, 13.3, 19.2, 27.3, 26,   30.4, 15.8, 19.7, 15,   21.4};
const std::vector<double> kWt = {2.62,  2.875, 2.32,  3.215, 3.44,  3.46, 3.57,  3.19,
                                 3.15,  3.44,  3.44,  4.07,  3.73,  3.78, 5.25,  5.424,
                                 5.345, 2.2,   1.615, 1.835, 2.465, 3.52, 3.435, 3.84,
                                 3.845, 1.935, 2.14,  1.513, 3.17,  2.77, 3.57,  2.78};

struct Reference {
  const char *what;
  const std::vector<double> *x, *y;
  cumulon_test_options o;
  double estimate, statistic, p, low, high;
  int kind;
  int flags;  // the flags the result must have exactly (CUMULON_FLAG_LIBRARY aside)
};

// R 4.x, options(digits = 17), with x = c(1,3,2,5,4,7,6,8), y = c(2,1,4,3,6,5,8,7),
// xt = c(1,2,2,3,4,4,4,5,6,7), yt = c(3,1,2,2,5,4,6,6,8,7):
//   cor.test(x, y, method = "kendall")                                        (exact, n < 50)
//   cor.test(x, y, method = "kendall", exact = FALSE, continuity = TRUE, alternative = "less")
//   cor.test(x, y, method = "spearman", alternative = "greater")              (exact)
//   cor.test(x, y, conf.level = 0.9, alternative = "less")                     (Pearson)
//   suppressWarnings(cor.test(xt, yt, method = "kendall")): the tie warning, asymptotic
//   cor.test(women$height, women$weight, method = "spearman")  and so on, one line each;
// printing estimate, statistic, p.value and conf.int with %.17g. The statistic of an
// untied Spearman test is R's (n^3 - n)(1 - r) / 6 from a rho one ulp below ours where
// rho is exact (the women data: R's 0.99999999999999978 and S = 1.2e-13; here 1 and 0), so
// those statistics are compared with an absolute bound of 1e-9.
const Reference kReferences[] = {
    {"kendall exact", &kX, &kY, options(CUMULON_KENDALL), 0.5, 21, 0.10868055555555545, kNaN, kNaN,
     CUMULON_STATISTIC_T_KENDALL, CUMULON_FLAG_EXACT},
    {"kendall exact less", &kX, &kY, options(CUMULON_KENDALL, CUMULON_LESS), 0.5, 21,
     0.96949404761904767, kNaN, kNaN, CUMULON_STATISTIC_T_KENDALL, CUMULON_FLAG_EXACT},
    {"kendall exact greater", &kX, &kY, options(CUMULON_KENDALL, CUMULON_GREATER), 0.5, 21,
     0.054340277777777724, kNaN, kNaN, CUMULON_STATISTIC_T_KENDALL, CUMULON_FLAG_EXACT},
    {"kendall asymptotic", &kX, &kY, options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_NO),
     0.5, 1.7320508075688772, 0.083264516663550434, kNaN, kNaN, CUMULON_STATISTIC_Z, 0},
    {"kendall continuity", &kX, &kY,
     options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_NO, 1), 0.5, 1.6083328927425289,
     0.10776229039192149, kNaN, kNaN, CUMULON_STATISTIC_Z, 0},
    {"kendall continuity less", &kX, &kY,
     options(CUMULON_KENDALL, CUMULON_LESS, CUMULON_EXACT_NO, 1), 0.5, 1.6083328927425289,
     0.94611885480403923, kNaN, kNaN, CUMULON_STATISTIC_Z, 0},
    {"spearman exact", &kX, &kY, options(CUMULON_SPEARMAN), 0.69047619047619069, 26,
     0.069394841269841273, kNaN, kNaN, CUMULON_STATISTIC_S, CUMULON_FLAG_EXACT},
    {"spearman exact greater", &kX, &kY, options(CUMULON_SPEARMAN, CUMULON_GREATER),
     0.69047619047619069, 26, 0.034697420634920637, kNaN, kNaN, CUMULON_STATISTIC_S,
     CUMULON_FLAG_EXACT},
    {"spearman exact less", &kX, &kY, options(CUMULON_SPEARMAN, CUMULON_LESS), 0.69047619047619069,
     26, 0.97120535714285716, kNaN, kNaN, CUMULON_STATISTIC_S, CUMULON_FLAG_EXACT},
    {"spearman asymptotic", &kX, &kY,
     options(CUMULON_SPEARMAN, CUMULON_TWO_SIDED, CUMULON_EXACT_NO), 0.69047619047619069, 26,
     0.057990318164572688, kNaN, kNaN, CUMULON_STATISTIC_S, 0},
    {"spearman continuity", &kX, &kY,
     options(CUMULON_SPEARMAN, CUMULON_TWO_SIDED, CUMULON_EXACT_NO, 1), 0.69047619047619069, 26,
     0.056138941541295923, kNaN, kNaN, CUMULON_STATISTIC_S, 0},
    {"spearman continuity greater", &kX, &kY,
     options(CUMULON_SPEARMAN, CUMULON_GREATER, CUMULON_EXACT_NO, 1), 0.69047619047619069, 26,
     0.028069470770647961, kNaN, kNaN, CUMULON_STATISTIC_S, 0},
    {"pearson", &kX, &kY, options(CUMULON_PEARSON), 0.69047619047619069, 2.3381521720434795,
     0.057990318164572716, -0.027650231026866402, 0.93850852459586853, CUMULON_STATISTIC_T, 0},
    {"pearson less 0.9", &kX, &kY,
     [] {
       auto o = options(CUMULON_PEARSON, CUMULON_LESS);
       o.conf_level = 0.9;
       return o;
     }(),
     0.69047619047619069, 2.3381521720434795, 0.97100484091771366, -1, 0.89001386030817498,
     CUMULON_STATISTIC_T, 0},
    {"pearson greater 0.99", &kX, &kY,
     [] {
       auto o = options(CUMULON_PEARSON, CUMULON_GREATER);
       o.conf_level = 0.99;
       return o;
     }(),
     0.69047619047619069, 2.3381521720434795, 0.028995159082286358, -0.18920173466927767, 1,
     CUMULON_STATISTIC_T, 0},
    // Ties: R warns under its automatic choice too, and gives the asymptotic p-value.
    {"kendall ties auto", &kTiedX, &kTiedY, options(CUMULON_KENDALL), 0.7383045377557883,
     2.8476208155264127, 0.0044047371642061146, kNaN, kNaN, CUMULON_STATISTIC_Z,
     CUMULON_FLAG_TIES_NOT_EXACT},
    {"kendall ties exact asked", &kTiedX, &kTiedY,
     options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_YES), 0.7383045377557883,
     2.8476208155264127, 0.0044047371642061146, kNaN, kNaN, CUMULON_STATISTIC_Z,
     CUMULON_FLAG_TIES_NOT_EXACT},
    {"kendall ties continuity", &kTiedX, &kTiedY,
     options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_NO, 1), 0.7383045377557883,
     2.7557620795416895, 0.0058555572953855025, kNaN, kNaN, CUMULON_STATISTIC_Z, 0},
    // scipy 1.10 chooses the asymptotic p-value for tied data without a word.
    {"kendall ties scipy auto", &kTiedX, &kTiedY,
     options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_AUTO_SCIPY), 0.7383045377557884,
     2.8476208155264127, 0.004404737164206103, kNaN, kNaN, CUMULON_STATISTIC_Z, 0},
    {"spearman ties auto", &kTiedX, &kTiedY, options(CUMULON_SPEARMAN), 0.88239100197593712,
     19.405484673970374, 0.00072458959730219846, kNaN, kNaN, CUMULON_STATISTIC_S,
     CUMULON_FLAG_TIES_NOT_EXACT},
    {"spearman ties continuity", &kTiedX, &kTiedY,
     options(CUMULON_SPEARMAN, CUMULON_TWO_SIDED, CUMULON_EXACT_NO, 1), 0.88239100197593712,
     19.405484673970374, 0.00070791521242985424, kNaN, kNaN, CUMULON_STATISTIC_S, 0},
    // Monotone: rho and tau exactly 1 here (R's rho is one ulp below), p = 0 as R's.
    {"women spearman", &kWomenHeight, &kWomenWeight, options(CUMULON_SPEARMAN), 1, 0, 0, kNaN, kNaN,
     CUMULON_STATISTIC_S, CUMULON_FLAG_EXACT},
    {"women spearman asymptotic", &kWomenHeight, &kWomenWeight,
     options(CUMULON_SPEARMAN, CUMULON_TWO_SIDED, CUMULON_EXACT_NO), 1, 0, 0, kNaN, kNaN,
     CUMULON_STATISTIC_S, 0},
    // R: 1.5294432387236157e-12, its 1 - P(T <= 104) cancelling; the tail is 2 / 15!.
    {"women kendall", &kWomenHeight, &kWomenWeight, options(CUMULON_KENDALL), 1, 105,
     2 / 1307674368000.0, kNaN, kNaN, CUMULON_STATISTIC_T_KENDALL, CUMULON_FLAG_EXACT},
    {"women pearson", &kWomenHeight, &kWomenWeight, options(CUMULON_PEARSON), 0.99549476778421608,
     37.855306837856567, 1.0909729585999657e-14, 0.98609700126076505, 0.99854474525651316,
     CUMULON_STATISTIC_T, 0},
    {"mtcars pearson", &kMpg, &kWt, options(CUMULON_PEARSON), -0.8676593765172278,
     -9.559044146972111, 1.2939587013505163e-10, -0.93382641328499416, -0.74408719646011279,
     CUMULON_STATISTIC_T, 0},
    {"mtcars spearman", &kMpg, &kWt, options(CUMULON_SPEARMAN), -0.88642203327029789,
     10292.318613522746, 1.4875948581274329e-11, kNaN, kNaN, CUMULON_STATISTIC_S,
     CUMULON_FLAG_TIES_NOT_EXACT},
    {"mtcars kendall", &kMpg, &kWt, options(CUMULON_KENDALL), -0.727832149528431,
     -5.7981318949817302, 6.705770405595863e-09, kNaN, kNaN, CUMULON_STATISTIC_Z,
     CUMULON_FLAG_TIES_NOT_EXACT},
    // scipy 1.10: kendalltau(xt, yt, variant='c') (the p-value is tau-b's).
    {"kendall tau-c", &kTiedX, &kTiedY,
     [] {
       auto o = options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_AUTO_SCIPY);
       o.variant = CUMULON_TAU_C;
       return o;
     }(),
     0.7233333333333334, 2.8476208155264127, 0.004404737164206103, kNaN, kNaN, CUMULON_STATISTIC_Z,
     0},
};

TEST(CorTest, MatchesRAndScipy) {
  for (const Reference &c : kReferences) {
    SCOPED_TRACE(c.what);
    const Column x(*c.x), y(*c.y);
    int status = -1;
    const cumulon_test_result r = run(x, y, c.x->size(), c.o, &status);
    ASSERT_EQ(status, CUMULON_HOST_OK);
    EXPECT_EQ(r.n, static_cast<std::int64_t>(c.x->size()));
    EXPECT_NEAR(r.estimate, c.estimate, 1e-15);
    if (c.kind == CUMULON_STATISTIC_S)
      EXPECT_NEAR(r.statistic, c.statistic, 1e-9 * std::max(1.0, std::fabs(c.statistic)));
    else
      EXPECT_LE(relativeError(r.statistic, c.statistic), 1e-13) << r.statistic;
    EXPECT_LE(relativeError(r.p_value, c.p), 1e-12) << r.p_value;
    if (std::isnan(c.low)) {
      EXPECT_TRUE(std::isnan(r.conf_low) && std::isnan(r.conf_high));
    } else {
      EXPECT_LE(relativeError(r.conf_low, c.low), 1e-13) << r.conf_low;
      EXPECT_LE(relativeError(r.conf_high, c.high), 1e-13) << r.conf_high;
    }
    EXPECT_EQ(r.statistic_kind, c.kind);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_TRUE(std::isnan(r.df) == (c.o.method != CUMULON_PEARSON));
  }
}

// scipy 1.10's kendalltau(method='auto') takes the exact p-value above n = 33 only when the
// score is one step from its extreme; there, and asked for exactly, it is the exact one.
TEST(CorTest, KendallScipyAutomaticChoice) {
  std::vector<double> a(40), oneSwap(40), twoApart(40);
  std::iota(a.begin(), a.end(), 0.0);
  oneSwap = twoApart = a;
  std::swap(oneSwap[10], oneSwap[11]);    // one discordant pair
  std::swap(twoApart[10], twoApart[12]);  // three
  struct Case {
    const std::vector<double> *y;
    int exact, alternative;
    double estimate, p;
    bool isExact;
  };
  // scipy.stats.kendalltau(a, b, method=..., alternative=...)
  const Case cases[] = {
      {&oneSwap, CUMULON_EXACT_AUTO_SCIPY, CUMULON_TWO_SIDED, 0.9974358974358974,
       9.804939513027087e-47, true},
      {&oneSwap, CUMULON_EXACT_AUTO_SCIPY, CUMULON_LESS, 0.9974358974358974, 1.0, true},
      {&twoApart, CUMULON_EXACT_AUTO_SCIPY, CUMULON_TWO_SIDED, 0.9923076923076923,
       1.9172791342817576e-19, false},
      {&twoApart, CUMULON_EXACT_AUTO_SCIPY, CUMULON_GREATER, 0.9923076923076923,
       9.586395671408788e-20, false},
      // R takes the exact p-value below n = 50 too, but forms its upper tail as 1 - lower
      // (-4.4e-16 here); the tail itself is scipy's figure.
      {&twoApart, CUMULON_EXACT_AUTO_R, CUMULON_TWO_SIDED, 0.9923076923076923,
       2.8039675772379215e-44, true},
  };
  const Column x(a);
  for (const Case &c : cases) {
    const Column y(*c.y);
    const auto r = run(x, y, a.size(), options(CUMULON_KENDALL, c.alternative, c.exact));
    EXPECT_NEAR(r.estimate, c.estimate, 1e-15);
    EXPECT_LE(relativeError(r.p_value, c.p), 1e-12) << r.p_value;
    EXPECT_EQ((r.flags & CUMULON_FLAG_EXACT) != 0, c.isExact);
  }
}

// Beyond the n an exact distribution is computed for, an exact p-value asked for is the
// asymptotic one, and said so; R's automatic Spearman choice takes the t approximation from
// 1291 pairs on without a word. scipy's automatic Kendall choice one step from the extreme
// stays exact at any n (1 / (n - 1)!, which is 0 in doubles here).
TEST(CorTest, ExactBeyondItsDistribution) {
  const std::size_t n = static_cast<std::size_t>(cumulon_host::spearmanExactMaxN()) + 1;
  std::vector<double> a(n), b(n);
  for (std::size_t i = 0; i < n; i++) {
    a[i] = static_cast<double>(i);
    b[i] = static_cast<double>((i * 7) % n);  // 7 and 1291 share no factor: untied
  }
  std::vector<double> oneSwap(a);
  std::swap(oneSwap[100], oneSwap[101]);
  const Column x(a), y(b), swapped(oneSwap);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN}) {
    auto yes = run(x, y, n, options(method, CUMULON_TWO_SIDED, CUMULON_EXACT_YES));
    const auto no = run(x, y, n, options(method, CUMULON_TWO_SIDED, CUMULON_EXACT_NO));
    EXPECT_EQ(yes.flags, CUMULON_FLAG_EXACT_TOO_LARGE) << method;
    EXPECT_TRUE(sameBits(yes.p_value, no.p_value)) << method;
    EXPECT_EQ(yes.statistic_kind, no.statistic_kind) << method;
  }
  EXPECT_EQ(run(x, y, n, options(CUMULON_SPEARMAN)).flags, 0);
  const auto scipy =
      run(x, swapped, n, options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_AUTO_SCIPY));
  EXPECT_EQ(scipy.flags, CUMULON_FLAG_EXACT);
  EXPECT_EQ(scipy.p_value, 0);
  EXPECT_EQ(scipy.statistic_kind, CUMULON_STATISTIC_T_KENDALL);
  const auto other =
      run(x, swapped, n, options(CUMULON_KENDALL, CUMULON_LESS, CUMULON_EXACT_AUTO_SCIPY));
  EXPECT_EQ(other.p_value, 1);
}

// tau-c's denominator n^2 (m - 1) / m is rounded once, as Python's integer division: on
// u_i = (37 i + 11) mod 7, w_i = u_i + (13 i mod 3), i < 1000, scipy's
// kendalltau(u, w, variant='c') is 0.8468856666666666 and variant='b' 0.8379719519295099.
TEST(CorTest, TauCOnALargerSample) {
  std::vector<double> u(1000), w(1000);
  for (int i = 0; i < 1000; i++) {
    u[i] = (i * 37 + 11) % 7;
    w[i] = u[i] + (i * 13) % 3;
  }
  const Column x(u), y(w);
  auto o = options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_AUTO_SCIPY);
  EXPECT_EQ(run(x, y, 1000, o).estimate, 0.8379719519295099);
  o.variant = CUMULON_TAU_C;
  const auto r = run(x, y, 1000, o);
  EXPECT_EQ(r.estimate, 0.8468856666666666);
  EXPECT_LE(relativeError(r.p_value, 2.9339800203443188e-269), 1e-11);  // scipy's
}

TEST(CorTest, SmallSamplesAndConstants) {
  struct Case {
    const char *what;
    std::vector<double> x, y;
    int method;
    double estimate;  // NaN: not estimated
    bool pValue;      // whether a p-value is given
    int flags;
  };
  const Case cases[] = {
      {"n 0", {}, {}, CUMULON_KENDALL, kNaN, false, CUMULON_FLAG_TOO_FEW},
      {"n 1", {1}, {2}, CUMULON_SPEARMAN, kNaN, false, CUMULON_FLAG_TOO_FEW},
      {"n 1 pearson", {1}, {2}, CUMULON_PEARSON, kNaN, false, CUMULON_FLAG_TOO_FEW},
      // n = 2: the exact p-values exist (R: 1), the asymptotic ones divide 0 by 0.
      {"n 2 kendall", {1, 2}, {2, 1}, CUMULON_KENDALL, -1, true, CUMULON_FLAG_EXACT},
      {"n 2 spearman", {1, 2}, {1, 3}, CUMULON_SPEARMAN, 1, true, CUMULON_FLAG_EXACT},
      {"n 2 pearson", {1, 2}, {1, 3}, CUMULON_PEARSON, 1, false, CUMULON_FLAG_TOO_FEW},
      // n = 3: a p-value (R: 1, 1, 0.667), but Pearson has no interval yet.
      {"n 3 kendall", {1, 2, 3}, {1, 3, 2}, CUMULON_KENDALL, 1.0 / 3, true, CUMULON_FLAG_EXACT},
      {"n 3 spearman", {1, 2, 3}, {1, 3, 2}, CUMULON_SPEARMAN, 0.5, true, CUMULON_FLAG_EXACT},
      {"n 3 pearson", {1, 2, 3}, {1, 3, 2}, CUMULON_PEARSON, 0.5, true, CUMULON_FLAG_TOO_FEW},
      {"constant x kendall",
       {2, 2, 2, 2},
       {1, 2, 3, 4},
       CUMULON_KENDALL,
       kNaN,
       false,
       CUMULON_FLAG_CONSTANT},
      {"constant y spearman",
       {1, 2, 3, 4},
       {5, 5, 5, 5},
       CUMULON_SPEARMAN,
       kNaN,
       false,
       CUMULON_FLAG_CONSTANT},
      {"constant pearson",
       {1, 2, 3, 4},
       {-0.0, 0.0, 0.0, -0.0},
       CUMULON_PEARSON,
       kNaN,
       false,
       CUMULON_FLAG_CONSTANT},
      // An infinity is a value to the ranks (R's and scipy's too) and NaN to Pearson's r.
      {"infinite spearman",
       {1, 2, INFINITY, -INFINITY},
       {2, 3, 4, 1},
       CUMULON_SPEARMAN,
       1,
       true,
       CUMULON_FLAG_EXACT},
      {"infinite pearson", {1, 2, INFINITY, 4}, {2, 3, 4, 1}, CUMULON_PEARSON, kNaN, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Column x(c.x), y(c.y);
    int status = -1;
    const auto r = run(x, y, c.x.size(), options(c.method), &status);
    EXPECT_EQ(status, CUMULON_HOST_OK);
    if (std::isnan(c.estimate))
      EXPECT_TRUE(std::isnan(r.estimate)) << r.estimate;
    else
      EXPECT_NEAR(r.estimate, c.estimate, 1e-15);
    EXPECT_EQ(!std::isnan(r.p_value), c.pValue) << r.p_value;
    EXPECT_EQ(r.flags, c.flags);
  }
  const Column two(std::vector<double>{1, 2}), owt(std::vector<double>{2, 1});
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN}) {
    EXPECT_EQ(run(two, owt, 2, options(method)).p_value, 1);
    const auto r = run(two, owt, 2, options(method, CUMULON_TWO_SIDED, CUMULON_EXACT_NO));
    EXPECT_TRUE(std::isnan(r.p_value));
    EXPECT_EQ(r.flags, CUMULON_FLAG_TOO_FEW);
  }
  const Column x(std::vector<double>{1, 2, 3}), y(std::vector<double>{1, 3, 2});
  EXPECT_DOUBLE_EQ(run(x, y, 3, options(CUMULON_KENDALL)).p_value, 1);  // R's figures
  EXPECT_DOUBLE_EQ(run(x, y, 3, options(CUMULON_SPEARMAN)).p_value, 1);
  EXPECT_NEAR(run(x, y, 3, options(CUMULON_PEARSON)).p_value, 0.66666666666666674, 1e-14);
}

TEST(CorTest, BadArguments) {
  const Column x(kX), y(kY);
  cumulon_test_options o = options(CUMULON_KENDALL);
  cumulon_test_result r;
  EXPECT_EQ(cumulon_cor_test(nullptr, y.get(), 8, &o, &r), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_TRUE(std::isnan(r.estimate));
  EXPECT_EQ(cumulon_cor_test(x.get(), y.get(), 8, nullptr, &r), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_cor_test(x.get(), y.get(), 8, &o, nullptr), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_cor_test(x.get(), y.get(), -1, &o, &r), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_cor_test(x.get(), y.get(), std::int64_t{1} << 31, &o, &r),
            CUMULON_HOST_BAD_ARGUMENT);
  const auto bad = [&](auto edit) {
    cumulon_test_options b = options(CUMULON_PEARSON);
    edit(b);
    return cumulon_cor_test(x.get(), y.get(), 8, &b, &r);
  };
  EXPECT_EQ(bad([](auto &b) { b.method = 3; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.alternative = -1; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.exact = 4; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.variant = 2; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.continuity = 2; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.missing = 4; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.threads = 0; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.conf_level = 1; }), CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(bad([](auto &b) { b.conf_level = kNaN; }), CUMULON_HOST_BAD_ARGUMENT);
  cumulon_column wrong = x.ref();
  wrong.type = 2;
  EXPECT_EQ(cumulon_cor_test(&wrong, y.get(), 8, &o, &r), CUMULON_HOST_BAD_ARGUMENT);
}

// A NaN double or a raised flag is missing; each policy as R's use = / scipy's nan_policy.
TEST(CorTest, MissingValuesUnderEachPolicy) {
  const std::vector<double> xs = {1, 3, kNaN, 2, 5, 4, 7, 6, 8};
  const std::vector<double> ys = {2, 1, 9, 4, 3, 6, 5, 8, 7};
  const std::vector<std::uint8_t> yMissing = {0, 0, 0, 0, 0, 0, 1, 0, 0};
  const Column x(xs), y(ys, yMissing), clean(ys);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN, CUMULON_PEARSON}) {
    SCOPED_TRACE(method);
    auto o = options(method);
    int status = -1;
    o.missing = CUMULON_MISSING_PROPAGATE;
    auto r = run(x, y, 9, o, &status);
    EXPECT_EQ(status, CUMULON_HOST_OK);
    EXPECT_TRUE(std::isnan(r.estimate) && std::isnan(r.p_value));
    EXPECT_EQ(r.flags,
              CUMULON_FLAG_MISSING | CUMULON_FLAG_MISSING_IN_X | CUMULON_FLAG_MISSING_IN_Y);
    EXPECT_EQ(run(clean, x, 9, o).flags, CUMULON_FLAG_MISSING | CUMULON_FLAG_MISSING_IN_Y);
    o.missing = CUMULON_MISSING_RAISE;
    r = run(clean, x, 9, o, &status);
    EXPECT_EQ(status, CUMULON_HOST_MISSING);
    EXPECT_EQ(r.flags, CUMULON_FLAG_MISSING_IN_Y);
    EXPECT_TRUE(std::isnan(r.estimate));
    // COMPLETE and PAIRWISE: the rows complete in both, which leaves cor.test's example.
    for (int policy : {CUMULON_MISSING_COMPLETE, CUMULON_MISSING_PAIRWISE}) {
      o.missing = policy;
      const Column kx(kX), ky(kY);
      std::vector<double> x8(xs), y8(ys);
      r = run(x, y, 9, o, &status);
      EXPECT_EQ(status, CUMULON_HOST_OK);
      EXPECT_EQ(r.n, 7);
      // The same as the test of the 7 complete rows.
      const std::vector<double> xk = {1, 3, 2, 5, 4, 6, 8}, yk = {2, 1, 4, 3, 6, 8, 7};
      const Column cx(xk), cy(yk);
      EXPECT_TRUE(sameResult(r, run(cx, cy, 7, o)));
    }
  }
}

// int64 values are ranked as integers: 2^53 + 1 and 2^53 round to one double, but are two
// values here. Pearson's r takes the nearest doubles.
TEST(CorTest, Int64BeyondTwoTo53) {
  const std::int64_t big = std::int64_t{1} << 53;
  const std::vector<std::int64_t> xi = {big + 3, big, big + 1, big + 2, -big - 1, -big};
  const std::vector<double> y = {6, 3, 4, 5, 1, 2};
  const Column x(xi), yc(y);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN}) {
    const auto r = run(x, yc, 6, options(method));
    EXPECT_EQ(r.estimate, 1) << method;
    EXPECT_EQ(r.tied_pairs, 0u);
  }
  // As doubles, big and big + 1 are one value, as are -big - 1 and -big: ties.
  std::vector<double> xd(xi.begin(), xi.end());
  const Column asDoubles(xd);
  EXPECT_LT(run(asDoubles, yc, 6, options(CUMULON_KENDALL)).estimate, 1);
  const std::vector<std::int64_t> extremes = {INT64_MIN, INT64_MAX, 0, -1, 1, INT64_MAX - 1};
  const std::vector<double> order = {0, 5, 2, 1, 3, 4};
  const Column e(extremes), eo(order);
  EXPECT_EQ(run(e, eo, 6, options(CUMULON_SPEARMAN)).estimate, 1);
  EXPECT_FALSE(std::isnan(run(e, eo, 6, options(CUMULON_PEARSON)).estimate));
}

TEST(CorTest, MonotoneDataGiveExactlyOne) {
  std::mt19937_64 rng(kSeed);
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  for (std::size_t n : {5u, 100u, 5000u, 70000u}) {
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; i++) x[i] = static_cast<double>(rng() % (n / 2 + 1));
    for (std::size_t i = 0; i < n; i++) y[i] = std::exp(x[i] / static_cast<double>(n)) * 3 - 7;
    const Column cx(x), cy(y);
    EXPECT_EQ(run(cx, cy, n, options(CUMULON_KENDALL)).estimate, 1) << n;
    EXPECT_EQ(run(cx, cy, n, options(CUMULON_SPEARMAN)).estimate, 1) << n;
    // rho = 1: an infinite t.
    EXPECT_EQ(run(cx, cy, n, options(CUMULON_SPEARMAN, 0, CUMULON_EXACT_NO)).p_value, 0) << n;
    std::vector<double> down(y);
    for (double &v : down) v = -v;
    const Column cd(down);
    EXPECT_EQ(run(cx, cd, n, options(CUMULON_SPEARMAN)).estimate, -1) << n;
    EXPECT_EQ(run(cx, cx, n, options(CUMULON_PEARSON)).estimate, 1) << n;
  }
}

// Kendall's S as the definition counts it: every pair once.
std::int64_t pairLoopScore(const std::vector<double> &x, const std::vector<double> &y) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < x.size(); i++)
    for (std::size_t j = i + 1; j < x.size(); j++) {
      const double dx = x[j] - x[i], dy = y[j] - y[i];
      s += (dx > 0) == (dy > 0) && dx != 0 && dy != 0 ? 1 : (dx != 0 && dy != 0 ? -1 : 0);
    }
  return s;
}

// A stand-in for the library's tau_EC: S of the ranks as they come, a tie discordant.
void pairLoopTau(const void *, const void *, const std::int32_t *ranks, const std::int32_t *n,
                 double *tau) {
  std::int64_t s = 0;
  for (std::int32_t i = 0; i < *n; i++)
    for (std::int32_t j = i + 1; j < *n; j++) s += ranks[j] > ranks[i] ? 1 : -1;
  *tau = static_cast<double>(s) / (static_cast<double>(*n) * (*n - 1) / 2);
}

TEST(CorTest, KendallScoreAgainstThePairLoop) {
  std::mt19937_64 rng(kSeed + 1);
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 1));
  for (std::size_t n : {2u, 3u, 17u, 255u, 256u, 1000u, 4097u, 6000u}) {
    for (std::uint64_t distinct : {2u, 7u, 1000000u}) {
      std::vector<double> x(n), y(n);
      for (std::size_t i = 0; i < n; i++) {
        x[i] = static_cast<double>(rng() % distinct);
        y[i] = static_cast<double>(rng() % distinct) + (rng() % 3 == 0 ? x[i] : 0);
      }
      const std::int64_t want = pairLoopScore(x, y);
      const Column cx(x), cy(y);
      auto o = options(CUMULON_KENDALL, CUMULON_TWO_SIDED, CUMULON_EXACT_NO);
      const auto own = run(cx, cy, n, o);
      EXPECT_EQ(own.score, want) << n << " " << distinct;
      EXPECT_EQ(own.flags & CUMULON_FLAG_LIBRARY, 0);
      o.tau_ec = pairLoopTau;
      const auto library = run(cx, cy, n, o);
      EXPECT_EQ(library.score, want) << n << " " << distinct;
      EXPECT_NE(library.flags & CUMULON_FLAG_LIBRARY, 0);
      EXPECT_TRUE(sameBits(own.estimate, library.estimate));
      EXPECT_TRUE(sameBits(own.p_value, library.p_value));
    }
  }
}

TEST(CorTest, InversionCountAgainstThePairLoop) {
  std::mt19937_64 rng(kSeed + 2);
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 2));
  for (std::size_t n : {0u, 1u, 2u, 5u, 64u, 4095u, 4096u, 4097u, 8191u, 12289u}) {
    std::vector<std::uint32_t> p(n);
    std::iota(p.begin(), p.end(), 0u);
    std::shuffle(p.begin(), p.end(), rng);
    std::uint64_t want = 0;
    for (std::size_t i = 0; i < n; i++)
      for (std::size_t j = i + 1; j < n; j++) want += p[i] > p[j] ? 1 : 0;
    std::vector<std::uint32_t> scratch(n);
    EXPECT_EQ(cumulon_host::permutationInversions(p.data(), scratch.data(), n, {}), want) << n;
  }
}

// Shuffling the rows changes no bit of any result, ties, missing values and int64 included.
TEST(CorTest, RowOrderChangesNothing) {
  std::mt19937_64 rng(kSeed + 3);
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 3));
  const std::size_t n = 3001;
  std::vector<double> x(n), y(n);
  std::vector<std::int64_t> z(n);
  std::vector<std::uint8_t> zm(n);
  for (std::size_t i = 0; i < n; i++) {
    x[i] = static_cast<double>(rng() % 50) * 0.1 + (i % 7 == 0 ? -0.0 : 0.0);
    y[i] = x[i] + std::ldexp(static_cast<double>(rng() % 1000), -7);
    z[i] = static_cast<std::int64_t>(rng() >> 4) - (std::int64_t{1} << 58);
    zm[i] = rng() % 40 == 0 ? 1 : 0;
    if (rng() % 50 == 0) x[i] = kNaN;
  }
  std::vector<std::size_t> perm(n);
  std::iota(perm.begin(), perm.end(), 0u);
  std::shuffle(perm.begin(), perm.end(), rng);
  std::vector<double> xs(n), ys(n);
  std::vector<std::int64_t> zs(n);
  std::vector<std::uint8_t> zms(n);
  for (std::size_t i = 0; i < n; i++) {
    xs[i] = x[perm[i]];
    ys[i] = y[perm[i]];
    zs[i] = z[perm[i]];
    zms[i] = zm[perm[i]];
  }
  const Column cx(x), cy(y), cz(z, zm), sx(xs), sy(ys), sz(zs, zms);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN, CUMULON_PEARSON})
    for (int exact : {CUMULON_EXACT_NO, CUMULON_EXACT_AUTO_R})
      for (int continuity : {0, 1}) {
        auto o = options(method, CUMULON_TWO_SIDED, exact, continuity);
        o.missing = CUMULON_MISSING_PAIRWISE;
        EXPECT_TRUE(sameResult(run(cx, cy, n, o), run(sx, sy, n, o))) << method;
        EXPECT_TRUE(sameResult(run(cx, cz, n, o), run(sx, sz, n, o))) << method;
        EXPECT_TRUE(sameResult(run(cz, cy, n, o), run(sz, sy, n, o))) << method;
      }
}

// A poll that says stop ends the call, with the result cleared.
TEST(CorTest, Interrupt) {
  std::vector<double> x(5000), y(5000);
  for (std::size_t i = 0; i < x.size(); i++) {
    x[i] = static_cast<double>((i * 7919) % 5000);
    y[i] = static_cast<double>((i * 104729) % 4999);
  }
  const Column cx(x), cy(y);
  for (int method : {CUMULON_KENDALL, CUMULON_SPEARMAN, CUMULON_PEARSON}) {
    auto o = options(method);
    int calls = 0;
    o.interrupt = [](void *c) -> std::int32_t { return ++*static_cast<int *>(c) >= 1 ? 1 : 0; };
    o.interrupt_context = &calls;
    int status = -1;
    const auto r = run(cx, cy, x.size(), o, &status);
    EXPECT_EQ(status, CUMULON_HOST_INTERRUPTED);
    EXPECT_TRUE(std::isnan(r.estimate));
    EXPECT_GE(calls, 1);
    o.interrupt = [](void *) -> std::int32_t { return 0; };
    EXPECT_EQ((run(cx, cy, x.size(), o, &status), status), CUMULON_HOST_OK);
  }
}

}  // namespace
