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
#include <stdexcept>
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

std::vector<std::int32_t> distinctPositive(std::vector<std::int32_t> limits) {
  std::sort(limits.begin(), limits.end());
  limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
  if (!limits.empty() && limits.front() == 0) limits.erase(limits.begin());
  return limits;
}

std::size_t indexOf(const std::vector<std::int32_t> &s, std::int32_t limit) {
  return static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), limit) - s.begin());
}

// For each pair t of rank limits (limX[t], limY[t]) the number of observations with largest
// rank x <= limX[t] and largest rank y <= limY[t], from one cumulative count matrix. The
// distinct positive limits cut the classes: a value of rank b lies at or below limit s
// exactly when b <= s, so it belongs to the class of the first limit not below b, and a value
// above every limit is counted nowhere. The matrix has one row and column per distinct
// limit, so callers bound the number of pairs they pass at once.
void countsAtLimits(const std::vector<std::int32_t> &rx, const std::vector<std::int32_t> &ry,
                    const std::vector<std::int32_t> &limX, const std::vector<std::int32_t> &limY,
                    cumulon_empircop_fn empircop, std::vector<std::int32_t> &counts) {
  const std::vector<std::int32_t> sx = distinctPositive(limX), sy = distinctPositive(limY);
  counts.assign(limX.size(), 0);
  if (sx.empty() || sy.empty()) return;
  const std::size_t k = std::max(sx.size(), sy.size());
  std::vector<std::int32_t> cells(k * k, 0);
  for (std::size_t i = 0; i < rx.size(); ++i) {
    const std::size_t cx = indexOf(sx, rx[i]), cy = indexOf(sy, ry[i]);
    if (cx < sx.size() && cy < sy.size()) ++cells[cx + k * cy];
  }
  std::vector<std::int32_t> cum(k * k, 0);
  const auto order = static_cast<std::int32_t>(k);
  empircop(&order, cells.data(), cum.data());
  for (std::size_t t = 0; t < limX.size(); ++t)
    if (limX[t] > 0 && limY[t] > 0)
      counts[t] = cum[indexOf(sx, limX[t]) + k * indexOf(sy, limY[t])];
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

struct Ranked {
  std::vector<std::int32_t> rx, ry, levelsX, levelsY;
};

// Checks the sample and forms its largest ranks; CUMULON_HOST_OK or the status to return.
int32_t rankSample(const double *x, const double *y, std::int64_t n, cumulon_empircop_fn empircop,
                   Ranked &r) {
  if (!argumentsOk(x, y, n, empircop)) return CUMULON_HOST_BAD_ARGUMENT;
  const auto len = static_cast<std::size_t>(n);
  if (anyNaN(x, len) || anyNaN(y, len)) return CUMULON_HOST_MISSING;
  largestRanks(x, len, r.rx, r.levelsX);
  largestRanks(y, len, r.ry, r.levelsY);
  return CUMULON_HOST_OK;
}

}  // namespace

extern "C" int32_t cumulon_empirical_copula(const double *x, const double *y, int64_t n,
                                            const double *u, const double *v, int64_t m,
                                            cumulon_empircop_fn empircop, double *copula) {
  if (m < 0 || (m > 0 && (u == nullptr || v == nullptr || copula == nullptr)))
    return CUMULON_HOST_BAD_ARGUMENT;
  try {
    Ranked r;
    if (const int32_t status = rankSample(x, y, n, empircop, r); status != CUMULON_HOST_OK)
      return status;
    // F_n as ecdf() gives it: the quotient rounded once, compared with u as a double.
    std::vector<double> fx(r.levelsX.size()), fy(r.levelsY.size());
    for (std::size_t g = 0; g < fx.size(); ++g) fx[g] = double(r.levelsX[g]) / double(n);
    for (std::size_t g = 0; g < fy.size(); ++g) fy[g] = double(r.levelsY[g]) / double(n);
    const auto points = static_cast<std::size_t>(m);
    std::vector<double> out(points);
    std::vector<std::int32_t> limX, limY, counts;
    for (std::size_t a = 0; a < points; a += kPointsPerMatrix) {
      const std::size_t b = std::min(points, a + kPointsPerMatrix);
      limX.assign(b - a, 0);
      limY.assign(b - a, 0);
      for (std::size_t k = a; k < b; ++k) {
        if (std::isnan(u[k]) || std::isnan(v[k])) continue;
        limX[k - a] = limitAt(fx, r.levelsX, u[k]);
        limY[k - a] = limitAt(fy, r.levelsY, v[k]);
      }
      countsAtLimits(r.rx, r.ry, limX, limY, empircop, counts);
      for (std::size_t k = a; k < b; ++k)
        out[k] = std::isnan(u[k]) || std::isnan(v[k]) ? std::numeric_limits<double>::quiet_NaN()
                                                      : double(counts[k - a]) / double(n);
    }
    std::copy(out.begin(), out.end(), copula);
    return CUMULON_HOST_OK;
  } catch (const std::bad_alloc &) {
    return CUMULON_HOST_NO_MEMORY;
  } catch (const std::length_error &) {  // more than a size_t can count (a 32-bit host)
    return CUMULON_HOST_NO_MEMORY;
  }
}

