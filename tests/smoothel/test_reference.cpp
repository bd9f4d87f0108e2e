// kreg against a Nadaraya-Watson estimate written out here, independently of the library:
// straight from the host's column-major matrices, with the kernel formulas typed again, in
// the same order of evaluation (only which argument a kernel takes is read from the table). Results must agree to the bit, the untouched entries and the
// printed message included, on random data for every kernel, on sizes around every small
// vector width, through the export and through the core on every pair loop that runs here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "kreg.h"
#include "kreg_harness.h"
#include "kreg_simd.h"

namespace {

double referenceWeight(int code, double t) {
  switch (code) {
    case 1:
      return t < 1.0 ? 0.5 : 0.0;
    case 2:
      return t < 1.0 ? std::cos(1.5707963267948966 * t) : 0.0;
    case 3:
      return t < 1.0 ? 1.0 - t : 0.0;
    case 4:
      return t < 1.0 ? 1.0 - t : 0.0;
    case 5:
      return t < 1.0 ? (1.0 - t) * (1.0 - t) : 0.0;
    case 6:
      return t < 1.0 ? ((1.0 - t) * (1.0 - t)) * (1.0 - t) : 0.0;
    default:
      return std::exp(-0.5 * t);
  }
}

// Writes ypred[j] for each prediction point until a weight sum is exactly zero; returns
// whether it stopped there.
bool referenceKreg(const std::vector<double> &x, const std::vector<double> &y,
                   const std::vector<double> &xpred, std::vector<double> &ypred, std::size_t n,
                   std::size_t ndim, std::size_t npred, int code, double h) {
  const bool distance = smoothel::kernelTakesDistance(code);
  const double s = distance ? std::sqrt(h) : h;
  for (std::size_t j = 0; j < npred; ++j) {
    double a = 0.0, w = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double q = 0.0;
      for (std::size_t k = 0; k < ndim; ++k)
        q = q + (x[i + n * k] - xpred[j + npred * k]) * (x[i + n * k] - xpred[j + npred * k]);
      if (distance) q = std::sqrt(q);
      const double weight = referenceWeight(code, q / s);
      a = weight * y[i] + a;
      w = w + weight;
    }
    if (w == 0.0) return true;
    ypred[j] = a / w;
  }
  return false;
}

std::uint64_t seedFromEnvironment() {
  const char *s = std::getenv("SMOOTHEL_TEST_SEED");
  return s != nullptr ? std::strtoull(s, nullptr, 10) : 20261221u;
}

// Random data on a coarse grid, so that coincident points, distances exactly at the edge of
// the support and zero weight sums all occur; with `specials`, some entries are NaN or
// infinite and some bandwidths zero or negative.
struct Draw {
  std::mt19937_64 rng;
  bool specials;
  double coordinate() {
    if (specials) {
      const auto pick = rng() % 40;
      if (pick == 0) return std::numeric_limits<double>::quiet_NaN();
      if (pick == 1) return std::numeric_limits<double>::infinity();
      if (pick == 2) return -std::numeric_limits<double>::infinity();
    }
    return rng() % 4 == 0 ? static_cast<double>(rng() % 9) * 0.25 - 1.0
                          : std::uniform_real_distribution<double>(-1.5, 1.5)(rng);
  }
  double response() {
    if (specials && rng() % 40 == 0) return std::numeric_limits<double>::quiet_NaN();
    return std::uniform_real_distribution<double>(-10.0, 10.0)(rng);
  }
  double bandwidth() {
    if (specials) {
      const auto pick = rng() % 6;
      if (pick == 0) return 0.0;
      if (pick == 1) return -std::uniform_real_distribution<double>(0.0, 2.0)(rng);
    }
    const double choices[] = {0.04, 0.25, 1.0, 2.25};
    return rng() % 2 == 0 ? choices[rng() % 4]
                          : std::uniform_real_distribution<double>(0.01, 3.0)(rng);
  }
};

// Where two result vectors first differ, with both bit patterns.
std::string firstDifference(const std::vector<double> &got, const std::vector<double> &want) {
  for (std::size_t j = 0; j < got.size() && j < want.size(); ++j) {
    std::uint64_t g, w;
    std::memcpy(&g, &got[j], sizeof g);
    std::memcpy(&w, &want[j], sizeof w);
    if (g != w) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "\n  first difference at ypred[%zu]: got %.17g (%016llx), "
                    "want %.17g (%016llx)",
                    j, got[j], static_cast<unsigned long long>(g), want[j],
                    static_cast<unsigned long long>(w));
      return text;
    }
  }
  return got.size() == want.size() ? "" : "\n  sizes differ";
}

