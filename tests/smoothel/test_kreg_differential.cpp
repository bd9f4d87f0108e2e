// The vector pair loop against the plain one (kregScalarPairs, one kernel call through the
// function pointer per pair): on every instruction set this machine runs, for every kernel,
// random sizes (most of them not multiples of any vector width), NaN and infinite
// coordinates and responses, zero, negative and infinite bandwidths, and calls that stop at a
// zero weight sum. The estimates and the number written must be the same bits. The Gaussian
// kernel's exp is taken in the form the self-check chose (vector_exp.h); CTest runs this file
// a second time with glibc on its build without FMA, so both forms meet the plain loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "kernels.h"
#include "kreg.h"
#include "kreg_simd.h"
#include "vector_exp.h"

namespace {

using smoothel::Kernel;
using smoothel::PairProblem;
using PairForm = common::VectorForm<smoothel::PairForm>;

constexpr std::uint64_t kSeed = 20261221;
constexpr double kUntouched = -7777.25;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bits equal, or NaN on both sides: which NaN survives where two meet is the compiler's
// choice of operand order in the plain loop (GCC and clang differ), so only a NaN's being a
// NaN is part of the result.
bool sameValue(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

std::vector<PairForm> formsThatRun() {
  std::vector<PairForm> forms;
  for (const PairForm &form : smoothel::kregPairForms())
    if (common::runsHere(form)) forms.push_back(form);
  return forms;
}

// The points of one call, held as the rows kreg builds.
struct Data {
  std::size_t n = 0, ndim = 0, npred = 0;
  std::vector<std::vector<double>> train, pred;
  std::vector<double> y;
  std::vector<const double *> trainRows, predRows;

  void wire() {
    trainRows.clear();
    predRows.clear();
    for (const auto &r : train) trainRows.push_back(r.data());
    for (const auto &r : pred) predRows.push_back(r.data());
  }
};

// Coordinates on a coarse lattice in [0, 1] so that distances equal to the support radius and
// coinciding points occur; a few special values when `specials` is set.
double coordinate(std::mt19937_64 &rng, bool specials) {
  if (specials) {
    switch (rng() % 40) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return kInf;
      case 2:
        return -kInf;
      case 3:
        return -std::numeric_limits<double>::quiet_NaN();
      default:
        break;
    }
  }
  return static_cast<double>(rng() % 17) / 16.0;
}

Data randomData(std::mt19937_64 &rng, std::size_t n, std::size_t ndim, std::size_t npred,
                bool specials) {
  Data d;
  d.n = n;
  d.ndim = ndim;
  d.npred = npred;
  d.train.assign(n, std::vector<double>(ndim));
  d.pred.assign(npred, std::vector<double>(ndim));
  for (auto &r : d.train)
    for (double &v : r) v = coordinate(rng, specials);
  for (auto &r : d.pred)
    for (double &v : r) v = coordinate(rng, specials);
  std::uniform_real_distribution<double> response(-10.0, 10.0);
  d.y.resize(n);
  for (double &v : d.y) v = specials && rng() % 50 == 0 ? kInf : response(rng);
  d.wire();
  return d;
}

struct Result {
  std::size_t written;
  std::vector<double> ypred;
};

template <typename Loop>
Result run(Loop loop, const Data &d, Kernel kernel, bool takeDistance, double h) {
  Result r{0, std::vector<double>(d.npred, kUntouched)};
  const double scale = takeDistance ? std::sqrt(h) : h;
  const PairProblem p{d.trainRows.data(),
                      d.predRows.data(),
                      d.y.data(),
                      r.ypred.data(),
                      d.n,
                      d.ndim,
                      d.npred,
                      kernel,
                      takeDistance,
                      scale};
  r.written = loop(p);
  return r;
}

Result runOn(const PairForm &form, const Data &d, Kernel kernel, bool takeDistance, double h,
             std::optional<smoothel::ExpForm> exp = std::nullopt) {
  return run(
      [&form, exp](const PairProblem &p) {
        return form.fn(p, exp ? *exp : smoothel::vectorExpForm());
      },
      d, kernel, takeDistance, h);
}

// Compares one case on every instruction set; returns a description of the first mismatch.
std::string compareEverywhere(const Data &d, Kernel kernel, bool takeDistance, double h) {
  const Result want = run(smoothel::kregScalarPairs, d, kernel, takeDistance, h);
  for (const PairForm &form : formsThatRun()) {
    const Result got = runOn(form, d, kernel, takeDistance, h);
    if (got.written != want.written)
      return std::string(form.name) + ": wrote " + std::to_string(got.written) +
             " estimates, the plain loop " + std::to_string(want.written);
    for (std::size_t j = 0; j < d.npred; ++j)
      if (!sameValue(got.ypred[j], want.ypred[j])) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: ypred[%zu] = %a, the plain loop %a", form.name, j,
                      got.ypred[j], want.ypred[j]);
        return text;
      }
  }
  return {};
}