extern "C" int32_t cumulon_empirical_copula_grid(const double *x, const double *y, int64_t n,
                                                 int32_t k, cumulon_empircop_fn empircop,
                                                 double *grid) {
  if (k < 1 || k > 46340 || grid == nullptr) return CUMULON_HOST_BAD_ARGUMENT;
  try {
    Ranked r;
    if (const int32_t status = rankSample(x, y, n, empircop, r); status != CUMULON_HOST_OK)
      return status;
    // F_n(x_i) = b / n <= p / k exactly when b <= floor(p n / k): the node's rank limit.
    const auto ku = static_cast<std::size_t>(k);
    std::vector<std::int32_t> limX(ku * ku), limY(ku * ku), counts;
    for (std::size_t q = 0; q < ku; ++q)
      for (std::size_t p = 0; p < ku; ++p) {
        limX[p + ku * q] = static_cast<std::int32_t>(static_cast<std::int64_t>(p + 1) * n / k);
        limY[p + ku * q] = static_cast<std::int32_t>(static_cast<std::int64_t>(q + 1) * n / k);
      }
    countsAtLimits(r.rx, r.ry, limX, limY, empircop, counts);
    for (std::size_t e = 0; e < ku * ku; ++e) grid[e] = double(counts[e]) / double(n);
    return CUMULON_HOST_OK;
  } catch (const std::bad_alloc &) {
    return CUMULON_HOST_NO_MEMORY;
  } catch (const std::length_error &) {  // more than a size_t can count (a 32-bit host)
    return CUMULON_HOST_NO_MEMORY;
  }
}

extern "C" int32_t cumulon_empirical_copula_bilinear(const double *x, const double *y, int64_t n,
                                                     const double *u, const double *v, int64_t m,
                                                     cumulon_empircop_fn empircop, double *copula) {
  if (m < 0 || (m > 0 && (u == nullptr || v == nullptr || copula == nullptr)))
    return CUMULON_HOST_BAD_ARGUMENT;
  try {
    Ranked r;
    if (const int32_t status = rankSample(x, y, n, empircop, r); status != CUMULON_HOST_OK)
      return status;
    const auto points = static_cast<std::size_t>(m);
    const double dn = double(n);
    // The cell of t in [0, 1]: nodes i / n and (i + 1) / n, and the share a of the way from
    // the lower; t = 1 is the far end of the last cell, so i + 1 never passes n.
    const auto cell = [&](double t, std::int32_t &i, double &a) {
      const double s = t * dn;
      i = static_cast<std::int32_t>(std::min(std::floor(s), dn - 1.0));
      a = s - double(i);
    };
    std::vector<double> out(points);
    std::vector<std::int32_t> limX, limY, counts;
    // Four corners a point: a quarter as many points as the plain evaluation per matrix.
    const std::size_t chunk = kPointsPerMatrix / 4;
    for (std::size_t a0 = 0; a0 < points; a0 += chunk) {
      const std::size_t b0 = std::min(points, a0 + chunk);
      limX.assign(4 * (b0 - a0), 0);
      limY.assign(4 * (b0 - a0), 0);
      for (std::size_t k = a0; k < b0; ++k) {
        if (!(u[k] >= 0.0 && u[k] <= 1.0 && v[k] >= 0.0 && v[k] <= 1.0)) continue;
        std::int32_t i = 0, j = 0;
        double au = 0, av = 0;
        cell(u[k], i, au);
        cell(v[k], j, av);
        const std::size_t t = 4 * (k - a0);
        limX[t] = i, limY[t] = j;
        limX[t + 1] = i + 1, limY[t + 1] = j;
        limX[t + 2] = i, limY[t + 2] = j + 1;
        limX[t + 3] = i + 1, limY[t + 3] = j + 1;
      }
      countsAtLimits(r.rx, r.ry, limX, limY, empircop, counts);
      for (std::size_t k = a0; k < b0; ++k) {
        if (!(u[k] >= 0.0 && u[k] <= 1.0 && v[k] >= 0.0 && v[k] <= 1.0)) {
          out[k] = std::numeric_limits<double>::quiet_NaN();
          continue;
        }
        std::int32_t i = 0, j = 0;
        double au = 0, av = 0;
        cell(u[k], i, au);
        cell(v[k], j, av);
        const std::size_t t = 4 * (k - a0);
        const double c00 = counts[t], c10 = counts[t + 1], c01 = counts[t + 2], c11 = counts[t + 3];
        out[k] = ((1.0 - au) * (1.0 - av) * c00 + au * (1.0 - av) * c10 + (1.0 - au) * av * c01 +
                  au * av * c11) /
                 dn;
      }
    }
    std::copy(out.begin(), out.end(), copula);
    return CUMULON_HOST_OK;
  } catch (const std::bad_alloc &) {
    return CUMULON_HOST_NO_MEMORY;
  } catch (const std::length_error &) {  // more than a size_t can count (a 32-bit host)
    return CUMULON_HOST_NO_MEMORY;
  }
}
