// Calls on distinct arrays may run at the same time. Many threads call every export at once,
// each on arrays of its own, and must get bit for bit what one thread gets alone; and since
// the only things calls share are the output streams, every diagnostic line must arrive
// whole: the bytes on standard output and standard error, captured at the descriptor level,
// must split into exactly the expected messages, none cut into or merged with another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "cumulon.h"
#include "smoothel.h"

namespace {

template <typename T>
bool sameBits(const std::vector<T> &a, const std::vector<T> &b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0);
}

std::string format(const char *fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}
std::string format(const char *fmt, int a, int b = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Everything one thread's calls read and write; the outputs start from fixed values each
// round.
struct Workload {
  explicit Workload(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto uniform = [&](std::size_t n) {
      std::vector<double> v(n);
      for (double &d : v) d = unit(rng);
      return v;
    };
    auto permutation = [&](std::size_t n) {
      std::vector<std::int32_t> p(n);
      for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::int32_t>(i);
      std::shuffle(p.begin(), p.end(), rng);
      return p;
    };
    grid = uniform(40 + seed % 7);
    sample = uniform(60 + seed % 5);
    std::sort(grid.begin(), grid.end());
    std::sort(sample.begin(), sample.end());
    order = static_cast<std::int32_t>(20 + seed % 9);
    cells.resize(static_cast<std::size_t>(order * order));
    for (auto &c : cells) c = static_cast<std::int32_t>(rng() % 5);
    ranks = permutation(150 + seed % 11);
    px = uniform(500);
    py = uniform(500);
    for (int m = 0; m < 10; ++m) breaks.push_back(m / 10.0);
    for (int j = 0; j < 300; ++j) keys.push_back(j / 3.0 + unit(rng) * 0.3);
    vals = uniform(keys.size());
    // A host-laid sample for interpcopR: 0 and 1 around ascending coordinates.
    const std::size_t m = 50 + seed % 6;
    xval = uniform(m);
    yval = uniform(m);
    std::sort(xval.begin(), xval.end());
    std::sort(yval.begin(), yval.end());
    xval.insert(xval.begin(), 0.0);
    yval.insert(yval.begin(), 0.0);
    xval.push_back(1.0);
    yval.push_back(1.0);
    yrank.push_back(0);
    for (std::int32_t r : permutation(m)) yrank.push_back(r + 1);
    yrank.push_back(static_cast<std::int32_t>(m + 1));
    u = uniform(30);
    v = uniform(30);
    u[7] = 3.0;  // out of range in both directions: two diagnostic lines
    v[19] = -0.5;
    targets = {-8.0, -15200.0, -1.0 - unit(rng), -0.5};
    xtrain = uniform(300 * 3);
    ytrain = uniform(300);
    xpred = uniform(40 * 3);
    xpred[39] = 50.0;  // the last prediction point is far from every training point
  }

  // The exports as a host calls them: every size and option through a pointer.
  void run() {
    counts.assign(grid.size(), -1);
    const std::int32_t nGrid = static_cast<std::int32_t>(grid.size());
    const std::int32_t nSample = static_cast<std::int32_t>(sample.size());
    cumulon(grid.data(), sample.data(), &nGrid, &nSample, counts.data());

    cum.assign(cells.size(), 0);
    empircop(&order, cells.data(), cum.data());

    const std::int32_t nRanks = static_cast<std::int32_t>(ranks.size());
    rho_EC(nullptr, nullptr, ranks.data(), &nRanks, &rho);
    tau_EC(nullptr, nullptr, ranks.data(), &nRanks, &tau);

    bins.assign(breaks.size() * breaks.size(), 0.0);
    const std::int32_t nPoints = static_cast<std::int32_t>(px.size());
    const std::int32_t nBins = static_cast<std::int32_t>(breaks.size());
    const double shift = 0.0;
    jointDensity(px.data(), py.data(), &nPoints, breaks.data(), breaks.data(), &nBins, nullptr,
                 bins.data(), &shift, &shift);

    const std::int32_t ngroups = 100;
    const std::int32_t ndata = static_cast<std::int32_t>(keys.size());
    top1.assign(ngroups, 0.0);
    top2.assign(ngroups, 0.0);
    gapFlag = 0;
    get2peaks(keys.data(), vals.data(), top1.data(), top2.data(), &ngroups, nullptr, &ndata,
              &gapFlag);

    const std::int32_t nval = static_cast<std::int32_t>(xval.size());
    const std::int32_t npts = static_cast<std::int32_t>(u.size());
    cop.assign(u.size(), 0.0);
    interpcopR(xval.data(), yval.data(), yrank.data(), &nval, u.data(), v.data(), &npts,
               cop.data());

    const std::int32_t ntarget = static_cast<std::int32_t>(targets.size());
    const std::int32_t family = 1;
    const std::int32_t maxIter = 100;
    const double delta = 2.0, theta = 1.0, tol = 1e-10;
    solution.assign(targets.size(), 0.0);
    status.assign(targets.size(), -1);
    inverseDerivPhiBB(targets.data(), &ntarget, &delta, &theta, solution.data(), &family, &tol,
                      &tol, &maxIter, status.data());

    // kreg three times: estimates until the far point stops the call (a message on the error
    // stream), then an invalid kernel code (a message on the console).
    const std::int32_t n = 300, ndim = 3, npred = 40, epanechnikov = 4, invalid = 0;
    const double h = 0.2;
    ypred.assign(npred, -1.0);
    kreg(xtrain.data(), ytrain.data(), xpred.data(), ypred.data(), &n, &ndim, &npred, &epanechnikov,
         &h);
    kreg(xtrain.data(), ytrain.data(), xpred.data(), ypred.data(), &n, &ndim, &npred, &invalid,
         &h);

    // The load entry as the loader calls it when a thread starts and ends.
    loadEntry = DllMain(nullptr, 2, nullptr) + DllMain(nullptr, 3, nullptr);
  }

  bool sameResults(const Workload &o) const {
    return sameBits(counts, o.counts) && sameBits(cum, o.cum) &&
           std::memcmp(&rho, &o.rho, sizeof rho) == 0 &&
           std::memcmp(&tau, &o.tau, sizeof tau) == 0 && sameBits(bins, o.bins) &&
           sameBits(top1, o.top1) && sameBits(top2, o.top2) && gapFlag == o.gapFlag &&
           sameBits(cop, o.cop) && sameBits(solution, o.solution) && sameBits(status, o.status) &&
           sameBits(ypred, o.ypred) && loadEntry == 2 && o.loadEntry == 2;
  }

  // The messages one run prints, by stream; texts written out here, values from the results.
  void expectMessages(std::map<std::string, int> &out, std::map<std::string, int> &err,
                      int times) const {
    out[format("Total length of the array  %d\n", static_cast<int>(sample.size()))] += times;
    out[format("Total length of the array  %d\n", order)] += times;
    out[format(" %f \n", rho)] += times;
    out[format(" %f  \n", tau)] += times;
    out[" Error in the choice of kernel"] += times;
    const double ncell = static_cast<double>(xval.size() - 2);
    for (std::size_t i = 0; i < u.size(); ++i) {
      const int I = static_cast<int>(std::floor(u[i] * ncell));
      const int J = static_cast<int>(std::floor(v[i] * ncell));
      const int last = static_cast<int>(xval.size()) - 1;
      if (I < 0 || I > last || J < 0 || J > last)
        err[format("Problem in I and J: I %d   J %d  ", I, J)] += times;
    }
    err["Division by zero in the kernel computation. \n"] += times;
  }

  std::vector<double> grid, sample;
  std::vector<std::int32_t> counts;
  std::int32_t order;
  std::vector<std::int32_t> cells, cum;
  std::vector<std::int32_t> ranks;
  double rho = 0, tau = 0;
  std::vector<double> px, py, breaks, bins;
  std::vector<double> keys, vals, top1, top2;
  std::int32_t gapFlag = 0;
  std::vector<double> xval, yval, u, v, cop;
  std::vector<std::int32_t> yrank;
  std::vector<double> targets, solution;
  std::vector<std::int32_t> status;
  std::vector<double> xtrain, ytrain, xpred, ypred;
  int loadEntry = 0;
};

// Splits `bytes` into the expected messages, each used as often as it is expected; returns
// what is left over or missing, empty when the split is exact. No expected message is a
// prefix of another, so at each position at most one can match.
std::string splitInto(const std::string &bytes, std::map<std::string, int> expected) {
  for (const auto &[a, na] : expected)
    for (const auto &[b, nb] : expected)
      if (a != b && b.compare(0, a.size(), a) == 0) return "ambiguous messages: " + a + " / " + b;
  std::size_t p = 0;
  while (p < bytes.size()) {
    bool found = false;
    for (auto &[text, left] : expected)
      if (left > 0 && bytes.compare(p, text.size(), text) == 0) {
        --left;
        p += text.size();
        found = true;
        break;
      }
    if (!found) return "unexpected bytes at " + std::to_string(p) + ": " + bytes.substr(p, 80);
  }
  for (const auto &[text, left] : expected)
    if (left != 0) return std::to_string(left) + " missing: " + text;
  return "";
}

TEST(Concurrency, ManyThreadsGetTheResultsOfOneAndWholeLines) {
  constexpr unsigned kThreads = 12;
  constexpr int kRounds = 80;
  const unsigned seed = 20260401;
  std::printf("seed %u (thread t uses seed + t)\n", seed);

  // One thread alone, first: the reference results.
  std::vector<Workload> reference, work;
  for (unsigned t = 0; t < kThreads; ++t) {
    reference.emplace_back(seed + t);
    work.emplace_back(seed + t);
  }
  testsupport::captureStreams([&] {
    for (Workload &w : reference) w.run();
  });

  std::vector<int> mismatches(kThreads, 0);
  const auto streams = testsupport::captureStreams([&] {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          work[t].run();
          if (!work[t].sameResults(reference[t])) ++mismatches[t];
        }
      });
    for (std::thread &th : threads) th.join();
  });

  for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  std::map<std::string, int> out, err;
  for (const Workload &w : reference) w.expectMessages(out, err, kRounds);
  EXPECT_EQ(splitInto(streams.out, out), "");
  EXPECT_EQ(splitInto(streams.err, err), "");
}

}  // namespace
