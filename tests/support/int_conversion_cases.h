// The edges of every conversion of a double to a 32-bit integer in the libraries, as one
// table that the GoogleTest suite (tests/cumulon/test_int_conversion.cpp) and the plain
// program every platform stage runs (tests/reliability/int_conversion_edges.cpp, the Windows
// builds under wine included) both check.
//
// The libraries convert in two places, both through floorToInt32: get2peaks's group number
// floor(key) and interpcopR's cell indices floor(u * ncell), floor(v * ncell). A plain
// static_cast of a NaN or of a value outside the int32 range is undefined behaviour, and the
// processors differ on it (x86 gives INT32_MIN for both ends, aarch64 saturates), so each
// edge is a case here and at the exports.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace testsupport {

struct FloorCase {
  double x;
  std::int32_t want;
};

inline constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// floorToInt32 at and around both ends of the range, at NaN of either sign and the
// infinities, and where floor itself matters (below zero, the signed zero, subnormals).
inline std::span<const FloorCase> floorCases() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  static const FloorCase cases[] = {
      {2147483648.0, kInt32Max},  // 2^31 exactly: the first value past INT32_MAX
      {std::nextafter(2147483648.0, 0.0), kInt32Max},
      {std::nextafter(2147483648.0, kInf), kInt32Max},
      {2147483647.0, kInt32Max},
      {2147483646.5, kInt32Max - 1},
      {-2147483648.0, kInt32Min},  // -2^31 exactly: INT32_MIN itself, not saturated
      {std::nextafter(-2147483648.0, 0.0), kInt32Min},  // floor is -2^31
      {-2147483647.5, kInt32Min},
      {-2147483647.0, kInt32Min + 1},
      {std::nextafter(-2147483648.0, -kInf), kInt32Min},
      {-2147483649.0, kInt32Min},
      {-0.5, -1},
      {-0.0, 0},
      {0.999, 0},
      {std::numeric_limits<double>::denorm_min(), 0},
      {-std::numeric_limits<double>::denorm_min(), -1},
      {1e300, kInt32Max},
      {-1e300, kInt32Min},
      {kInf, kInt32Max},
      {-kInf, kInt32Min},
      {kNaN, kInt32Min},
      {-kNaN, kInt32Min},
  };
  return cases;
}

}  // namespace testsupport
