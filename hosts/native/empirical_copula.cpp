// The empirical copula of data with ties (empirical_copula.h): largest ranks, the cell counts
// of the levels asked about, and the library's cumulative count matrix over them.
#include "empirical_copula.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

namespace {

// Points evaluated against one count matrix: the matrix has at most this many rows, so it
// stays at 4 MiB whatever the number of points or groups.
constexpr std::size_t kPointsPerMatrix = 1024;

// #{j : a_j <= a_i} for every i (ties share the largest rank), and the ascending distinct
// ranks, one per tie group.
void largestRanks(const double *a, std::size_t n, std::vector<std::int32_t> &rank,
                  std::vector<std::int32_t> &levels) {
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0U);
  std::sort(order.begin(), order.end(),
            [a](std::uint32_t i, std::uint32_t j) { return a[i] < a[j]; });
  rank.assign(n, 0);
  levels.clear();
  for (std::size_t s = 0; s < n;) {
    std::size_t e = s + 1;
    while (e < n && a[order[e]] == a[order[s]]) ++e;
    const auto level = static_cast<std::int32_t>(e);
    for (std::size_t t = s; t < e; ++t) rank[order[t]] = level;
    levels.push_back(level);
    s = e;
  }
}

// The cumulative counts over the classes that the ascending limits sx and sy cut: a value of
// largest rank b lies at or below limit s exactly when b <= s, so it belongs to the class of
// the first limit not below b, and a value above every limit is counted nowhere. Element
// (i, j) of cum, at i + K j, is the number of observations with rank x <= sx[i] and rank
// y <= sy[j].
void countsAtLimits(const std::vector<std::int32_t> &rx, const std::vector<std::int32_t> &ry,
                    const std::vector<std::int32_t> &sx, const std::vector<std::int32_t> &sy,
                    cumulon_empircop_fn empircop, std::vector<std::int32_t> &cum) {
  const std::size_t k = std::max(sx.size(), sy.size());
  std::vector<std::int32_t> cells(k * k, 0);
  for (std::size_t i = 0; i < rx.size(); ++i) {
    const auto cx =
        static_cast<std::size_t>(std::lower_bound(sx.begin(), sx.end(), rx[i]) - sx.begin());
    const auto cy =
        static_cast<std::size_t>(std::lower_bound(sy.begin(), sy.end(), ry[i]) - sy.begin());
    if (cx < sx.size() && cy < sy.size()) ++cells[cx + k * cy];
  }
  cum.assign(k * k, 0);
  const auto order = static_cast<std::int32_t>(k);
  empircop(&order, cells.data(), cum.data());
}

std::vector<std::int32_t> distinctPositive(std::vector<std::int32_t> limits) {
  std::sort(limits.begin(), limits.end());
  limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
  if (!limits.empty() && limits.front() == 0) limits.erase(limits.begin());
  return limits;
}

std::size_t indexOf(const std::vector<std::int32_t> &s, std::int32_t limit) {
  return static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), limit) - s.begin());
}

// The largest level whose F = level / n (the double nearest it) is at most t; 0 when none.
std::int32_t limitAt(const std::vector<double> &f, const std::vector<std::int32_t> &levels,
                     double t) {
  const auto above = std::upper_bound(f.begin(), f.end(), t) - f.begin();
  return above == 0 ? 0 : levels[static_cast<std::size_t>(above - 1)];
}

bool argumentsOk(const double *x, const double *y, std::int64_t n, cumulon_empircop_fn empircop) {
  return x != nullptr && y != nullptr && empircop != nullptr && n >= 1 &&
         n <= std::numeric_limits<std::int32_t>::max();
}

bool anyNaN(const double *a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(a[i])) return true;
  return false;
}

}  // namespace

