// The exact null distributions of Kendall's T and Spearman's S (hosts/native/
// null_distributions.h): against counts over every permutation where that is feasible, and
// against R's cor.test() (and scipy) where it is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <vector>

#include "null_distributions.h"

namespace {

using namespace cumulon_host;

double relativeError(double got, double want) {
  return got == want ? 0 : std::fabs(got - want) / std::fabs(want);
}

// How many permutations of 0 .. n-1 give each value of a statistic, by visiting them all.
template <typename Statistic>
std::vector<std::int64_t> countOverAllPermutations(int n, std::int64_t maxValue, Statistic stat) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(maxValue + 1), 0);
  std::vector<int> p(static_cast<std::size_t>(n));
  std::iota(p.begin(), p.end(), 0);
  do {
    ++counts[static_cast<std::size_t>(stat(p))];
  } while (std::next_permutation(p.begin(), p.end()));
  return counts;
}

std::int64_t concordantPairs(const std::vector<int> &p) {
  std::int64_t t = 0;
  for (std::size_t i = 0; i < p.size(); ++i)
    for (std::size_t j = i + 1; j < p.size(); ++j) t += p[i] < p[j];
  return t;
}

std::int64_t squaredRankDifferences(const std::vector<int> &p) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::int64_t d = static_cast<std::int64_t>(i) - p[i];
    s += d * d;
  }
  return s;
}

// The fraction of permutations with a value in [from, to].
double fraction(const std::vector<std::int64_t> &counts, std::int64_t from, std::int64_t to) {
  std::int64_t inside = 0, all = 0;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    all += counts[v];
    if (static_cast<std::int64_t>(v) >= from && static_cast<std::int64_t>(v) <= to)
      inside += counts[v];
  }
  return static_cast<double>(inside) / static_cast<double>(all);
}

// ---- Kendall

// Every q from below 0 to beyond n (n - 1) / 2, both tails, n = 1 .. 9: both tails are summed
// from their small end, so even 1 / 9! comes out to the last bits.
TEST(KendallExact, EqualsCountsOverEveryPermutation) {
  double worst = 0;
  for (int n = 1; n <= 9; ++n) {
    const std::int64_t total = std::int64_t{n} * (n - 1) / 2;
    const auto counts = countOverAllPermutations(n, total, concordantPairs);
    for (std::int64_t q = -2; q <= total + 2; ++q) {
      const double lower = fraction(counts, 0, q), upper = fraction(counts, q, total);
      EXPECT_LE(relativeError(kendallExactLower(q, n), lower), 1e-15) << "n " << n << " q " << q;
      EXPECT_LE(relativeError(kendallExactUpper(q, n), upper), 1e-15) << "n " << n << " q " << q;
      worst = std::max({worst, relativeError(kendallExactLower(q, n), lower),
                        relativeError(kendallExactUpper(q, n), upper)});
    }
  }
  std::printf("Kendall, n <= 9: worst relative error against the counts %.3g\n", worst);
}

