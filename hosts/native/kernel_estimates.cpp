#include "kernel_estimates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "local_linear.h"

namespace cumulon_host {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// exp(-u / 2) is exactly 0 for every u above this (it underflows near u = 1490).
constexpr double kNoWeightBeyond = 1500.0;

// Points per kreg call. Every call copies the whole training set, one heap block a row
// (about 0.2 us a row), so a call takes enough points that their pairs outweigh that copy
// (at least 2^24 pairs), at most 2^28 pairs so that progress and interrupts come every few
// tenths of a second, and about four chunks a thread when the points are few.
std::size_t pointsPerChunk(std::size_t n, std::size_t npred, std::size_t threads, int degree) {
  if (degree == 1) return 8;  // each point is several kreg calls of its own
  const std::size_t least = std::max<std::size_t>(16, ((std::size_t{1} << 24) + n - 1) / n);
  const std::size_t most = std::max(least, ((std::size_t{1} << 28) + n - 1) / n);
  const std::size_t even = (npred + 4 * threads - 1) / (4 * threads);
  return std::min<std::size_t>(std::clamp(even, least, most), std::size_t{1} << 20);
}

// Each kreg call copies the whole training set, every row into a heap block of its own, and
// holds the copy until it returns: a row pointer and a block of ndim doubles, which the C
// library's allocator rounds up to 32 bytes at least with its header. Calls that run at once
// each hold such a copy, so they are as many as keep the copies within copyBudget() together,
// and at least one.
//
// The budget is a quarter of the memory the system reports free when the call starts, so that
// a large sample is still regressed on every thread (10^6 rows of one predictor: 40 MB a call)
// while the copies leave most of what is free to the rest of the process and to other
// programs; never less than 64 MiB (one such call at 1.6e6 rows) nor more than 4 GiB. Under an
// address-space limit (ulimit -v) it is also at most a quarter of that limit, for the thread
// stacks, the allocator's arenas and the host's own data must fit there too. A platform that does
// not report its free memory gets 64 MiB.
constexpr double kLeastCopyBudget = 64.0 * 1024 * 1024;
constexpr double kMostCopyBudget = 4096.0 * 1024 * 1024;

double copyBudget() {
  double budget = kLeastCopyBudget;
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_AVPHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageBytes > 0)
    budget = std::clamp(0.25 * static_cast<double>(pages) * static_cast<double>(pageBytes),
                        kLeastCopyBudget, kMostCopyBudget);
#endif
#if defined(RLIMIT_AS)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    budget = std::min(budget, 0.25 * static_cast<double>(limit.rlim_cur));
#endif
  return budget;
}

std::int32_t callsAtOnce(std::size_t n, std::size_t ndim, std::int32_t threads) {
  const double block = std::max(32.0, std::ceil((8.0 * static_cast<double>(ndim) + 8) / 16) * 16);
  const double perCall = static_cast<double>(n) * (8 + block);
  const double fit = std::floor(copyBudget() / perCall);
  return fit >= threads ? threads : std::max(1, static_cast<std::int32_t>(fit));
}

// kreg tells its caller nothing when it cannot obtain its copy of the training set: it prints
// its message and returns with ypred as it was. So a call's first estimate is preset to a NaN
// whose payload no arithmetic on finite data gives (the processor's own NaN has none); still
// there after the call, the copy was refused, and the estimates end as out of memory.
constexpr std::uint64_t kUnwrittenBits = 0x7FF800000000C0DEull;

}  // namespace

bool prepareTraining(const double *x, const double *y, std::size_t n, std::size_t ndim,
                     const double *scale, Training &t) {
  t.n = n;
  t.ndim = ndim;
  t.y = y;
  t.x.resize(n * ndim);
  for (std::size_t k = 0; k < ndim; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      const double v = scale != nullptr ? x[i + n * k] / scale[k] : x[i + n * k];
      if (!std::isfinite(v)) return false;
      t.x[i + n * k] = v;
    }
  t.byFirst.resize(n);
  for (std::size_t i = 0; i < n; ++i) t.byFirst[i] = static_cast<std::uint32_t>(i);
  const double *first = t.x.data();
  std::sort(t.byFirst.begin(), t.byFirst.end(), [first](std::uint32_t a, std::uint32_t b) {
    return first[a] < first[b] || (first[a] == first[b] && a < b);
  });
  t.firstSorted.resize(n);
  for (std::size_t s = 0; s < n; ++s) t.firstSorted[s] = first[t.byFirst[s]];
  t.sortedRows.resize(n * ndim);
  for (std::size_t s = 0; s < n; ++s)
    for (std::size_t k = 0; k < ndim; ++k) t.sortedRows[s * ndim + k] = t.x[t.byFirst[s] + n * k];
  return true;
}

