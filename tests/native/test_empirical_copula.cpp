// The empirical copula of tied data against its formula, evaluated directly: pseudo-
// observations F_n(x_i) = #{x_j <= x_i} / n, C_n(u, v) the share of i with both at or below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "cumulon.h"
#include "empirical_copula.h"

namespace {

// Passed to the core by pointer as the routine that accumulates its counts; the refusal test hands
// over nullptr in its place.
void libEmpircop(const int32_t *n, const int32_t *cells, int32_t *cum) {
  empircop(n, cells, cum);
}

// Quadratic in the rows for a single point, which leaves it free of sorting, ranks and count
// matrices, so it shares no step with the core it checks.
double direct(const std::vector<double> &x, const std::vector<double> &y, double u, double v) {
  // Comparisons with NaN are false, so without this line a NaN level would count no rows and
  // return 0 instead of NaN.
  if (std::isnan(u) || std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = x.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t bx = 0, by = 0;
    for (std::size_t j = 0; j < n; ++j) {
      // Row i counts itself, so bx is at least 1 and no pseudo-observation is 0; with <= every row
      // of a tied group gets the same count.
      bx += x[j] <= x[i];
      by += y[j] <= y[i];
    }
    // The quotients stay in double because callers build their levels as quotients too: b / n and
    // 2b / (2n) round to the same double, so equality at a level is exact.
    count += double(bx) / double(n) <= u && double(by) / double(n) <= v;
  }
  return double(count) / double(n);
}

// The check is an EXPECT because gtest's ASSERT macros only work in functions returning void.
// After a failed call the vector still comes back, and any point left unwritten keeps -1, which no
// copula value can equal.
std::vector<double> copula(const std::vector<double> &x, const std::vector<double> &y,
                           const std::vector<double> &u, const std::vector<double> &v) {
  std::vector<double> out(u.size(), -1.0);
  EXPECT_EQ(
      cumulon_empirical_copula(x.data(), y.data(), static_cast<int64_t>(x.size()), u.data(),
                               v.data(), static_cast<int64_t>(u.size()), libEmpircop, out.data()),
      CUMULON_HOST_OK);
  return out;
}

TEST(EmpiricalCopula, TiedValuesShareTheirLargestRank) {
  // Two tied pairs: F_n is 1/2 for both groups, so nothing lies below level 1/2.
  const std::vector<double> x = {0, 0, 1, 1}, y = {0, 0, 1, 1};
  struct Case {
    double u, v, c;
  };
  // At (0.5, 0.25) the lower pair passes in x, but its y level 1/2 exceeds 0.25, so the count is
  // 0. Levels outside [0, 1] are legal here: (2, 7) takes in all four rows and u = -1 none.
  const Case cases[] = {{0.25, 0.25, 0.0}, {0.5, 0.25, 0.0}, {1.0, 0.25, 0.0},
                        {0.49, 1.0, 0.0},  {0.5, 0.5, 0.5},  {0.5, 1.0, 0.5},
                        {1.0, 1.0, 1.0},   {2.0, 7.0, 1.0},  {-1.0, 1.0, 0.0}};
  for (const Case &c : cases) {
    const std::vector<double> out = copula(x, y, {c.u}, {c.v});
    EXPECT_EQ(out[0], c.c) << "at (" << c.u << ", " << c.v << ")";
  }
  // -0.0 and +0.0 are one value.
  EXPECT_EQ(copula({-0.0, 0.0}, {1, 2}, {0.5}, {1})[0], 0.0);
}

TEST(EmpiricalCopula, MatchesTheFormulaWhateverTheRowOrder) {
  // The seed differs on each run, so the printed value is needed to repeat a failure.
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 gen(seed);
  for (const std::size_t n : {1U, 2U, 7U, 60U, 301U}) {
    // The narrow range forces ties: n = 60 draws from the 14 integers 0 to 13, and n = 301 from
    // 62.
    std::uniform_int_distribution<int> value(0, static_cast<int>(n / 5 + 1));
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = value(gen);
      // Every third row has y equal to x, which adds dependence; the other rows draw from
      // multiples of one half.
      y[i] = i % 3 == 0 ? x[i] : value(gen) * 0.5;
    }
    // More points than one count matrix takes, at every level and between levels.
    std::vector<double> u, v;
    // Over 2n, even draws fall on a level b / n and odd ones halfway between two levels; the last
    // two, 2n + 1 and 2n + 2, lie above 1.
    std::uniform_int_distribution<std::size_t> level(0, 2 * n + 2);
    for (std::size_t k = 0; k < 2500; ++k) {
      u.push_back(double(level(gen)) / double(2 * n));
      v.push_back(double(level(gen)) / double(2 * n));
    }
    // This NaN point must stay last, since the loop over the shuffled result stops one short to
    // leave it out.
    u.push_back(std::numeric_limits<double>::quiet_NaN());
    v.push_back(0.5);
    const std::vector<double> first = copula(x, y, u, v);
    for (std::size_t k = 0; k < u.size(); ++k) {
      const double want = direct(x, y, u[k], v[k]);
      // NaN compares unequal to itself, so this case needs isnan rather than ASSERT_EQ.
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(first[k]));
      else
        ASSERT_EQ(first[k], want) << "n " << n << " at (" << u[k] << ", " << v[k] << ")";
    }
    std::vector<std::size_t> perm(n);
    for (std::size_t i = 0; i < n; ++i) perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), gen);
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
      // One permutation moves both columns, so the pairs stay together and the copula must not
      // change by a single bit.
      xs[i] = x[perm[i]];
      ys[i] = y[perm[i]];
    }
    const std::vector<double> shuffled = copula(xs, ys, u, v);
    for (std::size_t k = 0; k + 1 < u.size(); ++k) ASSERT_EQ(shuffled[k], first[k]);
  }
}

