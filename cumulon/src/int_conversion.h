// A floor-to-int32 conversion that is defined for every double.
//
// Group numbers and cell indices come from floor() of caller data, and a plain static_cast
// of a double outside the int32 range (or of a NaN) is undefined behaviour in C++. The
// conversion here saturates instead: values at or above 2^31 give INT32_MAX, values below
// -2^31 give INT32_MIN, and NaN gives INT32_MIN, a number that is never a valid slot or cell
// index, so callers treat it like any other out-of-range key.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace cumulon_core {

inline int32_t floorToInt32(double x) {
  constexpr double kLow = -2147483648.0;  // -2^31, exactly representable
  constexpr double kHigh = 2147483648.0;  //  2^31, the first value past INT32_MAX
  const double f = std::floor(x);
  if (std::isnan(f) || f < kLow) return std::numeric_limits<int32_t>::min();
  if (f >= kHigh) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

}  // namespace cumulon_core
