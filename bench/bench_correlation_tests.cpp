// The host core's correlation tests (hosts/native/correlation_tests.h): Kendall's test with S
// counted by the core (the path beyond the library's 10^7 rows) at 10^7 and 2 10^7 rows, whose
// ratio shows the count's n log n; and the matrix of 20 columns of 10^5 rows for each method,
// on one thread and on eight.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "correlation_tests.h"

namespace {

// The generator is seeded on each call, so a given n and seed give the same column on every run,
// and columns meant to be independent need different seeds.
std::vector<double> normals(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> v(n);
  for (double &x : v) x = g(rng);
  return v;
}

void kendallOwnCount(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<double> x = normals(n, 1);
  std::vector<double> y = normals(n, 2);
  // Adding x to independent noise of equal variance gives a correlation of 1/sqrt(2), so Kendall's
  // tau is near (2/pi) asin(0.707) = 0.5 rather than 0.
  for (std::size_t i = 0; i < n; i++) y[i] += x[i];
  const cumulon_column cx{x.data(), nullptr, CUMULON_COLUMN_DOUBLE},
      cy{y.data(), nullptr, CUMULON_COLUMN_DOUBLE};
  cumulon_test_options o;
  cumulon_test_options_init(&o);
  // Fields are set after the init call, which would otherwise overwrite them.
  o.exact = CUMULON_EXACT_NO;
  o.threads = static_cast<std::int32_t>(state.range(1));
  cumulon_test_result r;
  for (auto _ : state) {
    if (cumulon_cor_test(&cx, &cy, static_cast<std::int64_t>(n), &o, &r) != CUMULON_HOST_OK)
      state.SkipWithError("no memory");
    benchmark::DoNotOptimize(r.estimate);
  }
}
// The iteration count is fixed at three, so the library does not calibrate it by running these
// long cases repeatedly.
BENCHMARK(kendallOwnCount)
    ->Args({10000000, 1})
    ->Args({20000000, 1})
    ->Args({10000000, 2})
    ->Args({20000000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void matrix(benchmark::State &state) {
  constexpr std::size_t kRows = 100000, kColumns = 20;
  std::vector<std::vector<double>> data;
  const std::vector<double> base = normals(kRows, 3);
  for (std::size_t c = 0; c < kColumns; c++) {
    std::vector<double> v = normals(kRows, 10 + c);
    // The shared base enters with weight 0, 1 or 2. Two columns of weight 1 correlate at 1/2, two
    // of weight 2 at 4/5, and a column of weight 0 with no other.
    for (std::size_t i = 0; i < kRows; i++) v[i] += base[i] * static_cast<double>(c % 3);
    data.push_back(std::move(v));
  }
  std::vector<cumulon_column> a;
  // These entries point into the vectors of data, which must stay alive and unresized until the
  // last call.
  for (const auto &v : data) a.push_back({v.data(), nullptr, CUMULON_COLUMN_DOUBLE});
  cumulon_test_options o;
  cumulon_test_options_init(&o);
  o.method = static_cast<std::int32_t>(state.range(0));
  o.threads = static_cast<std::int32_t>(state.range(1));
  // Each output holds 20 * 20 = 400 values, one per ordered pair of columns.
  std::vector<double> estimate(kColumns * kColumns), p(kColumns * kColumns);
  for (auto _ : state) {
    if (cumulon_cor_matrix(a.data(), kColumns, nullptr, 0, kRows, &o, estimate.data(), p.data(),
                           nullptr, nullptr, nullptr, nullptr) != CUMULON_HOST_OK)
      state.SkipWithError("no memory");
    benchmark::DoNotOptimize(estimate.data());
  }
}
BENCHMARK(matrix)
    ->ArgsProduct({{CUMULON_KENDALL, CUMULON_SPEARMAN, CUMULON_PEARSON}, {1, 8}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