// A kernel the vector loop has no formula for: it must be called lane by lane.
double kernOutsideTheTable(double t) {
  return t < 4.0 ? 1.0 / (1.0 + t) : 0.0;
}

TEST(KregDifferential, EveryPathRuns) {
  // The scalar loop always runs; on x86 SSE2 is the baseline of every build.
  const auto forms = formsThatRun();
  std::string names;
  for (const PairForm &form : forms) names += std::string(" ") + form.name;
  std::printf("instruction sets compared:%s\n", names.c_str());
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_GE(forms.size(), 2u);
#endif
  EXPECT_TRUE(common::runsHere(smoothel::chosenPairForm()));
  // The widest, by the processor's own account (CPUID and XGETBV), not the dispatch's check.
  const testsupport::CpuFeatures cpu = testsupport::cpuFeaturesFromCpuid();
  const char *widest = cpu.avx512f           ? "avx512"
                       : cpu.avx2 && cpu.fma ? "avx2"
                       : cpu.sse2            ? "sse2"
                                             : "scalar";
  EXPECT_STREQ(smoothel::chosenPairForm().name, widest);
}

// Every kernel code, random sizes and bandwidths, finite data and data with NaN and infinity.
TEST(KregDifferential, RandomCallsMatchThePlainLoop) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  const double bandwidths[] = {0.02, 0.0625, 0.3, 1.0, 4.0, 0.0, -0.5, kInf, 1e-300};
  const std::size_t dimsChoices[] = {0, 1, 2, 3, 5, 7, 8, 16};
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = rng() % 45;
    const std::size_t npred = rng() % 53;
    const std::size_t ndim = dimsChoices[rng() % std::size(dimsChoices)];
    const bool specials = round % 3 == 0;
    const Data d = randomData(rng, n, ndim, npred, specials);
    const double h = bandwidths[rng() % std::size(bandwidths)];
    for (const smoothel::KernelEntry &k : smoothel::kKernels) {
      const std::int32_t code = k.code;
      const std::string mismatch = compareEverywhere(d, smoothel::kernelForCode(code),
                                                     smoothel::kernelTakesDistance(code), h);
      ASSERT_TRUE(mismatch.empty())
          << mismatch << "\n  round " << round << ", code " << code << ", n " << n << ", ndim "
          << ndim << ", npred " << npred << ", h " << h << ", seed " << kSeed;
    }
  }
}

// Points far apart under a small bandwidth: the weight sums of the cut-off kernels vanish at
// some prediction point, and the call must stop at exactly the same one, in any lane of any
// block, with every later estimate left as it was.
TEST(KregDifferential, StopsAtTheSameZeroWeightSum) {
  std::mt19937_64 rng(kSeed + 1);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = 1 + rng() % 9;
    const std::size_t npred = 1 + rng() % 41;
    Data d = randomData(rng, n, 2, npred, false);
    // A prediction point sits on a training point with probability 1/2; elsewhere none lies
    // within the support.
    for (std::size_t j = 0; j < npred; ++j)
      if (rng() % 2 == 0) d.pred[j] = d.train[rng() % n];
    d.wire();
    for (const smoothel::KernelEntry &k : smoothel::kKernels) {
      const std::int32_t code = k.code;
      const double h = k.support == smoothel::KernelSupport::infinite ? 1e-5 : 1e-4;
      const std::string mismatch = compareEverywhere(d, smoothel::kernelForCode(code),
                                                     smoothel::kernelTakesDistance(code), h);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  round " << round << ", code " << code;
    }
  }
}