PointClass classifyPoint(const Training &t, const KernelEntry &kernel, double h,
                         const double *point) {
  const PairWeight weight(kernel, h);
  const double p0 = point[0];
  const double zeroFrom = gaussianZeroFrom(), partialFrom = gaussianPartialFrom();
  // The squared distance is at least the first coordinate's square (kreg adds nonnegative
  // terms from 0.0), and that square grows along the sorted rows away from the point, so the
  // first row it puts out of reach ends the search on its side.
  const auto reachable = [&](double first) {
    const double d1 = first - p0;
    const double t1 = weight.argument(d1 * d1);
    return kernel.compact ? t1 < 1.0 : t1 < zeroFrom;
  };
  // The Gaussian's weight is compared through its argument, against the bounds where exp
  // falls below 2^-969 and to 0 (exp is monotone): no exp is called here.
  bool someWeight = false;
  const auto hit = [&](std::size_t s) {
    // kreg's sum, in order of the coordinate, from the same values.
    const double *row = t.sortedRows.data() + s * t.ndim;
    double q = 0.0;
    for (std::size_t k = 0; k < t.ndim; ++k) {
      const double diff = row[k] - point[k];
      q = q + diff * diff;
    }
    const double arg = weight.argument(q);
    if (kernel.compact) return arg < 1.0;
    if (arg < zeroFrom) someWeight = true;
    return arg < partialFrom;
  };
  std::size_t up = static_cast<std::size_t>(
      std::lower_bound(t.firstSorted.begin(), t.firstSorted.end(), p0) - t.firstSorted.begin());
  std::size_t down = up;  // the next row below is down - 1
  bool upOpen = up<t.n, downOpen = down> 0;
  while (upOpen || downOpen) {
    if (upOpen) {
      if (!reachable(t.firstSorted[up])) {
        upOpen = false;
      } else {
        if (hit(up)) return PointClass::kreg;
        upOpen = ++up < t.n;
      }
    }
    if (downOpen) {
      if (!reachable(t.firstSorted[down - 1])) {
        downOpen = false;
      } else {
        if (hit(down - 1)) return PointClass::kreg;
        downOpen = --down > 0;
      }
    }
  }
  if (kernel.compact) return PointClass::noSupport;
  return someWeight ? PointClass::rescaled : PointClass::underflow;
}

double rescaledRatio(const Training &t, double h, const double *point, const double *response) {
  // kreg's weights are exp(-t_i / 2); their ratios exp(-(t_i - t_j) / 2) depend on the
  // differences only, so shifting every t_i by the smallest keeps the estimate and brings
  // the largest weight to 1. A shifted argument carries the rounding of t_i itself (a few
  // ulps of a value near 1400): about 1e-13 relative in a weight.
  double least = kInf;
  for (std::size_t i = 0; i < t.n; ++i)
    least = std::min(least, squaredDistance(t.x.data(), t.n, i, t.ndim, point) / h);
  if (!(least < kInf)) return kNaN;
  double sumWeighted = 0.0, sumWeights = 0.0;
  for (std::size_t i = 0; i < t.n; ++i) {
    const double u = squaredDistance(t.x.data(), t.n, i, t.ndim, point) / h - least;
    if (u > kNoWeightBeyond) continue;
    const double w = std::exp(-0.5 * u);
    sumWeighted = w * response[i] + sumWeighted;
    sumWeights = sumWeights + w;
  }
  return sumWeighted / sumWeights;
}

