#include "ranks.h"

#include <algorithm>
#include <numeric>

namespace depreport {

RankedSample rankPairs(const std::vector<double> &x, const std::vector<double> &y) {
  const std::size_t n = x.size();
  RankedSample r;
  r.byFirst.resize(n);
  std::iota(r.byFirst.begin(), r.byFirst.end(), std::size_t{0});
  // The values are finite (the reader lets no NaN through), so < is a strict weak order.
  std::stable_sort(r.byFirst.begin(), r.byFirst.end(), [&](std::size_t a, std::size_t b) {
    if (x[a] != x[b]) return x[a] < x[b];
    return y[a] > y[b];
  });
  std::vector<std::size_t> positions(n);  // sorted by second coordinate, holding positions
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t p, std::size_t q) {
    const double yp = y[r.byFirst[p]];
    const double yq = y[r.byFirst[q]];
    if (yp != yq) return yp < yq;
    return p > q;
  });
  r.ranks.resize(n);
  r.bySecond.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    r.ranks[positions[k]] = static_cast<std::int32_t>(k);
    r.bySecond[k] = r.byFirst[positions[k]];
  }
  return r;
}

}  // namespace depreport
