// kreg: pairs per second of the plain pair loop (one kernel call through the function
// pointer per pair) and of the vector loop on each instruction set this machine runs, at
// n = npred from 10^3 to 3*10^4 and ndim 1, 2 and 5, every kernel code; and the whole export
// (scratch rows, copies, the loop) at the reference size, and for the Gaussian kernel
// the export against the same export with the C library's exp called lane by lane (the form
// it had before the exp replica), in one program. The context line "exp form" says which exp
// the self-check chose on this machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels.h"
#include "kreg.h"
#include "kreg_simd.h"
#include "smoothel.h"
#include "vector_exp.h"

namespace {

struct Points {
  std::size_t n, ndim;
  std::vector<double> matrix;  // column-major, as a host passes it
  std::vector<std::vector<double>> rows;
  std::vector<const double *> rowPointers;
};

Points makePoints(std::size_t n, std::size_t ndim, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Points p{n, ndim, std::vector<double>(n * ndim), std::vector<std::vector<double>>(n), {}};
  for (double &v : p.matrix) v = unit(rng);
  for (std::size_t i = 0; i < n; ++i) {
    p.rows[i].resize(ndim);
    for (std::size_t k = 0; k < ndim; ++k) p.rows[i][k] = p.matrix[i + n * k];
    p.rowPointers.push_back(p.rows[i].data());
  }
  return p;
}

// A bandwidth whose support holds a few percent of the points, so that the cut-off kernels
// see both sides of their edge.
double bandwidthFor(std::size_t ndim) {
  return 0.05 * static_cast<double>(ndim);
}

// The form a benchmark's `loop` argument names, counted from the plain loop at the table's end
// (0 the plain loop, then 1 sse2, 2 avx2, 3 avx512 on x86), so that a name such as loop:2
// means the same form in every build.
const common::VectorForm<smoothel::PairForm> &formOfLoop(std::int64_t loop) {
  const auto forms = smoothel::kregPairForms();
  return forms[forms.size() - 1 - static_cast<std::size_t>(loop)];
}

// Arguments: n (= npred), ndim, kernel code, loop (-1 plain, else formOfLoop's count).
void BM_kregPairs(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto ndim = static_cast<std::size_t>(state.range(1));
  const auto code = static_cast<std::int32_t>(state.range(2));
  const auto loop = state.range(3);
  if (loop >= static_cast<std::int64_t>(smoothel::kregPairForms().size()) ||
      (loop >= 0 && !common::runsHere(formOfLoop(loop)))) {
    state.SkipWithError("instruction set not available");
    return;
  }
  const Points train = makePoints(n, ndim, 1);
  const Points pred = makePoints(n, ndim, 2);
  std::vector<double> y(n), ypred(n);
  std::mt19937_64 rng(3);
  for (double &v : y) v = static_cast<double>(rng() % 1000) / 10.0;
  const bool takeDistance = smoothel::kernelTakesDistance(code);
  const double h = bandwidthFor(ndim);
  const smoothel::PairProblem problem{train.rowPointers.data(),
                                      pred.rowPointers.data(),
                                      y.data(),
                                      ypred.data(),
                                      n,
                                      ndim,
                                      n,
                                      smoothel::kernelForCode(code),
                                      takeDistance,
                                      takeDistance ? std::sqrt(h) : h};
  for (auto _ : state) {
    const std::size_t written = loop < 0 ? smoothel::kregScalarPairs(problem)
                                         : formOfLoop(loop).fn(problem, smoothel::vectorExpForm());
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n * n));
  state.SetLabel(loop < 0 ? "plain" : formOfLoop(loop).name);
}

void kregArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "ndim", "code", "loop"});
  const auto forms = smoothel::kregPairForms();
  const int widest = static_cast<int>(forms.size() - 1) -
                     static_cast<int>(&smoothel::chosenPairForm() - forms.data());
  for (int n : {1000, 20000})
    for (int ndim : {1, 2, 5})
      for (const smoothel::KernelEntry &k : smoothel::kKernels)
        for (int loop : {-1, widest}) b->Args({n, ndim, k.code, loop});
  // Every instruction set at the reference size, and the growth up to 3*10^4.
  for (int loop = 1; loop <= widest; ++loop) b->Args({20000, 2, 5, loop});
  for (int n : {3000, 10000, 30000}) b->Args({n, 2, 5, widest});
}
BENCHMARK(BM_kregPairs)->Apply(kregArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export as a host calls it: the scratch rows, the copies and the loop.
void BM_kregExport(benchmark::State &state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto ndim = static_cast<std::int32_t>(state.range(1));
  const auto code = static_cast<std::int32_t>(state.range(2));
  const Points train = makePoints(static_cast<std::size_t>(n), static_cast<std::size_t>(ndim), 1);
  const Points pred = makePoints(static_cast<std::size_t>(n), static_cast<std::size_t>(ndim), 2);
  std::vector<double> y(static_cast<std::size_t>(n), 1.0), ypred(static_cast<std::size_t>(n));
  const double h = bandwidthFor(static_cast<std::size_t>(ndim));
  for (auto _ : state) {
    kreg(train.matrix.data(), y.data(), pred.matrix.data(), ypred.data(), &n, &ndim, &n, &code, &h);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
// Every kernel code at the reference size, so that the export and the plain pair loop can be
// compared in one run on the same inputs.
void kregExportArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "ndim", "code"});
  for (int ndim : {2, 5})
    for (const smoothel::KernelEntry &k : smoothel::kKernels) b->Args({20000, ndim, k.code});
}
BENCHMARK(BM_kregExport)->Apply(kregExportArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The vector loop with the Gaussian kernel's exp called lane by lane, whatever the self-check
// chose.
std::size_t pairsWithScalarExp(const smoothel::PairProblem &problem) {
  return smoothel::chosenPairForm().fn(problem, smoothel::ExpForm::scalarCall);
}

// Code 7 through the whole export path (kregCore: scratch rows, copies, the loop) with the
// scalar exp call (exp:0) or the form the self-check chose, as the export runs (exp:1).
void BM_kregGaussianExp(benchmark::State &state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto ndim = static_cast<std::int32_t>(state.range(1));
  const bool chosen = state.range(2) != 0;
  const std::int32_t code = 7;
  const Points train = makePoints(static_cast<std::size_t>(n), static_cast<std::size_t>(ndim), 1);
  const Points pred = makePoints(static_cast<std::size_t>(n), static_cast<std::size_t>(ndim), 2);
  std::vector<double> y(static_cast<std::size_t>(n), 1.0), ypred(static_cast<std::size_t>(n));
  const double h = bandwidthFor(static_cast<std::size_t>(ndim));
  for (auto _ : state) {
    smoothel::kregCore(train.matrix.data(), y.data(), pred.matrix.data(), ypred.data(), n, ndim, n,
                       code, h, smoothel::standardAllocator(),
                       chosen ? smoothel::kregVectorPairs : pairsWithScalarExp);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.SetLabel(chosen ? smoothel::expFormName(smoothel::vectorExpForm()) : "scalar call");
}
void kregGaussianExpArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "ndim", "exp"});
  for (int ndim : {2, 5})
    for (int exp : {0, 1}) b->Args({20000, ndim, exp});
}
BENCHMARK(BM_kregGaussianExp)
    ->Apply(kregGaussianExpArgs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Code 7 through the export path at a narrow and a wide bandwidth, on points in [0, 1]^2:
// standard deviations 0.02 and 0.3 (h their square, as the hosts pass a Gaussian's sd). At
// 0.02 one pair in three has an argument of exp below -512, the range the C library's exp
// handles apart (one pair in fifty gets a subnormal weight, one in six a zero), none at 0.3,
// so the two cases' time per pair shows what that range costs.
void BM_kregGaussianBandwidth(benchmark::State &state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto ndim = static_cast<std::int32_t>(state.range(1));
  const double sd = static_cast<double>(state.range(2)) / 1000.0;
  const std::int32_t code = 7;
  const Points train = makePoints(static_cast<std::size_t>(n), static_cast<std::size_t>(ndim), 1);
  const Points pred = makePoints(static_cast<std::size_t>(n), static_cast<std::size_t>(ndim), 2);
  std::vector<double> y(static_cast<std::size_t>(n), 1.0), ypred(static_cast<std::size_t>(n));
  const double h = sd * sd;
  for (auto _ : state) {
    smoothel::kregCore(train.matrix.data(), y.data(), pred.matrix.data(), ypred.data(), n, ndim, n,
                       code, h, smoothel::standardAllocator(), smoothel::kregVectorPairs);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  state.SetLabel(smoothel::expFormName(smoothel::vectorExpForm()));
}
BENCHMARK(BM_kregGaussianBandwidth)
    ->ArgNames({"n", "ndim", "sd_x1000"})
    ->Args({20000, 2, 20})
    ->Args({20000, 2, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The kernels with a bounded support over the training points of each window only (the
// export's loop, window:1) and over all of them (the vector loop alone, window:0), in one
// program: n = 1e5 training points, 1e4 prediction points, one coordinate in [0, 1], support
// radius sqrt(h) = 0.005 (about a hundredth of the points in each window), as
// bench/compare_ksmooth.R gives R's ksmooth.
void BM_kregWindow(benchmark::State &state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto npred = static_cast<std::int32_t>(state.range(1));
  const auto code = static_cast<std::int32_t>(state.range(2));
  const bool windowed = state.range(3) != 0;
  const std::int32_t ndim = 1;
  const Points train = makePoints(static_cast<std::size_t>(n), 1, 1);
  const Points pred = makePoints(static_cast<std::size_t>(npred), 1, 2);
  std::vector<double> y(static_cast<std::size_t>(n)), ypred(static_cast<std::size_t>(npred));
  std::mt19937_64 rng(3);
  for (double &v : y) v = static_cast<double>(rng() % 1000) / 10.0;
  const double h = 0.005 * 0.005;
  for (auto _ : state) {
    if (windowed)
      kreg(train.matrix.data(), y.data(), pred.matrix.data(), ypred.data(), &n, &ndim, &npred,
           &code, &h);
    else
      smoothel::kregCore(train.matrix.data(), y.data(), pred.matrix.data(), ypred.data(), n, ndim,
                         npred, code, h, smoothel::standardAllocator(), smoothel::kregVectorPairs);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * npred);
  state.SetLabel(windowed ? "windows" : "all points");
}
void kregWindowArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "npred", "code", "window"});
  for (int code : {1, 4, 6})
    for (int window : {0, 1}) b->Args({100000, 10000, code, window});
}
BENCHMARK(BM_kregWindow)->Apply(kregWindowArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("exp form", smoothel::expFormName(smoothel::vectorExpForm()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
