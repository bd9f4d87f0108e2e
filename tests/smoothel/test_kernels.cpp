// The kernels at the points where a slip shows: the centre, the edge of the support
// from both sides, infinity, negative arguments and Gaussian underflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "kernels.h"

namespace {

using smoothel::Kernel;
using smoothel::KernelArgument;
using smoothel::KernelSupport;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kBelowOne = std::nextafter(1.0, 0.0);  // 1 - 2^-53

// The points where a slip shows. The edge belongs to the outside: 0 for every cut-off kernel;
// negative arguments are neither rejected nor clamped.
constexpr double kPoints[] = {0.0, 0.5, 1.0, 1.5, kInf, -1.0, -2.0};

// Each kernel's definition, written out here independently of the table: its function, the
// argument kreg forms for it, its support, and its values at kPoints, compared exactly.
struct Definition {
  std::int32_t code;
  Kernel function;
  KernelArgument argument;
  KernelSupport support;
  double values[std::size(kPoints)];
};

constexpr auto kDistance = KernelArgument::distance;
constexpr auto kSquared = KernelArgument::squaredDistance;
constexpr auto kCompact = KernelSupport::compact;

const Definition kDefinitions[] = {
    {1, smoothel::kernUniform, kDistance, kCompact, {0.5, 0.5, 0.0, 0.0, 0.0, 0.5, 0.5}},
    {2,
     smoothel::kernCosine,
     kDistance,
     kCompact,
     {1.0, 0.7071067811865476, 0.0, 0.0, 0.0, 6.123233995736766e-17, -1.0}},
    {3, smoothel::kernTriangular, kDistance, kCompact, {1.0, 0.5, 0.0, 0.0, 0.0, 2.0, 3.0}},
    {4, smoothel::kernEpanechnikov, kSquared, kCompact, {1.0, 0.5, 0.0, 0.0, 0.0, 2.0, 3.0}},
    {5, smoothel::kernBiweight, kSquared, kCompact, {1.0, 0.25, 0.0, 0.0, 0.0, 4.0, 9.0}},
    {6, smoothel::kernTriweight, kSquared, kCompact, {1.0, 0.125, 0.0, 0.0, 0.0, 8.0, 27.0}},
    {7,
     smoothel::kernGaussian,
     kSquared,
     KernelSupport::infinite,
     {1.0, 0.7788007830714049, 0.6065306597126334, 0.4723665527410147, 0.0, 1.6487212707001282,
      2.718281828459045}},
};

TEST(Kernels, ExactValuesAtTheEdgePoints) {
  for (const Definition &k : kDefinitions)
    for (std::size_t p = 0; p < std::size(kPoints); ++p)
      EXPECT_EQ(k.function(kPoints[p]), k.values[p]) << "t=" << kPoints[p] << " code " << k.code;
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
  // Our choice where the value is unsettled: the cut-off test fails for NaN (the window index
  // relies on it for every compact row).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Definition &k : kDefinitions) {
    if (k.support == KernelSupport::compact)
      EXPECT_EQ(k.function(nan), 0.0) << k.code;
    else
      EXPECT_TRUE(std::isnan(k.function(nan))) << k.code;
  }
}

// The table against the definitions above: which function, which argument, which support
// each code has.
TEST(Kernels, TableMapsEachCodeToItsKernelAndNothingElse) {
  ASSERT_EQ(std::size(smoothel::kKernels), std::size(kDefinitions));
  std::int32_t largest = 0;
  for (const Definition &d : kDefinitions) {
    const std::int32_t code = d.code;
    const smoothel::KernelEntry *k = smoothel::kernelEntry(code);
    ASSERT_NE(k, nullptr) << code;
    EXPECT_EQ(k->code, code);
    EXPECT_EQ(k->function, d.function) << code;
    EXPECT_EQ(smoothel::kernelForCode(code), d.function) << code;
    EXPECT_EQ(k->argument, d.argument) << code;
    EXPECT_EQ(smoothel::kernelTakesDistance(code), d.argument == kDistance) << code;
    EXPECT_EQ(k->support, d.support) << code;
    EXPECT_EQ(smoothel::kernelEntryOf(k->function), k) << code;
    largest = std::max(largest, code);
  }
  // Codes without a row: no function, and no argument form (kreg stops before forming one).
  EXPECT_EQ(smoothel::codePastTheTable(), largest + 1);
  for (std::int32_t code : {0, largest + 1, -1, -7, 100, INT_MIN, INT_MAX}) {
    EXPECT_EQ(smoothel::kernelEntry(code), nullptr) << code;
    EXPECT_EQ(smoothel::kernelForCode(code), nullptr) << code;
    EXPECT_FALSE(smoothel::kernelTakesDistance(code)) << code;
  }
}

}  // namespace
