/*
 * Ranks two columns through one call to the native layout routine, which fills the result's own
 * buffers in place.
 */
#include "ranks.h"

#include <new>

namespace depreport {

RankedSample rankPairs(const std::vector<double> &x, const std::vector<double> &y,
                       unsigned threads) {
  // The length comes from x alone, so y must be at least as long.
  const std::size_t n = x.size();
  RankedSample r;
  // Sized before the call, which gets bare pointers.
  r.ranks.resize(n);
  r.byFirst.resize(n);
  r.bySecond.resize(n);
  // The caller keeps n below 2^31 (the libraries' 32-bit sizes).
  const int status =
      cumulon_rank_layout(x.data(), y.data(), static_cast<std::int32_t>(n), threads >= 2 ? 2 : 1,
                          nullptr, r.byFirst.data(), r.ranks.data(), r.bySecond.data(), nullptr,
                          nullptr, r.counts.data());
  if (status != CUMULON_LAYOUT_OK) throw std::bad_alloc();
  return r;
}

}  // namespace depreport
