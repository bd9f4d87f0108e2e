// floorToInt32: defined for every double, saturating at both ends of the int32 range (the
// cases are shared with the plain program the Windows stages run, int_conversion_cases.h).
#include <gtest/gtest.h>

#include "int_conversion.h"
#include "int_conversion_cases.h"

namespace {

TEST(FloorToInt32, SaturatesExactlyAtTheRangeEnds) {
  for (const auto &c : testsupport::floorCases())
    EXPECT_EQ(cumulon_core::floorToInt32(c.x), c.want) << std::hexfloat << c.x;
}

}  // namespace