// R 4.x, x = 1:n and y a permutation of it (random ones, the identity, the reversal, one swap):
//   r <- cor.test(x, y, method = "kendall", exact = TRUE, alternative = a)
//   sprintf("{%d, %d, %.17g, %.17g, %.17g},", n, r$statistic, <less>, <greater>, <two.sided>)
// R forms an upper tail as 1 - the lower one, exact only to 2e-15 absolute (its upper
// extremes come out 0 or even below); where that shows, the upper value is compared to within
// 4e-15 absolute, and the extremes' true values are scipy's below.
struct KendallCase {
  std::int32_t n;
  std::int64_t t;
  double less, greater, twoSided;
};
constexpr KendallCase kKendallR[] = {
    {2, 0, 0.5, 1, 1},
    {2, 1, 1, 0.5, 1},
    {3, 1, 0.5, 0.83333333333333337, 1},
    {3, 2, 0.83333333333333337, 0.5, 1},
    {3, 3, 1, 0.16666666666666663, 0.33333333333333326},
    {7, 1, 0.0013888888888888889, 0.9998015873015873, 0.0027777777777777779},
    {7, 14, 0.88055555555555554, 0.19067460317460316, 0.38134920634920633},
    {7, 20, 0.9998015873015873, 0.001388888888888884, 0.0027777777777777679},
    {7, 21, 1, 0.00019841269841269771, 0.00039682539682539542},
    {7, 8, 0.28095238095238095, 0.80932539682539684, 0.56190476190476191},
    {10, 1, 2.7557319223985893e-06, 0.99999972442680773, 5.5114638447971785e-06},
    {10, 25, 0.69967317019400355, 0.36374476410934742, 0.72748952821869484},
    {10, 36, 0.9954257605820106, 0.0083330577601410383, 0.016666115520282077},
    {10, 44, 0.99999972442680773, 2.7557319224325028e-06, 5.5114638448650055e-06},
    {10, 45, 1, 2.7557319226545474e-07, 5.5114638453090947e-07},
    {17, 1, 4.7794773323873853e-14, 0.99999999999999722, 9.5589546647747705e-14},
    {17, 135, 0.99999999999999722, 4.7739590058881731e-14, 9.5479180117763462e-14},
    {17, 136, 1, 2.7755575615628914e-15, 5.5511151231257827e-15},
    {17, 62, 0.32765379012380563, 0.7011780342278302, 0.65530758024761127},
    {17, 69, 0.54840165469654567, 0.48383190841976609, 0.96766381683953218},
    {25, 1, 1.6117375710961184e-24, 1, 3.2234751421922368e-24},
    {25, 145, 0.41763081662625601, 0.60032594893948832, 0.83526163325251201},
    {25, 149, 0.49078410880450246, 0.52762844088420868, 0.98156821760900492},
    {25, 299, 1, 0, 0},
    {25, 300, 1, 0, 0},
    {33, 1, 3.8003907548547441e-36, 1, 7.6007815097094882e-36},
    {33, 253, 0.37341800084150778, 0.63817262962641674, 0.74683600168301556},
    {33, 262, 0.48161392869369457, 0.53062448710660925, 0.96322785738738914},
    {33, 527, 0.99999999999999978, 2.2204460492503131e-16, 4.4408920985006262e-16},
    {33, 528, 0.99999999999999978, 2.2204460492503131e-16, 4.4408920985006262e-16},
    {34, 1, 1.1516335620771951e-37, 1, 2.3032671241543902e-37},
    {34, 267, 0.35103584783761654, 0.65982154038120222, 0.70207169567523309},
    {34, 325, 0.9082209463937434, 0.096791379754879836, 0.19358275950975967},
    {40, 1, 4.9024697565135435e-47, 1, 9.804939513027087e-47},
    {40, 356, 0.21875306679338374, 0.78804440584701796, 0.43750613358676749},
    {40, 390, 0.50461662937249641, 0.50461662937249652, 1},
    {48, 1, 3.866628513960594e-60, 1, 7.7332570279211881e-60},
    {48, 1127, 0.99999999999999878, 1.2212453270876722e-15, 2.4424906541753444e-15},
    {48, 1128, 0.99999999999999878, 1.2212453270876722e-15, 2.4424906541753444e-15},
    {48, 535, 0.3071268573574229, 0.6990650316307746, 0.6142537147148458},
    {48, 586, 0.65462283897316698, 0.35192061965904364, 0.70384123931808729},
    {49, 1, 8.0554760707512382e-62, 1, 1.6110952141502476e-61},
    {49, 1175, 0.99999999999999845, 1.5543122344752192e-15, 3.1086244689504383e-15},
    {49, 1176, 0.99999999999999845, 1.5543122344752192e-15, 3.1086244689504383e-15},
    {49, 565, 0.34979938479654393, 0.65653384465681608, 0.69959876959308787},
    {49, 592, 0.5307487227174833, 0.47607506123704524, 0.95215012247409048},
};

double kendallTwoSided(std::int64_t t, std::int32_t n) {
  // cor.test()'s rule: the tail on the statistic's side of the mean n (n - 1) / 4, doubled.
  const double p =
      4 * t > std::int64_t{n} * (n - 1) ? kendallExactUpper(t, n) : kendallExactLower(t, n);
  return std::min(1.0, 2 * p);
}

