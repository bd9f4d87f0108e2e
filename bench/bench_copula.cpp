// interpcopR and inverseDerivPhiBB: evaluations per second at sizes where each point's work
// shows (a copula of 10^3 and 10^4 sample points, with every form of its counting loops that
// runs here; 10^5 Newton targets per family).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bb_inversion.h"
#include "interpolated_copula.h"

namespace {

void BM_interpcopR(benchmark::State &state, cumulon_core::CornerCounting counting) {
  const auto ncell = static_cast<std::size_t>(state.range(0));
  const std::size_t nval = ncell + 2;
  std::mt19937_64 rng(11);
  // The layout the export expects: sorted sample coordinates framed by 0 and 1, and the rank
  // of each first coordinate's partner.
  std::vector<double> xval(nval), yval(nval);
  for (std::size_t j = 0; j < nval; ++j)
    xval[j] = yval[j] = static_cast<double>(j) / static_cast<double>(nval - 1);
  std::vector<std::int32_t> yrank(nval);
  std::iota(yrank.begin(), yrank.end(), 0);
  std::shuffle(yrank.begin() + 1, yrank.end() - 1, rng);
  const std::size_t npts = 10000;
  std::vector<double> u(npts), v(npts), cop(npts);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (std::size_t i = 0; i < npts; ++i) {
    u[i] = unit(rng);
    v[i] = unit(rng);
  }
  for (auto _ : state) {
    cumulon_core::interpcopRWith(counting, xval, yval, yrank, static_cast<std::int32_t>(nval), u,
                                 v, static_cast<std::int32_t>(npts), cop);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(npts));
  // Sample indices visited, for the cost of one.
  std::int64_t visited = 0;
  for (std::size_t i = 0; i < npts; ++i) {
    const auto I = static_cast<std::int64_t>(u[i] * static_cast<double>(ncell));
    const auto J = static_cast<std::int64_t>(v[i] * static_cast<double>(ncell));
    visited += std::min<std::int64_t>(std::max(I, J) + 1, static_cast<std::int64_t>(ncell));
  }
  state.counters["ns_per_visited"] = benchmark::Counter(
      static_cast<double>(visited) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool kRegistered = [] {
  for (const auto &form : cumulon_core::cornerCountingForms())
    if (common::runsHere(form))
      benchmark::RegisterBenchmark((std::string("BM_interpcopR/") + form.name).c_str(),
                                   BM_interpcopR, form.fn)
          ->Arg(1000)
          ->Arg(10000)
          ->Unit(benchmark::kMillisecond);
  return true;
}();

void BM_inverseDerivPhiBB(benchmark::State &state) {
  const auto family = static_cast<std::int32_t>(state.range(0));
  const std::size_t n = 100000;
  const double delta = 1.5, theta = 2.0;
  // Negative targets from -1 to -10: every family's phi' is negative on (0, 1), so each solve
  // runs its Newton passes (and pull-backs) from the previous target's solution.
  std::vector<double> target(n), solution(n);
  std::vector<std::int32_t> status(n);
  for (std::size_t i = 0; i < n; ++i)
    target[i] = -1.0 - 9.0 * static_cast<double>(i % 997) / 997.0;
  for (auto _ : state) {
    cumulon_core::inverseDerivPhiBB(target, static_cast<std::int32_t>(n), delta, theta,
                                    solution, family, 1e-10, 1e-10, 100, status);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_inverseDerivPhiBB)->ArgName("family")->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Arg(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