TEST(EmpiricalCopula, GridNodesCompareExactly) {
  // n = 10, k = 3: nodes 1/3, 2/3, 1 against levels b / 10.
  const std::vector<double> x = {3, 1, 1, 2, 5, 5, 5, 4, 0, 2}, y = {1, 1, 1, 0, 2, 2, 3, 3, 0, 4};
  // The sizes cover a single node, steps that do not divide n, nodes on every level (k = 10) and a
  // grid finer than the data (k = 13).
  for (const int32_t k : {1, 3, 4, 10, 13}) {
    std::vector<double> grid(static_cast<std::size_t>(k * k), -1.0);
    ASSERT_EQ(cumulon_empirical_copula_grid(x.data(), y.data(), 10, k, libEmpircop, grid.data()),
              CUMULON_HOST_OK);
    // The index p of u runs fastest: with k = 3, node (2, 3) is element 1 + 3 * 2 = 7.
    for (int32_t q = 1; q <= k; ++q)
      for (int32_t p = 1; p <= k; ++p)
        EXPECT_EQ(grid[static_cast<std::size_t>((p - 1) + k * (q - 1))],
                  direct(x, y, double(p) / k, double(q) / k))
            << "k " << k << " node (" << p << ", " << q << ")";
  }
}

TEST(EmpiricalCopula, RefusesMissingValuesAndBadSizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double x[] = {1, nan}, y[] = {1, 2}, u[] = {0.5}, v[] = {0.5};
  double out[] = {-1.0};
  EXPECT_EQ(cumulon_empirical_copula(x, y, 2, u, v, 1, libEmpircop, out), CUMULON_HOST_MISSING);
  EXPECT_EQ(cumulon_empirical_copula(y, x, 2, u, v, 1, libEmpircop, out), CUMULON_HOST_MISSING);
  // Both refused calls must leave the output untouched.
  EXPECT_EQ(out[0], -1.0);
  // From here y serves as both columns, so a refusal cannot come from the NaN in x.
  EXPECT_EQ(cumulon_empirical_copula(y, y, 0, u, v, 1, libEmpircop, out),
            CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_empirical_copula(y, y, 2, u, v, -1, libEmpircop, out),
            CUMULON_HOST_BAD_ARGUMENT);
  EXPECT_EQ(cumulon_empirical_copula(y, y, 2, u, v, 1, nullptr, out), CUMULON_HOST_BAD_ARGUMENT);
  // With zero points the null level and output pointers are accepted.
  EXPECT_EQ(cumulon_empirical_copula(y, y, 2, nullptr, nullptr, 0, libEmpircop, nullptr),
            CUMULON_HOST_OK);
  double grid[4];
  EXPECT_EQ(cumulon_empirical_copula_grid(x, y, 2, 2, libEmpircop, grid), CUMULON_HOST_MISSING);
  EXPECT_EQ(cumulon_empirical_copula_grid(y, y, 2, 0, libEmpircop, grid),
            CUMULON_HOST_BAD_ARGUMENT);
}

}  // namespace