int kernelEstimates(const Training &t, const cumulon_kreg_options &o, const double *xpred,
                    std::size_t npred, const double *scale, double h, double *estimates,
                    std::int32_t *reasonsOut, std::int64_t *counts) {
  const KernelEntry &kernel = *kernelEntry(o.kernel);
  const std::size_t d = t.ndim;
  std::vector<std::int8_t> reasons(npred, CUMULON_POINT_ESTIMATED);
  const std::int32_t calls = callsAtOnce(t.n, d, o.threads);
  const std::size_t threads = static_cast<std::size_t>(calls);
  const std::size_t per = pointsPerChunk(t.n, npred, threads, o.degree);
  const std::size_t chunks = (npred + per - 1) / per;
  const std::int32_t n32 = static_cast<std::int32_t>(t.n), d32 = static_cast<std::int32_t>(d);

  const auto work = [&](std::size_t c) {
    const std::size_t begin = c * per, end = std::min(npred, begin + per);
    std::vector<double> point(d), block, got;
    std::vector<std::size_t> where;
    LocalLinearScratch ll;
    for (std::size_t j = begin; j < end; ++j) {
      bool finite = true;
      for (std::size_t k = 0; k < d; ++k) {
        point[k] = scale != nullptr ? xpred[j + npred * k] / scale[k] : xpred[j + npred * k];
        finite = finite && std::isfinite(point[k]);
      }
      std::int8_t reason = CUMULON_POINT_ESTIMATED;
      double value = kNaN;
      const PointClass cls = finite ? classifyPoint(t, kernel, h, point.data()) : PointClass::kreg;
      if (!finite) {
        reason = CUMULON_POINT_NOT_FINITE;
      } else if (cls == PointClass::noSupport) {
        reason = CUMULON_POINT_NO_SUPPORT;
      } else if (cls == PointClass::underflow) {
        reason = CUMULON_POINT_UNDERFLOW;
      } else if (o.degree == 1) {
        if (cls == PointClass::rescaled) reason = CUMULON_POINT_RESCALED;
        const cumulon_kreg_fn via = cls == PointClass::kreg ? o.kreg : nullptr;
        if (!localLinearAt(t, o.kernel, h, via, point.data(), ll, value))
          reason = CUMULON_POINT_SINGULAR;
      } else if (cls == PointClass::rescaled) {
        reason = CUMULON_POINT_RESCALED;
        value = rescaledRatio(t, h, point.data(), t.y);
      } else {
        where.push_back(j);
        block.insert(block.end(), point.begin(), point.end());  // row-major for now
      }
      estimates[j] = value;
      reasons[j] = reason;
    }
    const std::size_t m = where.size();
    if (m == 0) return;
    // kreg takes its points column-major.
    std::vector<double> columns(m * d);
    for (std::size_t r = 0; r < m; ++r)
      for (std::size_t k = 0; k < d; ++k) columns[r + m * k] = block[r * d + k];
    got.assign(m, kNaN);
    got[0] = std::bit_cast<double>(kUnwrittenBits);
    const std::int32_t m32 = static_cast<std::int32_t>(m);
    // Every point here has a weight kreg computes as positive, so its sum of nonnegative
    // weights is positive and kreg does not stop.
    o.kreg(t.x.data(), t.y, columns.data(), got.data(), &n32, &d32, &m32, &o.kernel, &h);
    if (std::bit_cast<std::uint64_t>(got[0]) == kUnwrittenBits) throw std::bad_alloc();
    for (std::size_t r = 0; r < m; ++r) estimates[where[r]] = got[r];
  };
  const auto units = [&](std::size_t c) {
    return static_cast<std::int64_t>(std::min(npred, (c + 1) * per) - c * per);
  };
  Callbacks cb{o.progress, o.progress_context, o.interrupt, o.interrupt_context};
  const int status = runChunks(chunks, calls, cb, work, units, 0, static_cast<std::int64_t>(npred));
  if (reasonsOut != nullptr)
    for (std::size_t j = 0; j < npred; ++j) reasonsOut[j] = reasons[j];
  if (counts != nullptr) {
    std::fill(counts, counts + CUMULON_POINT_REASONS, 0);
    if (status == CUMULON_HOST_OK)
      for (std::size_t j = 0; j < npred; ++j) ++counts[reasons[j]];
  }
  return status;
}

}  // namespace cumulon_host
