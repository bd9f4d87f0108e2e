// The BB families in the host core (hosts/native/bb_copulas.h): simulation of 1e6 points
// (target: under 2 s for any family), fitting all five families to 1e4 points (under 5 s),
// and the goodness-of-fit test with 200 bootstrap replicates on 1000 points on 8 threads
// (under 30 s), which also reports the test's rejection rate for the true family.
//   build/bench/bench/bench_bb_copulas --benchmark_filter=Simulate
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bb_copulas.h"
#include "cumulon.h"

namespace {

struct Params {
  std::int32_t family;
  double delta, theta;
};

// Middling dependence in each family (Kendall's tau 0.4 to 0.6).
const Params kParams[] = {
    {1, 1.5, 1.0}, {2, 1.0, 1.0}, {3, 1.0, 1.5}, {6, 1.5, 2.0}, {7, 1.0, 1.5}};

void BM_Simulate(benchmark::State &state) {
  const Params p = kParams[state.range(0)];
  const auto threads = static_cast<std::int32_t>(state.range(1));
  const std::int64_t n = 1000000;
  std::vector<double> u(n), v(n);
  cumulon_bb_counts counts{};
  for (auto _ : state) {
    cumulon_bb_simulate(p.family, p.delta, p.theta, n, 1, threads, inverseDerivPhiBB, nullptr,
                        nullptr, u.data(),
                        v.data(), &counts);
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["refined"] = static_cast<double>(counts.refined + counts.overflow) / n;
  state.SetLabel("BB" + std::to_string(p.family));
}
BENCHMARK(BM_Simulate)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FitAllFamilies(benchmark::State &state) {
  const std::int64_t n = 10000;
  std::vector<std::vector<double>> x, y;
  for (const Params &p : kParams) {
    x.emplace_back(n);
    y.emplace_back(n);
    cumulon_bb_simulate(p.family, p.delta, p.theta, n, 2, 1, inverseDerivPhiBB, nullptr, nullptr,
                        x.back().data(),
                        y.back().data(), nullptr);
  }
  for (auto _ : state) {
    for (std::size_t k = 0; k < 5; ++k) {
      cumulon_bb_fit_result r;
      cumulon_bb_fit(kParams[k].family, x[k].data(), y[k].data(), n, nullptr, nullptr, &r);
      benchmark::DoNotOptimize(r.delta);
    }
  }
}
BENCHMARK(BM_FitAllFamilies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GoodnessOfFit(benchmark::State &state) {
  const Params p = kParams[state.range(0)];
  const std::int64_t n = 1000;
  std::vector<double> x(n), y(n);
  std::uint64_t seed = 100;
  double rejected = 0.0, runs = 0.0;
  for (auto _ : state) {
    cumulon_bb_simulate(p.family, p.delta, p.theta, n, seed, 1, inverseDerivPhiBB, nullptr,
                        nullptr, x.data(),
                        y.data(), nullptr);
    cumulon_bb_gof_result r;
    cumulon_bb_gof(p.family, x.data(), y.data(), n, 200, seed, 8, inverseDerivPhiBB, nullptr,
                   nullptr, &r);
    rejected += r.p_value <= 0.05 ? 1.0 : 0.0;
    runs += 1.0;
    ++seed;
  }
  state.counters["rejected"] = rejected / runs;
  state.SetLabel("BB" + std::to_string(p.family));
}
BENCHMARK(BM_GoodnessOfFit)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
