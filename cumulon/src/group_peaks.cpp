#include "group_peaks.h"

#include "int_conversion.h"

namespace cumulon_core {

void get2peaks(std::span<const double> keys, std::span<const double> vals, std::span<double> top1,
               std::span<double> top2, int32_t ngroups, int32_t ndata, int32_t &gapFlag) {
  int32_t j = 0;
  int32_t i = 0;
  int32_t g = 0;
  if (ndata >= 1) g = floorToInt32(keys[0]);
  double m1 = -9999.0;
  double m2 = -9999.0;

  while (i < ngroups) {
    // g + 1 is formed in 64 bits: g may be INT32_MAX for a key beyond the int32 range.
    const double lower = static_cast<double>(g);
    const double upper = static_cast<double>(static_cast<int64_t>(g) + 1);
    if (j < ndata && lower <= keys[j] && keys[j] < upper) {
      // Both tests strict: an equal value moves on to the second test, so a tie for the
      // largest value fills both outputs; a NaN value is never recorded.
      const double x = vals[j];
      if (x > m1) {
        m2 = m1;
        m1 = x;
      } else if (x > m2) {
        m2 = x;
      }
      ++j;
    } else {
      top1[i] = m1;
      top2[i] = m2;
      ++i;
      if (j < ndata) {
        g = floorToInt32(keys[j]);
        if (i < ngroups && i != g) gapFlag = 1;
      }
      m1 = -999.0;
      m2 = -999.0;
    }
  }
}

}  // namespace cumulon_core