// The ways to run kreg: the export a host calls, and the core on the plain pair loop and on
// the vector loop of every instruction set this machine runs.
struct Path {
  std::string name;
  smoothel::PairForm form;
  bool viaExport;
};

// The core takes a plain function pointer: this is the form of the pair loop it is routed to.
smoothel::PairForm currentForm = nullptr;

std::vector<Path> paths() {
  std::vector<Path> out{{"export", nullptr, true}};
  for (const auto &form : smoothel::kregPairForms())
    if (common::runsHere(form)) out.push_back({std::string("core, ") + form.name, form.fn, false});
  return out;
}

void compareOnRandomData(bool specials) {
  const std::uint64_t seed = seedFromEnvironment() + (specials ? 1 : 0);
  std::cout << "seed " << seed << " (set SMOOTHEL_TEST_SEED to vary)\n";
  Draw draw{std::mt19937_64(seed), specials};
  const std::size_t trainSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 33};
  const std::size_t dimSizes[] = {0, 1, 2, 3, 5};
  const std::size_t predSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 17};
  const std::vector<Path> allPaths = paths();
  for (const Path &path : allPaths) std::cout << "path: " << path.name << "\n";
  int compared = 0, stopped = 0;
  for (std::size_t n : trainSizes)
    for (std::size_t ndim : dimSizes)
      for (std::size_t npred : predSizes)
        for (const smoothel::KernelEntry &k : smoothel::kKernels) {
          const int code = k.code;
          kregtest::Call c;
          c.n = static_cast<std::int32_t>(n);
          c.ndim = static_cast<std::int32_t>(ndim);
          c.npred = static_cast<std::int32_t>(npred);
          c.kernel = code;
          c.h = draw.bandwidth();
          for (std::size_t e = 0; e < n * ndim; ++e) c.x.push_back(draw.coordinate());
          for (std::size_t e = 0; e < n; ++e) c.y.push_back(draw.response());
          for (std::size_t e = 0; e < npred * ndim; ++e) c.xpred.push_back(draw.coordinate());
          // A few prediction points copy a training point exactly.
          if (n > 0)
            for (std::size_t j = 0; j < npred; j += 3)
              for (std::size_t k = 0; k < ndim; ++k) c.xpred[j + npred * k] = c.x[(j % n) + n * k];
          // The caller's fill shows which entries were written.
          c.ypredIn.assign(npred, kregtest::kUntouched);

          std::vector<double> expected = c.ypredIn;
          const bool stops = referenceKreg(c.x, c.y, c.xpred, expected, n, ndim, npred, code, c.h);
          const std::string expectedErr = stops ? kregtest::kZeroWeights : "";
          stopped += stops ? 1 : 0;

          for (const Path &path : allPaths) {
            std::vector<double> got;
            testsupport::Captured streams;
            if (path.viaExport) {
              const auto o = kregtest::callKreg(c);
              got = o.ypred;
              streams = o.streams;
            } else {
              got = c.ypredIn;
              streams = testsupport::captureStreams([&] {
                currentForm = path.form;
                smoothel::kregCore(c.x.data(), c.y.data(), c.xpred.data(), got.data(), c.n, c.ndim,
                                   c.npred, code, c.h, smoothel::standardAllocator(),
                                   [](const smoothel::PairProblem &p) {
                                     return currentForm(p, smoothel::vectorExpForm());
                                   });
              });
            }
            const bool same = kregtest::sameEstimates(got, expected);
            EXPECT_TRUE(same) << path.name << ": n " << n << " ndim " << ndim << " npred " << npred
                              << " code " << code << " h " << c.h << " seed " << seed
                              << firstDifference(got, expected);
            EXPECT_EQ(streams.err, expectedErr) << path.name;
            EXPECT_EQ(streams.out, "") << path.name;
            if (!same) return;  // one report per seed is enough to debug from
            ++compared;
          }
        }
  std::cout << compared << " runs identical to the reference, " << stopped
            << " of the cases stopping at a zero weight sum\n";
}

TEST(KregReference, BitIdenticalOnRandomData) {
  compareOnRandomData(false);
}

TEST(KregReference, BitIdenticalWithNaNInfinityAndOddBandwidths) {
  compareOnRandomData(true);
}

}  // namespace
