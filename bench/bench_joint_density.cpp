// jointDensity at n = 10^6 points and 10 to 1000 bins: the search on ascending edges against
// the plain scan it reproduces (on the same points, the same edges), on two samples: normal
// points crowding into the middle third of the grid (full:0), and uniform points over edges
// m / nBins, every cell in use (full:1). On the full grid the bare increments, with the cells
// known in advance (what numpy.bincount does), are the bound.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bin_search.h"
#include "joint_density.h"

namespace {

struct Histogram {
  std::vector<double> x, y, edges, counts;
};

Histogram makeHistogram(std::size_t n, std::size_t nBins, bool full) {
  Histogram h;
  std::mt19937_64 rng(9);
  std::normal_distribution<double> normal(0.5, 0.15);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  h.x.resize(n);
  h.y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    h.x[i] = full ? uniform(rng) : normal(rng);
    h.y[i] = full ? uniform(rng) : normal(rng);
  }
  // Normal points: edges from -1 to 2, below and above every point that matters. Uniform
  // points: edges m / nBins, the last bin open above.
  h.edges.resize(nBins);
  for (std::size_t m = 0; m < nBins; ++m)
    h.edges[m] = full ? static_cast<double>(m) / static_cast<double>(nBins)
                      : -1.0 + 3.0 * static_cast<double>(m) / static_cast<double>(nBins);
  h.counts.assign(nBins * nBins, 0.0);
  return h;
}

Histogram makeHistogram(const benchmark::State &state) {
  return makeHistogram(static_cast<std::size_t>(state.range(0)),
                       static_cast<std::size_t>(state.range(1)), state.range(2) != 0);
}

void BM_jointDensity(benchmark::State &state) {
  Histogram h = makeHistogram(state);
  for (auto _ : state) {
    cumulon_core::jointDensity(h.x, h.y, h.edges, h.edges, h.counts, 0.0, 0.0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The plain scan for both axes, as the histogram is defined.
void BM_jointDensityScan(benchmark::State &state) {
  Histogram h = makeHistogram(state);
  const std::size_t nBins = h.edges.size();
  for (auto _ : state) {
    for (std::size_t i = 0; i < h.x.size(); ++i) {
      const std::size_t j = cumulon_core::scanFirstEdgeAtOrAbove(h.edges, 0.0, h.x[i]);
      const std::size_t k = cumulon_core::scanFirstEdgeAtOrAbove(h.edges, 0.0, h.y[i]);
      if (j > 0 && k > 0) h.counts[(j - 1) + nBins * (k - 1)] += 1.0;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The increments alone, each point's cell found beforehand by the scan (as numpy.bincount is
// handed its indices): what any histogram of these points must at least spend.
void BM_jointDensityIncrements(benchmark::State &state) {
  Histogram h = makeHistogram(state);
  const std::size_t nBins = h.edges.size();
  std::vector<std::size_t> cells;
  for (std::size_t i = 0; i < h.x.size(); ++i) {
    const std::size_t j = cumulon_core::scanFirstEdgeAtOrAbove(h.edges, 0.0, h.x[i]);
    const std::size_t k = cumulon_core::scanFirstEdgeAtOrAbove(h.edges, 0.0, h.y[i]);
    if (j > 0 && k > 0) cells.push_back((j - 1) + nBins * (k - 1));
  }
  for (auto _ : state) {
    for (std::size_t c : cells) h.counts[c] += 1.0;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void histogramArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "bins", "full"});
  for (int full : {0, 1})
    for (int bins : {10, 100, 1000}) b->Args({1000000, bins, full});
}
BENCHMARK(BM_jointDensity)->Apply(histogramArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jointDensityScan)->Apply(histogramArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jointDensityIncrements)
    ->ArgNames({"n", "bins", "full"})
    ->Args({1000000, 1000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
