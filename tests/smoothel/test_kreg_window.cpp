// The windowed pair loop (kreg_window.h) against the plain one: with each inner loop that runs
// here (the plain loop and the vector loop of every instruction set), for every kernel code,
// sizes around the block of 16 and not multiples of any vector width, 1 to 6 coordinates,
// coordinates on a lattice (so that distances fall exactly on the edge of the support) and
// continuous ones, NaN and infinite coordinates and responses, bandwidths at their edges, and
// calls that stop at a zero weight sum. The estimates and the number written must be the
// plain loop's bits. And the windows are taken (the scratch is asked for) exactly where they
// apply, and a refused request gives the same answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "kreg.h"
#include "kreg_harness.h"
#include "kreg_simd.h"
#include "kreg_window.h"

namespace {

using smoothel::PairProblem;
using PairForm = common::VectorForm<smoothel::PairForm>;

constexpr std::uint64_t kSeed = 20261231;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool sameValue(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Counts requests and releases; refuses the failAt-th request (1-based; 0: none).
struct CountingAllocator {
  int failAt = 0;
  int requests = 0;
  int live = 0;
  smoothel::Allocator allocator() {
    return {[](std::size_t bytes, void *c) -> void * {
              auto &self = *static_cast<CountingAllocator *>(c);
              if (++self.requests == self.failAt) return nullptr;
              ++self.live;
              return std::malloc(bytes);
            },
            [](void *block, void *c) {
              --static_cast<CountingAllocator *>(c)->live;
              std::free(block);
            },
            this};
  }
};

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

// Lattice coordinates (multiples of 1/16 in [-1, 1]) or continuous ones in [-1, 1], so that
// the index orders negative coordinates, positive ones and +0 together; with `specials`, now
// and then NaN, an infinity or -0, in any coordinate, the first included.
double coordinate(std::mt19937_64 &rng, bool lattice, bool specials) {
  if (specials) switch (rng() % 30) {
      case 0:
        return kNaN;
      case 1:
        return kInf;
      case 2:
        return -kInf;
      case 3:
        return -0.0;
      default:
        break;
    }
  return lattice ? (static_cast<double>(rng() % 33) - 16.0) / 16.0
                 : std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
}

Data randomData(std::mt19937_64 &rng, std::size_t n, std::size_t ndim, std::size_t npred,
                bool lattice, bool specials) {
  Data d;
  d.n = n;
  d.ndim = ndim;
  d.npred = npred;
  d.train.assign(n, std::vector<double>(ndim));
  d.pred.assign(npred, std::vector<double>(ndim));
  for (auto &r : d.train)
    for (double &v : r) v = coordinate(rng, lattice, specials);
  for (auto &r : d.pred)
    for (double &v : r) v = coordinate(rng, lattice, specials);
  // Negative responses too: a skipped pair's product w * y is then -0.
  std::uniform_real_distribution<double> response(-10.0, 10.0);
  d.y.resize(n);
  for (double &v : d.y)
    v = specials && rng() % 40 == 0 ? (rng() % 2 ? kNaN : -kInf) : response(rng);
  d.wire();
  return d;
}

struct Result {
  std::size_t written;
  std::vector<double> ypred;
};

template <typename Loop>
Result run(Loop loop, const Data &d, std::int32_t code, double h) {
  Result r{0, std::vector<double>(d.npred, kregtest::kUntouched)};
  const bool takeDistance = smoothel::kernelTakesDistance(code);
  const PairProblem p{d.trainRows.data(),
                      d.predRows.data(),
                      d.y.data(),
                      r.ypred.data(),
                      d.n,
                      d.ndim,
                      d.npred,
                      smoothel::kernelForCode(code),
                      takeDistance,
                      takeDistance ? std::sqrt(h) : h};
  r.written = loop(p);
  return r;
}

// The inner loop a windowed call is routed to (a plain function pointer).
smoothel::PairForm innerForm = nullptr;
std::size_t innerLoop(const PairProblem &p) {
  return innerForm(p, smoothel::vectorExpForm());
}

std::vector<PairForm> formsThatRun() {
  std::vector<PairForm> forms;
  for (const PairForm &form : smoothel::kregPairForms())
    if (common::runsHere(form)) forms.push_back(form);
  return forms;
}

// The windowed loop over every inner loop against the plain loop; the first mismatch, or "".
std::string compareEverywhere(const Data &d, std::int32_t code, double h) {
  const Result want = run(smoothel::kregScalarPairs, d, code, h);
  for (const PairForm &form : formsThatRun()) {
    innerForm = form.fn;
    const Result got = run(
        [](const PairProblem &p) {
          return smoothel::kregWindowPairs(p, smoothel::standardAllocator(), innerLoop);
        },
        d, code, h);
    if (got.written != want.written)
      return std::string(form.name) + ": wrote " + std::to_string(got.written) +
             ", the plain loop " + std::to_string(want.written);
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

// Radii that are multiples of the lattice's step (the edge of the support then falls on
// lattice points, where t is exactly 1 for codes 1 to 3 and 4 to 6 alike), radii off it, and
// the edges of h: tiny, huge, infinite, zero, negative, NaN.
const double kBandwidths[] = {9.0 / 256, 0.25,  1.0 / 64, 0.02, 0.3,  3.0,
                              1e-300,    1e300, kInf,     0.0,  -0.5, kNaN};

TEST(KregWindow, RandomCallsMatchThePlainLoop) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 rng(kSeed);
  const std::size_t trainSizes[] = {1, 2, 15, 16, 17, 63, 64, 65, 130, 301};
  const std::size_t predSizes[] = {1, 3, 15, 16, 17, 31, 33, 70};
  for (int round = 0; round < 120; ++round) {
    const std::size_t n = trainSizes[rng() % std::size(trainSizes)];
    const std::size_t npred = predSizes[rng() % std::size(predSizes)];
    const std::size_t ndim = 1 + rng() % 6;
    const bool lattice = round % 2 == 0;
    const bool specials = round % 3 == 0;
    const Data d = randomData(rng, n, ndim, npred, lattice, specials);
    for (double h : kBandwidths)
      for (const smoothel::KernelEntry &k : smoothel::kKernels) {
        const std::int32_t code = k.code;
        const std::string mismatch = compareEverywhere(d, code, h);
        ASSERT_TRUE(mismatch.empty())
            << mismatch << "\n  round " << round << ", code " << code << ", n " << n << ", ndim "
            << ndim << ", npred " << npred << ", h " << h << ", seed " << kSeed;
      }
  }
}

// Calls that end at a zero weight sum: prediction points far from every training point, or
// with a NaN or infinite first coordinate, scattered so that several fall in one block of
// neighbours and the earliest in the caller's order is not the first in the block's.
TEST(KregWindow, StopsAtTheSameZeroWeightSum) {
  std::mt19937_64 rng(kSeed + 1);
  const double away[] = {50.0, -50.0, kNaN, kInf, -kInf};
  for (int round = 0; round < 150; ++round) {
    Data d =
        randomData(rng, 40 + rng() % 40, 1 + rng() % 3, 20 + rng() % 60, round % 2 == 0, false);
    const std::size_t zeros = 1 + rng() % 4;
    for (std::size_t z = 0; z < zeros; ++z) {
      auto &row = d.pred[rng() % d.npred];
      row[0] = away[rng() % std::size(away)] + static_cast<double>(rng() % 3) * 0.01;
    }
    d.wire();
    for (const smoothel::KernelEntry &k : smoothel::kKernels) {
      if (k.support != smoothel::KernelSupport::compact) continue;
      const std::int32_t code = k.code;
      const std::string mismatch = compareEverywhere(d, code, 0.01);
      ASSERT_TRUE(mismatch.empty()) << mismatch << "\n  round " << round << ", code " << code;
    }
  }
}

// The scratch is asked for exactly where the windows apply, all of it is given back, and any
// refused request gives the plain loop's answer.
TEST(KregWindow, TakesItsScratchOnlyWhereItAppliesAndSurvivesRefusal) {
  std::mt19937_64 rng(kSeed + 2);
  const Data finite = randomData(rng, 200, 2, 90, false, false);
  struct Case {
    const char *what;
    std::int32_t code;
    double h;
    double badResponse;  // 0: every response as drawn
    bool windowed;
  };
  const Case cases[] = {
      {"uniform", 1, 0.01, 0.0, true},          {"triweight, infinite h", 6, kInf, 0.0, true},
      {"a NaN response", 1, 0.01, kNaN, false}, {"an infinite response", 4, 0.01, -kInf, false},
      {"the Gaussian", 7, 0.01, 0.0, false},    {"a negative h", 5, -0.5, 0.0, false},
      {"a zero h", 2, 0.0, 0.0, false},         {"a NaN h", 3, kNaN, 0.0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Data d = finite;
    if (c.badResponse != 0.0) d.y[137] = c.badResponse;
    d.wire();
    const Result want = run(smoothel::kregScalarPairs, d, c.code, c.h);
    CountingAllocator counting;
    const smoothel::Allocator alloc = counting.allocator();
    const Result got = run(
        [&](const PairProblem &p) {
          return smoothel::kregWindowPairs(p, alloc, smoothel::kregVectorPairs);
        },
        d, c.code, c.h);
    EXPECT_EQ(got.written, want.written);
    for (std::size_t j = 0; j < d.npred; ++j) ASSERT_TRUE(sameValue(got.ypred[j], want.ypred[j]));
    EXPECT_EQ(counting.requests > 0, c.windowed);
    EXPECT_EQ(counting.live, 0);
    if (!c.windowed) continue;
    for (int failAt = 1; failAt <= counting.requests; ++failAt) {
      CountingAllocator refusing;
      refusing.failAt = failAt;
      const smoothel::Allocator refusingAlloc = refusing.allocator();
      const Result fallback = run(
          [&](const PairProblem &p) {
            return smoothel::kregWindowPairs(p, refusingAlloc, smoothel::kregVectorPairs);
          },
          d, c.code, c.h);
      EXPECT_EQ(fallback.written, want.written) << "request " << failAt << " refused";
      for (std::size_t j = 0; j < d.npred; ++j)
        ASSERT_TRUE(sameValue(fallback.ypred[j], want.ypred[j])) << "request " << failAt;
      EXPECT_EQ(refusing.live, 0) << "request " << failAt << " refused";
    }
  }
}

// Through the export, on exactly sized host vectors: enough prediction points for kreg to take
// the windows, a narrow and a wide bandwidth, and a call that stops part way.
TEST(KregWindow, TheExportGivesThePlainLoopsEstimates) {
  std::mt19937_64 rng(kSeed + 3);
  for (const smoothel::KernelEntry &k : smoothel::kKernels)
    for (double h : {0.004, 0.5}) {
      const std::int32_t code = k.code;
      kregtest::Call c;
      c.n = 700;
      c.ndim = 2;
      c.npred = 300;
      c.kernel = code;
      c.h = h;
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      for (int e = 0; e < c.n * c.ndim; ++e) c.x.push_back(unit(rng));
      for (int e = 0; e < c.n; ++e) c.y.push_back(unit(rng) - 0.5);
      for (int e = 0; e < c.npred * c.ndim; ++e) c.xpred.push_back(unit(rng));
      if (h < 0.01) c.xpred[250] = 7.0;  // no training point near: the call stops there
      const kregtest::Outcome o = kregtest::callKreg(c);
      std::vector<double> want(static_cast<std::size_t>(c.npred), kregtest::kUntouched);
      const auto streams = testsupport::captureStreams([&] {
        smoothel::kregCore(c.x.data(), c.y.data(), c.xpred.data(), want.data(), c.n, c.ndim,
                           c.npred, code, h, smoothel::standardAllocator());
      });
      EXPECT_TRUE(kregtest::sameEstimates(o.ypred, want)) << "code " << code << ", h " << h;
      EXPECT_EQ(o.streams.err, streams.err) << "code " << code << ", h " << h;
    }
}

}  // namespace
