// Sizes and counts at the edges of 32-bit arithmetic, through the exports as a host calls
// them: the largest n whose n * n fits 32 bits and the next one for rho_EC, empircop totals
// on both sides of 2^31, and iteration limits at the top of the 32-bit range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "capture.h"
#include "cumulon.h"
#include "host_vector.h"

namespace {

using testsupport::HostVector;
using testsupport::scalar;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Spearman's rho of the permutation i -> (i * step) mod n, from its closed form
// 1 - 6 * sum d^2 / (n (n^2 - 1)), the sum held exactly in 64 bits.
double spearman(const std::vector<std::int32_t> &ranks) {
  const auto n = static_cast<double>(ranks.size());
  std::int64_t d2 = 0;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    const std::int64_t d = static_cast<std::int64_t>(i) - ranks[i];
    d2 += d * d;
  }
  return 1.0 - 6.0 * static_cast<double>(d2) / (n * (n * n - 1.0));
}

// rho_EC at n = 46340, the largest n with n * n below 2^31, and at 46341, whose square does
// not fit: the square is formed exactly, so both give Spearman's rho; nothing overflows
// (the sanitizer build would stop at a signed overflow). Each call is n^2 steps, seconds.
TEST(Boundaries, RhoOnBothSidesOfTheLargestSquareThatFits) {
  for (const std::int32_t n : {46340, 46341}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const std::int32_t step = n == 46340 ? 3 : 7;  // coprime with n: a permutation
    std::vector<std::int32_t> perm(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
      perm[static_cast<std::size_t>(i)] =
          static_cast<std::int32_t>(static_cast<std::int64_t>(i) * step % n);
    HostVector<std::int32_t> ranks(perm);
    auto count = scalar(n);
    auto rho = scalar(0.0);
    const auto streams = testsupport::captureStreams(
        [&] { rho_EC(nullptr, nullptr, ranks.data(), count.data(), rho.data()); });
    EXPECT_NEAR(rho[0], spearman(perm), 1e-9);
    char line[64];
    std::snprintf(line, sizeof line, " %f \n", rho[0]);
    EXPECT_EQ(streams.out, line);
    EXPECT_TRUE(ranks.intact() && rho.intact());
  }
}

// empircop forms its sums modulo 2^32: a total up to 2^31 - 1 comes out exact even when an
// intermediate of the four-term recurrence leaves the 32-bit range, and a total of 2^31 or
// more wraps (the caller keeps totals below 2^31; this is what breaking that gives).
TEST(Boundaries, EmpircopTotalsAround2To31) {
  struct Case {
    const char *what;
    std::vector<std::int32_t> cells;  // 2-by-2, column-major
    std::vector<std::int32_t> cum;
  };
  const Case cases[] = {
      {"total 2^31 - 1", {kMax - 1, 1, 0, 0}, {kMax - 1, kMax, kMax - 1, kMax}},
      {"intermediate over 2^31, total fits",
       {kMax - 1, 0, 0, 1},
       {kMax - 1, kMax - 1, kMax - 1, kMax}},
      {"total 2^31 wraps", {kMax, 1, 0, 0}, {kMax, kMin, kMax, kMin}},
      {"negative cells at the bottom", {kMin, -1, 0, 0}, {kMin, kMax, kMin, kMax}},
      {"total 2^32 wraps to 0", {kMax, kMax, 1, 1}, {kMax, -2, kMin, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto n = scalar<std::int32_t>(2);
    HostVector<std::int32_t> cells(c.cells);
    HostVector<std::int32_t> cum(4, -5);
    const auto streams =
        testsupport::captureStreams([&] { empircop(n.data(), cells.data(), cum.data()); });
    EXPECT_EQ(cum.values(), c.cum);
    EXPECT_EQ(streams.out, "Total length of the array  2\n");
    EXPECT_TRUE(cells.intact() && cum.intact());
  }
}

// The iteration limit: the caller keeps maxIter at most 2^31 - 11, since an unsupported
// family code puts the count at maxIter + 10. At that limit and above it, up to the largest
// 32-bit value, the call still ends after one pass per target, with status 0 and t at 0.5.
TEST(Boundaries, IterationLimitAtTheTopOfTheRange) {
  for (const std::int32_t limit : {kMax - 10, kMax - 9, kMax}) {
    SCOPED_TRACE("maxIter = " + std::to_string(limit));
    HostVector<double> target({-8.0, -1.0});
    auto ntarget = scalar<std::int32_t>(2);
    auto delta = scalar(2.0), theta = scalar(1.0), tol = scalar(1e-10);
    auto family = scalar<std::int32_t>(4);
    auto maxIter = scalar(limit);
    HostVector<double> solution(2, -1.0);
    HostVector<std::int32_t> status(2, -1);
    inverseDerivPhiBB(target.data(), ntarget.data(), delta.data(), theta.data(),
                      solution.data(), family.data(), tol.data(), tol.data(), maxIter.data(),
                      status.data());
    EXPECT_EQ(solution.values(), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(status.values(), (std::vector<std::int32_t>{0, 0}));
    EXPECT_TRUE(solution.intact() && status.intact());
  }
}

}  // namespace
