#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "bb_models.h"
#include "bb_workers.h"
#include "random.h"

namespace cumulon_host::bb {
namespace {

// The library's tolerances: absolute on t and on phi'. A target's residual is judged here
// again, relative to t (bracketed), since phi' spans many orders within one batch.
constexpr double kTolStep = 1e-12;
constexpr double kTolResid = 1e-10;
constexpr std::int32_t kMaxIter = 100;
// A solution t is accepted when the root of phi'(t) = target lies in t (1 -+ kBracket).
constexpr double kBracket = 1e-9;
// ln |target| above this is beyond what a double holds with room for the Newton steps.
constexpr double kLogTargetMax = 700.0;

struct Scratch {
  std::vector<double> u, logW, logTarget, target, solution, t;
  std::vector<std::int32_t> status;
  std::vector<std::int32_t> order;
};

double logMinusDerivAt(const Copula &c, double t) {
  return c.logMinusDerivOf(c.fromT(t));
}

// A bracket [lo, hi] of the root of ln(-phi'(t)) = L, with the function's values at its
// ends: ln(-phi') is decreasing in t, so the root lies inside when the function is >= L at
// lo and <= L at hi.
struct Bracket {
  double lo, hi, atLo, atHi;
  bool holds(double logTarget) const { return atLo >= logTarget && atHi <= logTarget; }
};

Bracket around(const Copula &c, double t, double relative, double u) {
  const double lo = t * (1.0 - relative);
  const double hi = std::min(t * (1.0 + relative), u);
  return {lo, hi, logMinusDerivAt(c, lo), logMinusDerivAt(c, hi)};
}

bool brackets(const Copula &c, double t, double logTarget, double u) {
  return t > 0.0 && t <= u && around(c, t, kBracket, u).holds(logTarget);
}

// The root in (0, u] by bisection on the bit patterns of the positive doubles, which are
// ordered as the values are: at most 63 halvings give the double next to the root, whatever
// its magnitude (BB1's can lie below 1e-300). ln(-phi') is +inf at 0 and at most L at u
// (L = ln(-phi'(u)) - ln w with w < 1).
double bisectRoot(const Copula &c, double logTarget, double u, double guess) {
  std::uint64_t lo = 0;
  std::uint64_t hi;
  std::memcpy(&hi, &u, sizeof hi);
  // A guess the library left close (it stopped on one tolerance only) is usually within
  // t (1 -+ kBracket) of the root. Over so short a bracket ln(-phi') is a straight line to
  // within a relative 1e-18, so one secant step lands on the root; a bracket of 1e-14
  // around the step confirms it. Failing that, the halvings start from the bracket.
  if (guess > 0.0 && guess <= u) {
    const Bracket b = around(c, guess, kBracket, u);
    if (b.holds(logTarget)) {
      if (b.atLo > b.atHi) {
        const double step = (b.atLo - logTarget) / (b.atLo - b.atHi) * (b.hi - b.lo);
        const double t = std::clamp(b.lo + step, b.lo, b.hi);
        if (around(c, t, 1e-14, u).holds(logTarget)) return t;
      }
      std::memcpy(&lo, &b.lo, sizeof lo);
      std::memcpy(&hi, &b.hi, sizeof hi);
    }
  }
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    double t;
    std::memcpy(&t, &mid, sizeof t);
    if (logMinusDerivAt(c, t) >= logTarget) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  double t;
  std::memcpy(&t, &hi, sizeof t);
  return t;
}

// v = phi^-1(phi(t) - phi(u)), the difference taken in logs.
double secondCoordinate(const Copula &c, double t, const Copula::Point &pu) {
  constexpr double kBelowOne = 1.0 - 0x1.0p-53;
  const double lt = c.logPhiOf(c.fromT(t));
  const double lu = c.logPhiOf(pu);
  if (!(lt > lu)) return kBelowOne;  // t rounds to u: w was within rounding of 1
  const double v = c.tOf(c.fromLogPhi(lt + std::log(-std::expm1(lu - lt))));
  return std::min(v, kBelowOne);
}

// The exp outer where |phi'(u) / w| is beyond a double, which is where delta x_u = A is
// large (A > 700): t is then so close to u that the double nearest it cannot carry
// D = delta (x_t - x_u), on which v depends (BB2 at theta = 6 has A = 1e18 at u = 0.001,
// where t's last bit moves D by 600). D is solved for instead: phi'(t) = phi'(u) / w reads
// D + [ln(-h'(t)) - ln(-h'(u))] = -ln w, increasing in D, with its root in [0, -ln w];
// then delta x_v = ln(1 + phi(t) - phi(u)) = A + ln(e^D - 1 + e^-A).
double secondCoordinateFromGap(const Copula &c, const Copula::Point &pu, double logW) {
  constexpr double kBelowOne = 1.0 - 0x1.0p-53;
  const double delta = c.delta();
  auto rises = [&](double d) { return d + c.logMinusHPrimeRise(pu, d / delta) + logW >= 0.0; };
  const double top = -logW;
  std::uint64_t lo = 0, hi;
  std::memcpy(&hi, &top, sizeof hi);
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    double d;
    std::memcpy(&d, &mid, sizeof d);
    if (rises(d)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  double gap;
  std::memcpy(&gap, &hi, sizeof gap);
  const double la = std::log(delta) + pu.lx;  // ln A
  const double tail = std::log(std::expm1(gap) + std::exp(-std::exp(la)));
  const double lc = la + std::log1p(tail * std::exp(-la));  // ln(A + tail)
  return std::min(c.tOf(c.fromLogX(lc - std::log(delta))), kBelowOne);
}

void runBatch(const Copula &c, std::uint64_t seed, std::int64_t batch, std::int64_t first,
              std::int64_t count, InverseDerivPhiFn solve, Scratch &s, double *u, double *v,
              SimulationCounts &counts) {
  Xoshiro256 rng(seed, static_cast<std::uint64_t>(batch));
  const auto m = static_cast<std::size_t>(count);
  s.u.resize(m);
  s.logW.resize(m);
  s.logTarget.resize(m);
  s.order.clear();
  for (std::size_t i = 0; i < m; ++i) {
    s.u[i] = rng.uniform();
    s.logW[i] = std::log(rng.uniform());
    s.logTarget[i] = c.logMinusDerivOf(c.fromT(s.u[i])) - s.logW[i];
    if (s.logTarget[i] < kLogTargetMax) s.order.push_back(static_cast<std::int32_t>(i));
  }
  // The library starts each target from the previous one's solution: in order of the
  // targets, each start is close. Smallest |target| first, so the iterate walks from t near
  // 1 towards 0: an iterate sent to 0 (where BB2's phi' overflows and Newton's step is NaN)
  // stays there for every later target, and in this order only the most extreme targets
  // come after it. The order depends on the batch's values only.
  std::sort(s.order.begin(), s.order.end(), [&s](std::int32_t a, std::int32_t b) {
    return s.logTarget[a] < s.logTarget[b] || (s.logTarget[a] == s.logTarget[b] && a < b);
  });
  const auto k = static_cast<std::int32_t>(s.order.size());
  s.target.resize(s.order.size());
  s.solution.assign(s.order.size(), 0.0);
  s.status.assign(s.order.size(), 0);
  for (std::size_t j = 0; j < s.order.size(); ++j) s.target[j] = -std::exp(s.logTarget[s.order[j]]);
  if (k > 0) {
    const double delta = c.delta(), theta = c.theta();
    const std::int32_t family = c.family().code;
    solve(s.target.data(), &k, &delta, &theta, s.solution.data(), &family, &kTolStep, &kTolResid,
          &kMaxIter, s.status.data());
  }
  // Every point not accepted below keeps t = -1 and is solved here.
  std::vector<double> &t = s.t;
  t.assign(m, -1.0);
  for (std::size_t j = 0; j < s.order.size(); ++j) {
    const std::int32_t i = s.order[j];
    if (s.status[j] == 1 && brackets(c, s.solution[j], s.logTarget[i], s.u[i])) {
      t[i] = s.solution[j];
      ++counts.library;
    } else {
      t[i] = bisectRoot(c, s.logTarget[i], s.u[i], s.solution[j]);
      ++counts.refined;
      if (s.status[j] == 1) ++counts.rejected;
    }
  }
  for (std::size_t i = 0; i < m; ++i) {
    const Copula::Point pu = c.fromT(s.u[i]);
    double vi;
    if (t[i] >= 0.0) {
      vi = secondCoordinate(c, t[i], pu);
    } else {
      ++counts.overflow;
      vi = c.family().outer == Outer::exp
               ? secondCoordinateFromGap(c, pu, s.logW[i])
               : secondCoordinate(c, bisectRoot(c, s.logTarget[i], s.u[i], -1.0), pu);
    }
    u[first + static_cast<std::int64_t>(i)] = s.u[i];
    v[first + static_cast<std::int64_t>(i)] = vi;
  }
}

}  // namespace

Status simulate(const Copula &copula, std::int64_t n, std::uint64_t seed, InverseDerivPhiFn solve,
                std::int32_t threads, const Stop &stop, double *u, double *v,
                SimulationCounts *counts) {
  *counts = SimulationCounts{};
  if (n <= 0) return Status::ok;
  const std::int64_t batches = (n + kBatch - 1) / kBatch;
  const std::int64_t workers = std::max<std::int64_t>(1, std::min<std::int64_t>(threads, batches));
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stopped{false};  // raised by the calling thread (worker 0)
  std::vector<SimulationCounts> perWorker;
  try {
    perWorker.resize(static_cast<std::size_t>(workers));
  } catch (const std::bad_alloc &) {
    return Status::noMemory;
  }
  auto work = [&](std::size_t worker) {
    try {
      Scratch scratch;
      for (std::int64_t b = next++; b < batches && !failed && !stopped; b = next++) {
        const std::int64_t first = b * kBatch;
        runBatch(copula, seed, b, first, std::min(kBatch, n - first), solve, scratch, u, v,
                 perWorker[worker]);
        if (worker == 0 && stop.requested()) stopped = true;
      }
    } catch (const std::bad_alloc &) {
      failed = true;
    }
  };
  if (!runWorkers(workers, work, failed)) return Status::noMemory;
  if (stopped) return Status::interrupted;
  for (const SimulationCounts &c : perWorker) {
    counts->library += c.library;
    counts->refined += c.refined;
    counts->rejected += c.rejected;
    counts->overflow += c.overflow;
  }
  return Status::ok;
}

}  // namespace cumulon_host::bb
