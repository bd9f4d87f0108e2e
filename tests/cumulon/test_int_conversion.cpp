// floorToInt32: defined for every double, saturating at both ends of the int32 range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "int_conversion.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(FloorToInt32, SaturatesExactlyAtTheRangeEnds) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    int32_t want;
  } cases[] = {
      {2147483648.0, kMax},  // 2^31 exactly: the first value past INT32_MAX
      {std::nextafter(2147483648.0, 0.0), kMax},
      {2147483647.0, kMax},
      {2147483646.5, kMax - 1},
      {-2147483648.0, kMin},  // -2^31 exactly: INT32_MIN itself, not saturated
      {-2147483647.5, kMin},
      {-2147483647.0, kMin + 1},
      {std::nextafter(-2147483648.0, -kInf), kMin},
      {-0.5, -1},
      {-0.0, 0},
      {0.999, 0},
      {1e300, kMax},
      {kInf, kMax},
      {-kInf, kMin},
      {std::numeric_limits<double>::quiet_NaN(), kMin},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cumulon_core::floorToInt32(c.x), c.want) << std::hexfloat << c.x;
}

}  // namespace