// Very many coordinates: the block no longer fits the stack buffer and the registers are
// filled from the rows (on every width), while the distance still sums in order of k. And a
// kernel from outside the table, which takes the lane-by-lane path.
TEST(KregDifferential, ManyDimensionsAndForeignKernels) {
  std::mt19937_64 rng(kSeed + 2);
  for (std::size_t ndim : {127u, 129u, 255u, 257u, 300u}) {
    const Data d = randomData(rng, 11, ndim, 19, true);
    for (const smoothel::KernelEntry &k : smoothel::kKernels) {
      const std::int32_t code = k.code;
      const std::string mismatch = compareEverywhere(d, smoothel::kernelForCode(code),
                                                     smoothel::kernelTakesDistance(code), 30.0);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  ndim " << ndim << ", code " << code;
    }
  }
  for (int round = 0; round < 50; ++round) {
    const Data d = randomData(rng, rng() % 30, 1 + rng() % 4, rng() % 30, round % 2 == 0);
    for (bool takeDistance : {false, true}) {
      const std::string mismatch = compareEverywhere(d, kernOutsideTheTable, takeDistance, 0.5);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  round " << round;
    }
  }
}

// The registers filled from the rows (kFromRows): above 256 coordinates on AVX-512, 512 on AVX2
// and 1024 on SSE2 the block no longer fits the stack buffer. Finite points, a bandwidth on the
// scale of the squared distances (so that nearly every weight is inside the support and differs
// from point to point) and more prediction points than two blocks of any width, so that a lane
// filled from the wrong row, or the wrong coordinate of its row, changes an estimate.
TEST(KregDifferential, RegistersFilledFromTheRowsOnEveryWidth) {
  std::mt19937_64 rng(kSeed + 3);
  for (std::size_t ndim : {257u, 300u, 513u, 1025u, 1031u}) {
    const Data d = randomData(rng, 9, ndim, 21, false);
    const double h = static_cast<double>(ndim) / 3.0;
    for (const smoothel::KernelEntry &k : smoothel::kKernels) {
      const std::int32_t code = k.code;
      const std::string mismatch = compareEverywhere(d, smoothel::kernelForCode(code),
                                                     smoothel::kernelTakesDistance(code), h);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  ndim " << ndim << ", code " << code;
    }
    // The estimates are finite and each differs from the next: a lane mix-up cannot hide among
    // NaNs or among equal values.
    const Result plain = run(smoothel::kregScalarPairs, d, smoothel::kernelForCode(7), false, h);
    ASSERT_EQ(plain.written, d.npred);
    for (std::size_t j = 0; j < d.npred; ++j) {
      ASSERT_TRUE(std::isfinite(plain.ypred[j])) << "ndim " << ndim << ", j " << j;
      if (j > 0) EXPECT_NE(plain.ypred[j], plain.ypred[j - 1]) << "ndim " << ndim << ", j " << j;
    }
  }
}

