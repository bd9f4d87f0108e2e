// The host's side of the correlation tests: the library value the core used reaches the
// report unchanged, the core's flags become R's warnings, and the matrix of all pairs holds
// each pair's own test at its place, with the rows complete in that pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dependence_tests.h"

namespace {

using depreport::LibraryLines;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A sample with many ties in both columns.
void tiedSample(std::size_t n, unsigned seed, std::vector<double> &x, std::vector<double> &y) {
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  // Only seven values can be drawn, so a sample of more than seven rows must repeat some x.
  std::uniform_int_distribution<int> small(0, 6);
  x.resize(n);
  y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = small(rng);
    // Adding x makes y rise with it, so the two columns are associated and y stays within 0 to 12:
    // x = 4 with a draw of 2 gives y = 6.
    y[i] = small(rng) + x[i];
  }
}

TEST(DependenceTests, TheLibrarysTauIsTheOneTheCoreTookSFrom) {
  std::vector<double> x, y;
  tiedSample(500, 5, x, y);
  // The same ranks go to dependenceTests and to the direct libTau and libRho calls below, so the
  // values can be compared exactly, without a tolerance.
  const depreport::RankedSample ranked = depreport::rankPairs(x, y);
  const depreport::DependenceTests t =
      depreport::dependenceTests(x, y, ranked, {}, 1, LibraryLines::discard);
  // An ASSERT, since the checks below dereference the optional and must not run when it is empty.
  ASSERT_TRUE(t.libraryTauEC.has_value());
  EXPECT_EQ(t.kendallMethod, "library");
  EXPECT_EQ(*t.libraryTauEC, depreport::libTau(ranked.ranks, LibraryLines::discard));
  // The layout scores every tied pair discordant: S is the library's score plus those pairs.
  EXPECT_EQ(t.kendall.score, std::llround(*t.libraryTauEC * static_cast<double>(t.pairs)) +
                                 static_cast<std::int64_t>(t.tiedPairs));
  // The sum above relies on this count. With 10 pairs, 6 concordant, 1 discordant and 3 tied, the
  // library's score is 6 - 1 - 3 = 2 (tau 0.2), and adding the 3 back gives S = 5 = 6 - 1.
  EXPECT_EQ(t.tiedPairs, t.kendall.tied_pairs);
  ASSERT_TRUE(t.libraryRhoEC.has_value());
  EXPECT_EQ(*t.libraryRhoEC, depreport::libRho(ranked.ranks, LibraryLines::discard));
}

TEST(DependenceTests, FlagsBecomeRsWarnings) {
  std::vector<double> x, y;
  tiedSample(30, 9, x, y);  // n < 50: cor.test() would choose both exact tests
  const depreport::RankedSample ranked = depreport::rankPairs(x, y);
  depreport::TestChoice choice;
  const depreport::DependenceTests tied =
      depreport::dependenceTests(x, y, ranked, choice, 1, LibraryLines::discard);
  // Comparing whole vectors also fixes the order, Kendall before Spearman, and rules out a further
  // warning.
  EXPECT_EQ(tied.warnings,
            (std::vector<std::string>{"Kendall's tau: Cannot compute exact p-value with ties",
                                      "Spearman's rho: Cannot compute exact p-value with ties"}));
  choice.exact = CUMULON_EXACT_NO;
  EXPECT_TRUE(
      depreport::dependenceTests(x, y, ranked, choice, 1, LibraryLines::discard).warnings.empty());

  // `choice` still declines the exact tests, so the ties of a constant column add no warning of
  // their own and the zero deviation is the only one expected.
  const std::vector<double> constant(x.size(), 3.0);
  const depreport::DependenceTests c = depreport::dependenceTests(
      x, constant, depreport::rankPairs(x, constant), choice, 1, LibraryLines::discard);
  EXPECT_EQ(c.warnings, std::vector<std::string>{"the standard deviation is zero"});
  EXPECT_TRUE(std::isnan(c.kendall.estimate) && std::isnan(c.spearman.estimate) &&
              std::isnan(c.pearson.estimate));
}

TEST(DependenceTests, EachCellOfTheMatrixIsItsPairsTestOnItsCompleteRows) {
  const unsigned seed = 20261231;
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  std::bernoulli_distribution missing(0.15);
  const std::size_t n = 200, k = 4;
  std::vector<std::vector<double>> cols(k, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < k; ++c) {
      // Each column builds on the one before it in the same row, so c must ascend in the inner
      // loop. A previous value of 3 and a draw of 0.3 give 3 * 0.5 * 4 + 1.2 = 7.2, rounded to 7.
      const double v = std::round((c == 0 ? 0 : cols[c - 1][i] * 0.5) * 4 + normal(rng) * 4);
      cols[c][i] = v;  // rounded: ties in every column
    }
  // The holes are made only once all columns are filled: a NaN set earlier would carry over into
  // every later column of its row.
  for (std::size_t c = 1; c < k; ++c)  // the first column complete, the others not
    for (std::size_t i = 0; i < n; ++i)
      if (missing(rng)) cols[c][i] = kNaN;
  depreport::TestChoice choice;
  choice.alternative = CUMULON_GREATER;
  const depreport::PairMatrix m =
      depreport::pairMatrix(cols, {"a", "b", "c", "d"}, choice, false, 1, LibraryLines::discard);
  ASSERT_EQ(m.size(), k);
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = 0; b < k; ++b) {
      std::vector<double> x, y;
      // A row counts for this pair even when a third column lacks a value there, so the number of
      // rows differs from pair to pair.
      for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(cols[a][i]) && !std::isnan(cols[b][i])) {
          x.push_back(cols[a][i]);
          y.push_back(cols[b][i]);
        }
      const depreport::DependenceTests t = depreport::dependenceTests(
          x, y, depreport::rankPairs(x, y), choice, 1, LibraryLines::discard);
      // Column-major: with k = 4, a = 1 and b = 2 give entry 9, while the mirrored pair gives 6.
      const std::size_t e = a + k * b;
      EXPECT_EQ(m.used[e], static_cast<std::int64_t>(x.size())) << a << " " << b;
      EXPECT_DOUBLE_EQ(m.tau[e], t.kendall.estimate) << a << " " << b;
      EXPECT_DOUBLE_EQ(m.rho[e], t.spearman.estimate) << a << " " << b;
      EXPECT_DOUBLE_EQ(m.r[e], t.pearson.estimate) << a << " " << b;
      // On the diagonal only the row count and the estimates are compared, not the p-values.
      if (a != b) {
        EXPECT_DOUBLE_EQ(m.tauP[e], t.kendall.p_value) << a << " " << b;
        EXPECT_DOUBLE_EQ(m.rhoP[e], t.spearman.p_value) << a << " " << b;
        EXPECT_DOUBLE_EQ(m.rP[e], t.pearson.p_value) << a << " " << b;
      }
    }
  // The same bits on any number of threads.
  const depreport::PairMatrix eight =
      depreport::pairMatrix(cols, {"a", "b", "c", "d"}, choice, false, 8, LibraryLines::discard);
  for (std::size_t e = 0; e < k * k; ++e) {
    // memcmp is stricter than ==, as it tells 0.0 from -0.0, yet it accepts a NaN whose bits are
    // the same, which == would reject.
    EXPECT_EQ(std::memcmp(&eight.tau[e], &m.tau[e], sizeof(double)), 0) << e;
    EXPECT_EQ(std::memcmp(&eight.rP[e], &m.rP[e], sizeof(double)), 0) << e;
  }
}

}  // namespace
