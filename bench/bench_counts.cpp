// cumulon and empircop at memory-bound sizes, beside a plain memcpy of the same number of
// bytes (the machine's copy bandwidth, measured in the same run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

#include "empirical_counts.h"

namespace {

std::vector<double> ascending(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<double> v(n);
  double at = 0.0;
  for (double &x : v) x = at += static_cast<double>(rng() % 1000) * 1e-3;
  return v;
}

void BM_cumulon(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto grid = ascending(n, 1), sample = ascending(n, 2);
  std::vector<std::int32_t> counts(n, 0);
  for (auto _ : state) {
    cumulon_core::cumulon(static_cast<std::int32_t>(n), grid, sample, counts);
    benchmark::ClobberMemory();
  }
  // Grid and sample elements walked, and the bytes read and written.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(2 * n));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n * (8 + 8 + 4)));
}
BENCHMARK(BM_cumulon)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_empircop(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::int32_t> cells(n * n, 0), cum(n * n);
  std::mt19937_64 rng(4);
  for (std::size_t i = 0; i < n; ++i) cells[i + n * (rng() % n)] = 1;
  for (auto _ : state) {
    cumulon_core::empircop(static_cast<std::int32_t>(n), cells, cum);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n * n * 8));
}
BENCHMARK(BM_empircop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// memcpy of `bytes` bytes: the reference bandwidth (bytes counted read plus written).
void BM_memcpy(benchmark::State &state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::vector<char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * bytes));
}
// empircop at n = 10^4 reads and writes 4 * 10^8 bytes each; cumulon at 10^7 reads 1.6 * 10^8.
BENCHMARK(BM_memcpy)->Arg(400000000)->Arg(100000000)->Unit(benchmark::kMillisecond);

}  // namespace

// Each export prints a line per call: standard output goes to /dev/null, and the report to
// standard error (or to --benchmark_out).
int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter console;
  console.SetOutputStream(&std::cerr);
  console.SetErrorStream(&std::cerr);
  static_cast<void>(std::freopen("/dev/null", "w", stdout));
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  return 0;
}
