// tau_EC and rho_EC: the fast counts against the plain loops they reproduce, at n from 10^3
// up; the dependent chain of n^2 additions that bounds rho from below, measured in the same
// run; and rho through the full n-by-n cumulative matrix, as the plain evaluation does it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "kendall_merge.h"
#include "rank_dependence.h"
#include "rho_by_matrix.h"
#include "rho_rows.h"
#include "scratch.h"

namespace {

std::vector<std::int32_t> permutation(std::size_t n) {
  std::vector<std::int32_t> r(n);
  std::iota(r.begin(), r.end(), 0);
  std::mt19937_64 rng(n);
  std::shuffle(r.begin(), r.end(), rng);
  return r;
}

void BM_tauMerge(benchmark::State &state) {
  const auto ranks = permutation(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(cumulon_core::tauOfRanks(ranks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_tauMerge)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_tauIntegerPairs(benchmark::State &state) {
  const auto ranks = permutation(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(cumulon_core::kendallScoreByPairs(ranks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_tauIntegerPairs)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_tauPlainPairLoop(benchmark::State &state) {
  const auto ranks = permutation(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(cumulon_core::tauPairLoop(ranks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_tauPlainPairLoop)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// The core's rho with the row step it picks for this processor.
void BM_rhoRows(benchmark::State &state) {
  const auto ranks = permutation(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(cumulon_core::rhoOfRanks(ranks));
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_rhoRows)->Arg(1000)->Arg(4000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same with the plain row loop (one term after the other).
void BM_rhoPlainRows(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto ranks = permutation(n);
  for (auto _ : state) {
    std::vector<std::int32_t> row(n, 0);
    const auto N = static_cast<double>(n * n);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      sum = cumulon_core::rhoRowPlain(row.data(), n, static_cast<std::size_t>(ranks[i]),
                                      static_cast<double>(i + 1), static_cast<double>(n), N, sum);
    benchmark::DoNotOptimize((sum * 12.0) / (N - 1.0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_rhoPlainRows)->Arg(1000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The plain evaluation: the n-by-n matrix marked, accumulated in place and summed.
void BM_rhoFullMatrix(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto ranks = permutation(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(testsupport::rhoByMatrix(ranks));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_rhoFullMatrix)->Arg(1000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The latency bound: n^2 dependent double additions and nothing else, their operands from a
// small array in the first-level cache. No evaluation of rho in this order can be faster.
void BM_rhoChainBound(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<double> terms(256);
  for (std::size_t k = 0; k < terms.size(); ++k) terms[k] = 1e-9 * static_cast<double>(k);
  for (auto _ : state) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) sum = terms[j & 255] + sum;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_rhoChainBound)->Arg(1000)->Arg(4000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