// The Gaussian kernel on continuous coordinates, so that its exp meets arguments of every kind
// (the lattice above gives few distinct distances): t from tiny to past 1024 (where the
// replica takes the C library's special range), negative t from a negative bandwidth,
// NaN from a NaN coordinate. And the data reach arguments on which the two exp forms differ:
// with the form the C library does not run, some estimate changes.
TEST(KregDifferential, GaussianOverEveryRangeOfItsExp) {
  std::mt19937_64 rng(kSeed + 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const smoothel::ExpForm chosen = smoothel::vectorExpForm();
  const smoothel::ExpForm other = chosen == smoothel::ExpForm::fusedReplica
                                      ? smoothel::ExpForm::plainReplica
                                      : smoothel::ExpForm::fusedReplica;
  bool otherFormSeen = false;
  for (double h : {1e-3, 0.01, 0.05, 1.0, 1e3, 1e30, -0.3}) {
    for (std::size_t ndim : {1u, 2u, 3u}) {
      Data d = randomData(rng, 300, ndim, 61, false);
      for (auto &r : d.train)
        for (double &v : r) v = unit(rng);
      for (auto &r : d.pred)
        for (double &v : r) v = unit(rng);
      if (ndim == 3) d.pred[7][1] = std::numeric_limits<double>::quiet_NaN();
      d.wire();
      const std::string mismatch = compareEverywhere(d, smoothel::kernGaussian, false, h);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  h " << h << ", ndim " << ndim;
      if (chosen == smoothel::ExpForm::scalarCall) continue;
      const Result want = run(smoothel::kregScalarPairs, d, smoothel::kernGaussian, false, h);
      const Result got =
          runOn(smoothel::chosenPairForm(), d, smoothel::kernGaussian, false, h, other);
      for (std::size_t j = 0; j < d.npred; ++j)
        otherFormSeen = otherFormSeen || !sameValue(got.ypred[j], want.ypred[j]);
    }
  }
  if (chosen != smoothel::ExpForm::scalarCall) {
    EXPECT_TRUE(otherFormSeen) << "no estimate tells " << smoothel::expFormName(other)
                               << " from the plain loop";
  }
}

// Prediction points so far from the data that every weight lies in exp's special range, where
// the estimate, a ratio of such weights, shows each one's bits: at h = 1, t from about 840 to
// 1600 (from the main range into the special one: the weights rescaled, then subnormal, then
// 0, the last points' sums exactly zero, so the call stops there); at h = -1, exp's argument
// +t/2 from about 420 to 800 (the weights rescaled, then infinite, the estimates NaN).
TEST(KregDifferential, GaussianFarFromItsData) {
  std::mt19937_64 rng(kSeed + 4);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (double h : {1.0, -1.0})
    for (std::size_t ndim : {1u, 2u}) {
      Data d = randomData(rng, 200, ndim, 301, false);
      for (auto &r : d.train)
        for (double &v : r) v = unit(rng);
      for (std::size_t j = 0; j < d.npred; ++j)
        for (double &v : d.pred[j])  // at distance 29 to 40 from the data, whatever ndim
          v = (30.0 + static_cast<double>(j) / 30.0) / std::sqrt(static_cast<double>(ndim)) +
              unit(rng) / 64.0;
      d.wire();
      const std::string mismatch = compareEverywhere(d, smoothel::kernGaussian, false, h);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  h " << h << ", ndim " << ndim;
      const Result plain = run(smoothel::kregScalarPairs, d, smoothel::kernGaussian, false, h);
      if (h > 0) EXPECT_LT(plain.written, d.npred) << "ndim " << ndim;
      EXPECT_TRUE(std::isfinite(plain.ypred[0])) << "ndim " << ndim;
    }
}

}  // namespace

// The uniform kernel decides on q alone (q < limit, the limit found once per call): training
// points at distances within a few dozen ulps of the support radius on either side, for
// radii from tiny to huge, each point's response distinct so that taking in or leaving out a
// single point changes the estimate.
TEST(KregDifferential, UniformAtTheEdgeOfItsSupport) {
  std::mt19937_64 rng(kSeed + 4);
  std::vector<double> radii = {1.0,    0.25,  0.1,      3.0,
                               1e-150, 1e150, 0x1p-500, 0x1.fffffffffffffp+511};
  for (int r = 0; r < 20; ++r)
    radii.push_back(std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(rng),
                               static_cast<int>(rng() % 60) - 30));
  for (double radius : radii) {
    Data d;
    d.ndim = 1;
    double step = radius;
    for (int k = 0; k < 40; ++k) step = std::nextafter(step, 0.0);
    for (int k = 0; k < 80; ++k, step = std::nextafter(step, kInf))
      for (double sign : {1.0, -1.0}) {
        d.train.push_back({sign * step});
        d.y.push_back(static_cast<double>(d.y.size() + 1));
      }
    d.n = d.train.size();
    d.pred = {{0.0}, {radius * 0.5}, {-radius}, {0.0}, {radius}};
    d.npred = d.pred.size();
    d.wire();
    for (double h : {radius * radius, std::nextafter(radius * radius, 0.0),
                     std::nextafter(radius * radius, kInf)}) {
      const std::string mismatch = compareEverywhere(d, smoothel::kernUniform, true, h);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  radius " << radius << ", h " << h;
    }
  }
}
