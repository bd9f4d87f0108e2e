// cumulon and empircop at memory-bound sizes, every form this processor runs (the plain walk
// and the plain four-term recurrence among them), beside a plain memcpy of the same number of
// bytes on buffers obtained and pre-faulted the same way: the machine's copy bandwidth,
// measured in the same run. Buffers come in two kinds, ordinary pages (what a host's malloc
// gives) and transparent huge pages (what numpy asks for on large arrays), since on this kind
// of machine the page size alone changes the copy bandwidth by a factor of two or more.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "cumulative_sum.h"
#include "merge_walk.h"

namespace {

using cumulon_core::CumulativeSum;
using cumulon_core::MergeWalk;

// A block of `bytes`, 2 MiB aligned, huge pages asked for or not, written once so that every
// page is present before the timing starts.
class Block {
 public:
  Block(std::size_t bytes, bool huge) {
    constexpr std::size_t kAlign = std::size_t{2} << 20;
    const std::size_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
    data_ = std::aligned_alloc(kAlign, rounded);
    if (data_ == nullptr) std::abort();
    if (huge) madvise(data_, rounded, MADV_HUGEPAGE);
    std::memset(data_, 0, rounded);
  }
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  ~Block() { std::free(data_); }
  template <typename T>
  T *as() {
    return static_cast<T *>(data_);
  }

 private:
  void *data_;
};

void ascending(double *v, std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  double at = 0.0;
  for (std::size_t i = 0; i < n; ++i) v[i] = at += static_cast<double>(rng() % 1000) * 1e-3;
}

const char *pages(std::int64_t huge) {
  return huge != 0 ? "huge" : "small";
}

void BM_cumulon(benchmark::State &state, MergeWalk walk) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bool huge = state.range(1) != 0;
  Block grid(n * 8, huge), sample(n * 8, huge), counts(n * 4, huge);
  ascending(grid.as<double>(), n, 1);
  ascending(sample.as<double>(), n, 2);
  for (auto _ : state) {
    walk(grid.as<double>(), n, sample.as<double>(), n, counts.as<std::int32_t>());
    benchmark::ClobberMemory();
  }
  // Grid and sample elements walked, and the bytes read and written.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(2 * n));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n * (8 + 8 + 4)));
  state.SetLabel(pages(state.range(1)));
}

void BM_empircop(benchmark::State &state, CumulativeSum sum) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bool huge = state.range(1) != 0;
  Block cellsBlock(n * n * 4, huge), cumBlock(n * n * 4, huge);
  auto *cells = cellsBlock.as<std::int32_t>();
  std::mt19937_64 rng(4);
  for (std::size_t i = 0; i < n; ++i) cells[i + n * (rng() % n)] = 1;
  for (auto _ : state) {
    sum(n, cells, cumBlock.as<std::int32_t>());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n * n * 8));
  state.SetLabel(pages(state.range(1)));
}

// memcpy of `bytes` bytes: the reference bandwidth (bytes counted read plus written).
void BM_memcpy(benchmark::State &state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  Block from(bytes, state.range(1) != 0), to(bytes, state.range(1) != 0);
  std::memset(from.as<char>(), 1, bytes);
  for (auto _ : state) {
    std::memcpy(to.as<char>(), from.as<char>(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * bytes));
  state.SetLabel(pages(state.range(1)));
}
// empircop at n = 10^4 reads and writes 4 * 10^8 bytes each; cumulon at 10^7 reads 1.6 * 10^8
// and writes 0.4 * 10^8, as many bytes as a copy of 10^8.
BENCHMARK(BM_memcpy)
    ->ArgNames({"bytes", "huge"})
    ->ArgsProduct({{400000000, 100000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void registerForms() {
  for (const auto &walk : cumulon_core::mergeWalkForms())
    if (common::runsHere(walk))
      benchmark::RegisterBenchmark((std::string("BM_cumulon/") + walk.name).c_str(), BM_cumulon,
                                   walk.fn)
          ->ArgNames({"n", "huge"})
          ->ArgsProduct({{100000, 1000000, 10000000}, {0, 1}})
          ->Unit(benchmark::kMillisecond);
  for (const auto &sum : cumulon_core::cumulativeSumForms())
    if (common::runsHere(sum))
      benchmark::RegisterBenchmark((std::string("BM_empircop/") + sum.name).c_str(), BM_empircop,
                                   sum.fn)
          ->ArgNames({"n", "huge"})
          ->ArgsProduct({{1000, 10000}, {0, 1}})
          ->Unit(benchmark::kMillisecond);
}

}  // namespace

// The exports print a line per call (not these forms): standard output goes to /dev/null
// all the same, and the report to standard error (or to --benchmark_out).
int main(int argc, char **argv) {
  registerForms();
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter console;
  console.SetOutputStream(&std::cerr);
  console.SetErrorStream(&std::cerr);
  static_cast<void>(std::freopen("/dev/null", "w", stdout));
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  return 0;
}