extern "C" int32_t cumulon_empirical_copula(const double *x, const double *y, int64_t n,
                                            const double *u, const double *v, int64_t m,
                                            cumulon_empircop_fn empircop, double *copula) {
  if (!argumentsOk(x, y, n, empircop) || m < 0 ||
      (m > 0 && (u == nullptr || v == nullptr || copula == nullptr)))
    return CUMULON_HOST_BAD_ARGUMENT;
  const auto len = static_cast<std::size_t>(n);
  if (anyNaN(x, len) || anyNaN(y, len)) return CUMULON_HOST_MISSING;
  try {
    std::vector<std::int32_t> rx, ry, levelsX, levelsY;
    largestRanks(x, len, rx, levelsX);
    largestRanks(y, len, ry, levelsY);
    // F_n as ecdf() gives it: the quotient rounded once, compared with u as a double.
    std::vector<double> fx(levelsX.size()), fy(levelsY.size());
    for (std::size_t g = 0; g < fx.size(); ++g) fx[g] = double(levelsX[g]) / double(n);
    for (std::size_t g = 0; g < fy.size(); ++g) fy[g] = double(levelsY[g]) / double(n);
    const auto points = static_cast<std::size_t>(m);
    std::vector<double> out(points);
    std::vector<std::int32_t> limX, limY, cum;
    for (std::size_t a = 0; a < points; a += kPointsPerMatrix) {
      const std::size_t b = std::min(points, a + kPointsPerMatrix);
      limX.assign(b - a, 0);
      limY.assign(b - a, 0);
      for (std::size_t k = a; k < b; ++k) {
        if (std::isnan(u[k]) || std::isnan(v[k])) continue;
        limX[k - a] = limitAt(fx, levelsX, u[k]);
        limY[k - a] = limitAt(fy, levelsY, v[k]);
      }
      const std::vector<std::int32_t> sx = distinctPositive(limX), sy = distinctPositive(limY);
      if (!sx.empty() && !sy.empty()) countsAtLimits(rx, ry, sx, sy, empircop, cum);
      const std::size_t order = std::max(sx.size(), sy.size());
      for (std::size_t k = a; k < b; ++k) {
        if (std::isnan(u[k]) || std::isnan(v[k])) {
          out[k] = std::numeric_limits<double>::quiet_NaN();
        } else if (limX[k - a] == 0 || limY[k - a] == 0) {
          out[k] = 0.0;
        } else {
          const std::int32_t c = cum[indexOf(sx, limX[k - a]) + order * indexOf(sy, limY[k - a])];
          out[k] = double(c) / double(n);
        }
      }
    }
    std::copy(out.begin(), out.end(), copula);
    return CUMULON_HOST_OK;
  } catch (const std::bad_alloc &) {
    return CUMULON_HOST_NO_MEMORY;
  }
}

extern "C" int32_t cumulon_empirical_copula_grid(const double *x, const double *y, int64_t n,
                                                 int32_t k, cumulon_empircop_fn empircop,
                                                 double *grid) {
  if (!argumentsOk(x, y, n, empircop) || k < 1 || k > 46340 || grid == nullptr)
    return CUMULON_HOST_BAD_ARGUMENT;
  const auto len = static_cast<std::size_t>(n);
  if (anyNaN(x, len) || anyNaN(y, len)) return CUMULON_HOST_MISSING;
  try {
    std::vector<std::int32_t> rx, ry, levelsX, levelsY;
    largestRanks(x, len, rx, levelsX);
    largestRanks(y, len, ry, levelsY);
    // F_n(x_i) = b / n <= p / k exactly when b <= floor(p n / k): the node's rank limit.
    const auto ku = static_cast<std::size_t>(k);
    std::vector<std::int32_t> limit(ku);
    for (std::size_t p = 1; p <= ku; ++p)
      limit[p - 1] = static_cast<std::int32_t>(static_cast<std::int64_t>(p) * n / k);
    const std::vector<std::int32_t> s = distinctPositive(limit);
    std::vector<std::int32_t> cum;
    if (!s.empty()) countsAtLimits(rx, ry, s, s, empircop, cum);
    for (std::size_t q = 0; q < ku; ++q)
      for (std::size_t p = 0; p < ku; ++p)
        grid[p + ku * q] =
            limit[p] == 0 || limit[q] == 0
                ? 0.0
                : double(cum[indexOf(s, limit[p]) + s.size() * indexOf(s, limit[q])]) / double(n);
    return CUMULON_HOST_OK;
  } catch (const std::bad_alloc &) {
    return CUMULON_HOST_NO_MEMORY;
  }
}