TEST(KendallExact, MatchesCorTest) {
  double worst = 0;
  for (const auto &c : kKendallR) {
    const double less = kendallExactLower(c.t, c.n), greater = kendallExactUpper(c.t, c.n);
    const double two = kendallTwoSided(c.t, c.n);
    EXPECT_LE(relativeError(less, c.less), 1e-12) << "n " << c.n << " T " << c.t;
    worst = std::max(worst, relativeError(less, c.less));
    const bool rComplement = 4 * c.t > std::int64_t{c.n} * (c.n - 1);
    for (const auto &[got, want] : {std::pair{greater, c.greater}, std::pair{two, c.twoSided}}) {
      if (rComplement && want < 1e-3) {
        EXPECT_NEAR(got, want, 4e-15) << "n " << c.n << " T " << c.t;
      } else {
        EXPECT_LE(relativeError(got, want), 1e-12) << "n " << c.n << " T " << c.t;
        worst = std::max(worst, relativeError(got, want));
      }
    }
  }
  std::printf("Kendall: worst relative difference from cor.test() %.3g\n", worst);
}

// scipy 1.10, stats.kendalltau(x, y, method='exact').pvalue (two-sided) at the upper
// extremes, where R's complement loses every digit.
TEST(KendallExact, UpperExtremesMatchScipy) {
  struct Case {
    std::int32_t n;
    std::int64_t t;
    double twoSided;
  };
  constexpr Case kCases[] = {
      {25, 299, 3.2234751421922368e-24},  {25, 300, 1.2893900568768947e-25},
      {34, 560, 2.3032671241543902e-37},  {34, 561, 6.7743150710423236e-39},
      {40, 779, 9.804939513027087e-47},   {49, 1175, 1.6110952141502476e-61},
      {49, 1176, 3.2879494166331581e-63},
  };
  for (const auto &c : kCases)
    EXPECT_LE(relativeError(kendallTwoSided(c.t, c.n), c.twoSided), 1e-14) << "n " << c.n;
}

// The largest n: the two tails meet (P(T <= q) + P(T >= q + 1) = 1), and one call stays well
// under a second.
TEST(KendallExact, LargestNIsConsistentAndQuick) {
  const std::int32_t n = kendallExactMaxN();
  const std::int64_t total = std::int64_t{n} * (n - 1) / 2;
  const std::int64_t q = total / 2 - 7 * n;
  const auto start = std::chrono::steady_clock::now();
  const double lower = kendallExactLower(q, n);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("Kendall at n = %d: one call %.3f s\n", n, seconds);
  EXPECT_GT(lower, 0.01);
  EXPECT_LT(lower, 0.5);
  EXPECT_NEAR(lower + kendallExactUpper(q + 1, n), 1, 1e-14);
}

TEST(KendallExact, OutsideTheSupportAndBadSizes) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kTiny = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(kendallExactLower(-1, 10), 0);
  EXPECT_EQ(kendallExactLower(kTiny, 10), 0);
  EXPECT_EQ(kendallExactLower(45, 10), 1);
  EXPECT_EQ(kendallExactLower(kHuge, 10), 1);
  EXPECT_EQ(kendallExactUpper(0, 10), 1);
  EXPECT_EQ(kendallExactUpper(kTiny, 10), 1);
  EXPECT_EQ(kendallExactUpper(46, 10), 0);
  EXPECT_EQ(kendallExactUpper(kHuge, 10), 0);
  EXPECT_EQ(kendallExactLower(0, 1), 1);
  EXPECT_EQ(kendallExactUpper(0, 1), 1);
  const std::int32_t bad[] = {0, -1, kendallExactMaxN() + 1,
                              std::numeric_limits<std::int32_t>::max()};
  for (std::int32_t n : bad) {
    EXPECT_TRUE(std::isnan(kendallExactLower(0, n))) << n;
    EXPECT_TRUE(std::isnan(kendallExactUpper(0, n))) << n;
  }
}

