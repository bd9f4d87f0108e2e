#include "ranks.h"

#include <algorithm>
#include <numeric>

namespace depreport {

RankedSample rankPairs(const std::vector<double> &x, const std::vector<double> &y) {
  const auto n = static_cast<std::uint32_t>(x.size());
  RankedSample r;
  r.byFirst.resize(n);
  std::iota(r.byFirst.begin(), r.byFirst.end(), std::uint32_t{0});
  // The values are finite (the reader lets no NaN through), so < is a strict weak order; the
  // index as the last key makes the order total, so std::sort, which needs no buffer of n
  // elements, gives what a stable sort on the values alone gives.
  std::sort(r.byFirst.begin(), r.byFirst.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (x[a] != x[b]) return x[a] < x[b];
    if (y[a] != y[b]) return y[a] > y[b];
    return a < b;
  });
  // Positions sorted by second coordinate; once ranked, each position is replaced by its
  // observation, and the vector becomes bySecond.
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(), [&](std::uint32_t p, std::uint32_t q) {
    const double yp = y[r.byFirst[p]];
    const double yq = y[r.byFirst[q]];
    if (yp != yq) return yp < yq;
    return p > q;
  });
  r.ranks.resize(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    r.ranks[order[k]] = static_cast<std::int32_t>(k);
    order[k] = r.byFirst[order[k]];
  }
  r.bySecond = std::move(order);
  return r;
}

}  // namespace depreport
