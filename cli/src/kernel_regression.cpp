#include "kernel_regression.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "parallel.h"

namespace depreport {

namespace {

// A call's size. The library copies every prediction point of its call before it starts, so
// a call that stops at its first point still costs its whole length: after a stop the next
// call is at most twice the points the stopped one settled, and a run of calls without a
// stop doubles up to the largest size (about four million point pairs, a few milliseconds).
// The copying then costs at most three times the points there are, zero-weight or not.
// Every call also copies the whole training set, row by row (see callsAtOnce): on a large
// sample that costs as much as a few points' pairs, so a call takes at least this many points.
constexpr std::size_t kLeastChunk = 16;

struct ChunkSize {
  std::size_t largest;
  std::size_t next = 64;
  std::size_t take(std::size_t left) const { return std::min({next, largest, left}); }
  void settled(std::size_t points, bool stopped) {
    next = std::min(largest, 2 * (stopped ? points : std::max(points, next)));
  }
};

class Estimator {
 public:
  Estimator(const KregProblem &p, const std::vector<double> &points, std::size_t npred,
            Estimates &out, const Progress &progress)
      : p_(p), points_(points), npred_(npred), out_(out), progress_(progress) {}

  // Points [begin, end), one call per chunk.
  void run(std::size_t begin, std::size_t end, LibraryLines lines) {
    const std::size_t n = p_.y.size();
    ChunkSize size{std::max<std::size_t>(
        kLeastChunk, (std::size_t{1} << 22) / std::max<std::size_t>(1, n * p_.ndim))};
    std::vector<double> block;
    std::size_t j = begin;
    while (j < end) {
      const std::size_t count = size.take(end - j);
      block.resize(count * p_.ndim);
      for (std::size_t k = 0; k < p_.ndim; ++k)
        for (std::size_t r = 0; r < count; ++r)
          block[r + count * k] = points_[(j + r) + npred_ * k];
      double *est = out_.values.data() + j;
      libKreg(p_.x, p_.y, static_cast<std::int32_t>(p_.ndim), block,
              static_cast<std::int32_t>(count), p_.kernel, p_.h, est, lines);
      std::size_t r = 0;
      for (; r < count && !isUnwritten(est[r]); ++r)
        if (std::isnan(est[r])) out_.status[j + r] = PointStatus::notANumber;
      const bool stopped = r < count;
      if (stopped) {
        // The library stops at a zero weight sum: that point is settled too, without an
        // estimate, and the next call starts after it.
        est[r] = std::numeric_limits<double>::quiet_NaN();
        out_.status[j + r] = PointStatus::zeroWeight;
        ++r;
      }
      j += r;
      size.settled(r, stopped);
      report(r);
    }
  }

 private:
  void report(std::size_t settled) {
    if (!progress_) return;
    const std::lock_guard<std::mutex> hold(progressLock_);
    done_ += settled;
    progress_(done_, npred_);
  }

  const KregProblem &p_;
  const std::vector<double> &points_;
  std::size_t npred_;
  Estimates &out_;
  const Progress &progress_;
  std::mutex progressLock_;
  std::size_t done_ = 0;
};

// Each kreg call copies the whole training set, every row into a heap block of its own, and
// holds the copy until it returns: a row pointer and a block of ndim doubles, which the C
// library's allocator rounds up to 32 bytes at least with its header, so 40 bytes a row for
// one predictor, more than twice what our own copy of the two columns takes. Calls that run
// at once each hold such a copy, so they are as many as keep the copies within kCopyBudget
// together (n = 2e5 rows of 2 predictors: 8 calls), and at least one.
constexpr double kCopyBudget = 64.0 * 1024 * 1024;

unsigned callsAtOnce(std::size_t n, std::size_t ndim, unsigned threads) {
  const double block = std::max(32.0, std::ceil((8.0 * static_cast<double>(ndim) + 8) / 16) * 16);
  const double perCall = static_cast<double>(n) * (8 + block);
  const double fit = std::floor(kCopyBudget / perCall);
  return fit >= threads ? threads : std::max(1U, static_cast<unsigned>(fit));
}

}  // namespace

Estimates estimateAt(const KregProblem &problem, const std::vector<double> &points,
                     std::size_t npred, unsigned threads, LibraryLines lines,
                     const Progress &progress) {
  Estimates out;
  out.values.assign(npred, std::numeric_limits<double>::quiet_NaN());
  out.status.assign(npred, PointStatus::ok);
  const bool showProgress =
      progress &&
      static_cast<double>(problem.y.size()) * static_cast<double>(npred) >= kProgressPairs;
  const Progress none;
  if (showProgress) progress(0, npred);
  Estimator estimator(problem, points, npred, out, showProgress ? progress : none);
  // One guard for all the threads' calls: the descriptors are the process's.
  const LibraryStreams guard(lines);
  const unsigned calls = callsAtOnce(problem.y.size(), problem.ndim, std::max(1U, threads));
  const std::size_t parts = std::min<std::size_t>(calls, npred);
  runParts(parts, calls, [&](std::size_t part) {
    const Range r = partRange(npred, parts, part);
    estimator.run(r.begin, r.end, lines);
  });
  return out;
}

}  // namespace depreport
