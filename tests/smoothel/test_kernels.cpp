// The seven kernels at the points where a slip shows: the centre, the edge of the support
// from both sides, infinity, negative arguments and Gaussian underflow.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <limits>

#include "kernels.h"

namespace {

using smoothel::Kernel;

const Kernel kAll[7] = {smoothel::kernUniform,    smoothel::kernCosine,
                        smoothel::kernTriangular, smoothel::kernEpanechnikov,
                        smoothel::kernBiweight,   smoothel::kernTriweight,
                        smoothel::kernGaussian};

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kBelowOne = std::nextafter(1.0, 0.0);  // 1 - 2^-53

struct Row {
  const char *what;
  double t;
  double expected[7];  // codes 1 to 7, compared exactly
};

TEST(Kernels, ExactValuesAtTheEdgePoints) {
  const Row rows[] = {
      {"centre", 0.0, {0.5, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
      {"mid-support", 0.5, {0.5, 0.7071067811865476, 0.5, 0.5, 0.25, 0.125, 0.7788007830714049}},
      // The edge belongs to the outside: 0 for every cut-off kernel, exp(-1/2) for code 7.
      {"edge", 1.0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.6065306597126334}},
      {"beyond", 1.5, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.4723665527410147}},
      {"infinity", kInf, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      // Negative arguments are neither rejected nor clamped.
      {"minus one", -1.0, {0.5, 6.123233995736766e-17, 2.0, 2.0, 4.0, 8.0, 1.6487212707001282}},
      {"minus two", -2.0, {0.5, -1.0, 3.0, 3.0, 9.0, 27.0, 2.718281828459045}},
  };
  for (const Row &row : rows)
    for (int code = 1; code <= 7; ++code)
      EXPECT_EQ(kAll[code - 1](row.t), row.expected[code - 1])
          << row.what << " t=" << row.t << " code " << code;
}

TEST(Kernels, JustInsideTheEdge) {
  // The uniform weight keeps its full height up to the edge; the others fade to nearly 0,
  // with the roundings of their own grouping (1 - t is exactly 2^-53 here).
  const double gap = std::ldexp(1.0, -53);
  EXPECT_EQ(smoothel::kernUniform(kBelowOne), 0.5);
  const double cosine = smoothel::kernCosine(kBelowOne);
  EXPECT_GT(cosine, 0.0);
  EXPECT_LT(cosine, 1e-15);
  EXPECT_EQ(smoothel::kernTriangular(kBelowOne), gap);
  EXPECT_EQ(smoothel::kernEpanechnikov(kBelowOne), gap);
  EXPECT_EQ(smoothel::kernBiweight(kBelowOne), gap * gap);
  EXPECT_EQ(smoothel::kernTriweight(kBelowOne), gap * gap * gap);
  EXPECT_EQ(smoothel::kernGaussian(kBelowOne), std::exp(-0.5 * kBelowOne));
}

TEST(Kernels, GaussianHasNoCutOffAndUnderflowsToZero) {
  EXPECT_GT(smoothel::kernGaussian(1400.0), 0.0);
  EXPECT_GT(smoothel::kernGaussian(1488.0), 0.0);  // subnormal, still a weight
  EXPECT_EQ(smoothel::kernGaussian(1500.0), 0.0);
  EXPECT_EQ(smoothel::kernGaussian(1e300), 0.0);
}

TEST(Kernels, NotANumberGivesZeroUnderACutOffAndNaNUnderTheGaussian) {
  // Our choice where the value is unsettled: the cut-off test fails for NaN.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int code = 1; code <= 6; ++code) EXPECT_EQ(kAll[code - 1](nan), 0.0) << code;
  EXPECT_TRUE(std::isnan(smoothel::kernGaussian(nan)));
  // The table's support column says the same of every row (the window index relies on it).
  for (const smoothel::KernelEntry &k : smoothel::kKernels) {
    if (k.support == smoothel::KernelSupport::compact)
      EXPECT_EQ(k.function(nan), 0.0) << k.name;
    else
      EXPECT_TRUE(std::isnan(k.function(nan))) << k.name;
  }
}

// The table against the kernels' definitions: which function, which argument, which support
// each code has, written out here independently of the table.
TEST(Kernels, TableMapsEachCodeToItsKernelAndNothingElse) {
  using smoothel::KernelArgument;
  using smoothel::KernelSupport;
  ASSERT_EQ(std::size(smoothel::kKernels), 7u);
  for (int code = 1; code <= 7; ++code) {
    const smoothel::KernelEntry *k = smoothel::kernelEntry(code);
    ASSERT_NE(k, nullptr) << code;
    EXPECT_EQ(k->code, code);
    EXPECT_EQ(k->function, kAll[code - 1]) << code;
    EXPECT_EQ(smoothel::kernelForCode(code), kAll[code - 1]) << code;
    // The uniform, cosine and triangular kernels take the distance, the others its square.
    EXPECT_EQ(k->argument, code <= 3 ? KernelArgument::distance : KernelArgument::squaredDistance)
        << code;
    EXPECT_EQ(smoothel::kernelTakesDistance(code), code <= 3) << code;
    EXPECT_EQ(k->support, code <= 6 ? KernelSupport::compact : KernelSupport::infinite) << code;
    EXPECT_EQ(smoothel::kernelEntryOf(k->function), k) << code;
  }
  // Codes without a row: no function, and no argument form (kreg stops before forming one).
  static_assert(smoothel::codePastTheTable() == 8);
  for (std::int32_t code : {0, 8, -1, -7, 100, INT_MIN, INT_MAX}) {
    EXPECT_EQ(smoothel::kernelEntry(code), nullptr) << code;
    EXPECT_EQ(smoothel::kernelForCode(code), nullptr) << code;
    EXPECT_FALSE(smoothel::kernelTakesDistance(code)) << code;
  }
}

}  // namespace