// ---- Spearman

// n = 2 .. 8 against every permutation, every S from below 0 to beyond (n^3 - n) / 3, odd
// ones included: an odd s counts as s + 1 in both tails (cor.test()'s way: it asks for
// P(S < s + 2) and P(S >= s)).
TEST(SpearmanExact, SmallSamplesEqualCountsOverEveryPermutation) {
  for (int n = 2; n <= 8; ++n) {
    const std::int64_t total = (std::int64_t{n} * n * n - n) / 3;
    const auto counts = countOverAllPermutations(n, total, squaredRankDifferences);
    for (std::int64_t s = -3; s <= total + 3; ++s) {
      const std::int64_t even = s % 2 == 0 ? s : s + 1;
      const double lower = fraction(counts, 0, even), upper = fraction(counts, even, total);
      const double sd = static_cast<double>(s);
      EXPECT_EQ(spearmanExactLower(sd, n), lower) << "n " << n << " s " << s;
      EXPECT_EQ(spearmanExactUpper(sd, n), upper) << "n " << n << " s " << s;
    }
  }
}

// R 4.x, x = 1:n and y a permutation (the identity, the reversal, one swap, random ones):
//   r <- cor.test(x, y, method = "spearman", exact = TRUE, alternative = a)
//   sprintf("{%d, %.17g, %.17g, %.17g},", n, r$statistic, <greater>, <less>)
// greater (positive association) is P(S <= s), less P(S >= s). The statistic comes from rho
// and is rarely an integer (1.9999999999820606 at n = 100); it is taken as R rounds it.
// From n = 10 on the values are AS 89's series, clamped to [0, 1] (hence the zeros).
struct SpearmanCase {
  std::int32_t n;
  double s, lower, upper;
};
constexpr SpearmanCase kSpearmanCorTest[] = {
    {4, 0, 0.041666666666666664, 1},
    {4, 1.9999999999999993, 0.16666666666666666, 0.95833333333333337},
    {4, 18, 0.95833333333333337, 0.16666666666666666},
    {4, 20, 1, 0.041666666666666664},
    {9, 0, 2.7557319223985893e-06, 1},
    {9, 116, 0.47419532627865962, 0.54419091710758383},
    {9, 164, 0.84375, 0.16812996031746033},
    {9, 2.0000000000000062, 2.4801587301587302e-05, 0.99999724426807757},
    {9, 240, 1, 2.7557319223985893e-06},
    {10, 152, 0.41900204729163004, 0.59429152347160163},
    {10, 2.0000000000000311, 0, 1},
    {10, 3.6637359812630166e-14, 0, 1},
    {10, 329.99999999999994, 1, 0},
    {10, 90, 0.095466009658055739, 0.9108903353647293},
    {11, 0, 0, 1},
    {11, 1.9999999999999885, 0, 1},
    {11, 254, 0.68306520619496047, 0.32676946897963177},
    {11, 265.99999999999994, 0.73952553221145823, 0.26955690351735745},
    {11, 440, 1, 0},
    {20, 0, 2.9881780767151996e-06, 1},
    {20, 1.9999999999999851, 3.0156757067624147e-06, 0.99999701182192335},
    {20, 1181.9999999999998, 0.31979010050458251, 0.68249459832147163},
    {20, 2660, 1, 2.988178076715192e-06},
    {20, 996, 0.14211574103225885, 0.85936029074643161},
    {50, 0, 0, 1},
    {50, 1.999999999998936, 0, 1},
    {50, 22178, 0.67370803632371334, 0.32653209360289337},
    {50, 23974, 0.85337078249986476, 0.14678384666034602},
    {50, 41650, 1, 0},
    {100, 0, 0, 1},
    {100, 1.9999999999820606, 0, 1},
    {100, 161228, 0.37377918156115147, 0.62626581694053474},
    {100, 196562, 0.9630023207741597, 0.037007460962131457},
    {100, 333300, 1, 0},
    {500, 0, 0, 1},
    {500, 1.9999999994599615, 0, 1},
    {500, 19915520, 0.16273817624040721, 0.83726235132432425},
    {500, 22283889.999999996, 0.94003830668777999, 0.059961949057608981},
    {500, 41666500, 1, 0},
    {1289, 2.0000001078034835, 0, 1},
    {1289, 362879714, 0.72440209242160725, 0.27559797472755698},
    {1289, 370914076, 0.9198086045312307, 0.08019142543032351},
    {1289, 7.9258795082637334e-08, 0, 1},
    {1289, 713899759.99999988, 1, 0},
    {1290, 0, 0, 1},
    {1290, 2.0000000113760517, 0, 1},
    {1290, 353449262, 0.33195191320866518, 0.66804815961828923},
    {1290, 355310600, 0.40213650579853055, 0.59786357181410565},
    {1290, 715562570, 1, 0},
};