namespace {

// The interpolation of the formula's values at the four corners of the point's cell.
double directBilinear(const std::vector<double> &x, const std::vector<double> &y, double u,
                      double v) {
  const double n = double(x.size());
  // The cap at n - 1 puts u = 1 in the last cell with a = 1, so the upper corner never passes
  // level n.
  const double i = std::min(std::floor(u * n), n - 1), j = std::min(std::floor(v * n), n - 1);
  const double a = u * n - i, b = v * n - j;
  const auto node = [&](double p, double q) { return direct(x, y, p / n, q / n); };
  // For the tied data below at (0.3, 1), n = 5 gives i = 1, a = 0.5, j = 4, b = 1; the nodes (1,
  // 5) and (2, 5) hold 0 and 0.4, so the result is 0.2.
  return (1 - a) * (1 - b) * node(i, j) + a * (1 - b) * node(i + 1, j) +
         (1 - a) * b * node(i, j + 1) + a * b * node(i + 1, j + 1);
}

std::vector<double> bilinear(const std::vector<double> &x, const std::vector<double> &y,
                             const std::vector<double> &u, const std::vector<double> &v) {
  std::vector<double> out(u.size(), -1.0);
  EXPECT_EQ(cumulon_empirical_copula_bilinear(x.data(), y.data(), static_cast<int64_t>(x.size()),
                                              u.data(), v.data(), static_cast<int64_t>(u.size()),
                                              libEmpircop, out.data()),
            CUMULON_HOST_OK);
  return out;
}

TEST(EmpiricalCopulaBilinear, InterpolatesTheTiedNodes) {
  const std::vector<double> x = {0, 0, 1, 1, 2}, y = {0, 0, 1, 1, 1};
  // The first eight points lie in the unit square. The last three have u above 1, below 0 or NaN,
  // and must give NaN, whereas the step version accepts levels out of range.
  const std::vector<double> u = {0.0, 0.2, 0.4, 0.45, 0.5, 0.93, 1.0, 0.3, 1.01, -0.1, NAN};
  const std::vector<double> v = {0.0, 0.2, 0.4, 0.95, 0.1, 0.77, 1.0, 1.0, 0.5, 0.5, 0.5};
  const std::vector<double> got = bilinear(x, y, u, v);
  for (std::size_t k = 0; k < 8; ++k)
    EXPECT_NEAR(got[k], directBilinear(x, y, u[k], v[k]), 1e-15) << "at " << u[k] << ", " << v[k];
  // The nodes are C_n itself: the tied pair at the bottom counts only from level 2/5.
  EXPECT_EQ(got[1], 0.0);
  EXPECT_EQ(got[2], 0.4);
  for (std::size_t k = 8; k < u.size(); ++k) EXPECT_TRUE(std::isnan(got[k]));
}

TEST(EmpiricalCopulaBilinear, IsTheLibraryInterpolationWithoutTies) {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 gen(seed);
  for (const int32_t n : {1, 2, 9, 40}) {
    std::vector<double> x(static_cast<std::size_t>(n)), y(x.size());
    std::vector<int32_t> perm(x.size());
    for (int32_t i = 0; i < n; ++i) perm[static_cast<std::size_t>(i)] = i;
    std::shuffle(perm.begin(), perm.end(), gen);
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Distinct increasing x gives row i the rank i + 1, and y has rank perm[i] + 1. Neither
      // column holds its ranks, so the core has to derive them.
      x[i] = double(i) * 0.5;
      y[i] = double(perm[i]) - 3.0;
    }
    // interpcopR's layout on the ranks 1..n.
    const int32_t nval = n + 2;
    std::vector<double> val(static_cast<std::size_t>(nval));
    std::vector<int32_t> yrank(val.size());
    for (std::size_t j = 0; j < val.size(); ++j) val[j] = double(j);
    yrank[0] = 0;
    // Rows are already in x order, so position j holds the y rank of the row with x rank j,
    // between the end entries 0 and n + 1. For n = 2 and perm {1, 0}, yrank is {0, 2, 1, 3}.
    for (std::size_t j = 1; j <= x.size(); ++j) yrank[j] = perm[j - 1] + 1;
    yrank[x.size() + 1] = nval - 1;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> u(300), v(300);
    for (std::size_t k = 0; k < u.size(); ++k) u[k] = unit(gen), v[k] = unit(gen);
    // The generator's range excludes 1, so the upper corner is set by hand.
    u[0] = v[0] = 1.0;
    std::vector<double> want(u.size());
    const auto npts = static_cast<int32_t>(u.size());
    interpcopR(val.data(), val.data(), yrank.data(), &nval, u.data(), v.data(), &npts, want.data());
    const std::vector<double> got = bilinear(x, y, u, v);
    for (std::size_t k = 0; k < u.size(); ++k)
      ASSERT_NEAR(got[k], want[k], 1e-13) << "n " << n << " at " << u[k] << ", " << v[k];
  }
}

}  // namespace