// The same tails at statistics no untied sample gives: odd, half-way (R rounds half to
// even), negative, beyond the maximum. R 4.x: cor.test()'s own tail of S at q for n,
//   .Call(stats:::C_pRho, round(q) + 2 * lower, n, lower), lower = TRUE and FALSE
//   sprintf("{%d, %.17g, %.17g, %.17g},", n, q, <lower>, <upper>)
constexpr SpearmanCase kSpearmanOdd[] = {
    {5, 3, 0.066666666666666666, 0.95833333333333337},
    {5, 7.4000000000000004, 0.17499999999999999, 0.8833333333333333},
    {9, 1, 2.4801587301587302e-05, 0.99999724426807757},
    {9, 2.5, 2.4801587301587302e-05, 0.99999724426807757},
    {9, 239, 1, 2.7557319223985893e-06},
    {10, 11, 0, 1},
    {10, 13, 0.00014470002238254785, 1},
    {10, 12.5, 6.5081197232637594e-05, 1},
    {10, 330, 1, 0},
    {11, 19, 0, 1},
    {20, 133, 6.4367499498344422e-07, 0.99999925000334311},
    {20, 2662.5, 1, 0},
    {100, 166649, 0.5, 0.50004736328809141},
    {100, 166650.60000000001, 0.50004736328809218, 0.5},
    {1000, 120000000, 1.1725865071567381e-19, 1},
    {1290, -1, 0, 1},
    {1290, 715608283, 1, 0},
};

TEST(SpearmanExact, MatchesCorTest) {
  double worst = 0;
  const auto check = [&](const auto &table) {
    for (const auto &c : table) {
      const double lower = spearmanExactLower(c.s, c.n), upper = spearmanExactUpper(c.s, c.n);
      EXPECT_LE(relativeError(lower, c.lower), 1e-12) << "n " << c.n << " s " << c.s;
      EXPECT_LE(relativeError(upper, c.upper), 1e-12) << "n " << c.n << " s " << c.s;
      worst = std::max({worst, relativeError(lower, c.lower), relativeError(upper, c.upper)});
    }
  };
  check(kSpearmanCorTest);
  check(kSpearmanOdd);
  std::printf("Spearman: worst relative difference from cor.test() %.3g\n", worst);
}

TEST(SpearmanExact, BadArguments) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(spearmanExactLower(kNaN, 20)));
  EXPECT_TRUE(std::isnan(spearmanExactUpper(kNaN, 5)));
  for (std::int32_t n : {1, 0, -3, 1291}) {
    EXPECT_TRUE(std::isnan(spearmanExactLower(2, n))) << n;
    EXPECT_TRUE(std::isnan(spearmanExactUpper(2, n))) << n;
  }
  EXPECT_EQ(spearmanExactMaxN(), 1290);
  for (std::int32_t n : {5, 50}) {
    EXPECT_EQ(spearmanExactUpper(kInf, n), 0);
    EXPECT_EQ(spearmanExactLower(kInf, n), 1);
    EXPECT_EQ(spearmanExactUpper(-kInf, n), 1);
    EXPECT_EQ(spearmanExactLower(-kInf, n), 0);
    EXPECT_EQ(spearmanExactUpper(1e300, n), 0);
    EXPECT_EQ(spearmanExactLower(-1e300, n), 0);
  }
}

}  // namespace
