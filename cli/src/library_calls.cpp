#include "library_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "cumulon.h"
#include "empirical_copula.h"
#include "smoothel.h"

namespace depreport {

namespace {

// Guards alive now. Only the outermost moves the descriptors: a host that runs library calls
// on several threads holds one guard around them all (descriptors are the process's, not a
// thread's), and the calls' own guards then leave them alone.
std::atomic<int> guardsAlive{0};

}  // namespace

LibraryStreams::LibraryStreams(LibraryLines mode) {
  if (guardsAlive++ > 0) {
    nested_ = true;
    return;
  }
  // Our own buffered output must leave before the descriptors move, and the libraries'
  // buffered output (they share our C runtime's stdout) before they move back.
  std::fflush(nullptr);
  savedOut_ = ::dup(1);
  if (mode == LibraryLines::discard) {
    savedErr_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::close(null);
    }
  } else {
    ::dup2(2, 1);
  }
}

LibraryStreams::~LibraryStreams() {
  if (nested_) {
    --guardsAlive;
    return;
  }
  std::fflush(nullptr);
  if (savedOut_ >= 0) {
    ::dup2(savedOut_, 1);
    ::close(savedOut_);
  } else {
    ::close(1);  // it was closed when we came in; leave it so
  }
  if (savedErr_ >= 0) {
    ::dup2(savedErr_, 2);
    ::close(savedErr_);
  }
  --guardsAlive;
}

namespace {

constexpr std::uint64_t kUnwrittenBits = 0x7FF80000DEC0DE00ULL;

}  // namespace

double unwritten() {
  double v = 0;
  std::memcpy(&v, &kUnwrittenBits, sizeof v);
  return v;
}

bool isUnwritten(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == kUnwrittenBits;
}

namespace {

std::int32_t size32(std::size_t n) {
  return static_cast<std::int32_t>(n);
}

}  // namespace

double libRho(const std::vector<std::int32_t> &ranks, LibraryLines lines) {
  const std::int32_t n = size32(ranks.size());
  double rho = std::numeric_limits<double>::quiet_NaN();
  const LibraryStreams guard(lines);
  rho_EC(nullptr, nullptr, ranks.data(), &n, &rho);
  return rho;
}

double libTau(const std::vector<std::int32_t> &ranks, LibraryLines lines) {
  const std::int32_t n = size32(ranks.size());
  double tau = std::numeric_limits<double>::quiet_NaN();
  const LibraryStreams guard(lines);
  tau_EC(nullptr, nullptr, ranks.data(), &n, &tau);
  return tau;
}

std::vector<std::int32_t> libCumulon(const std::vector<double> &grid,
                                     const std::vector<double> &sample, LibraryLines lines) {
  const std::int32_t nGrid = size32(grid.size());
  const std::int32_t nSample = size32(sample.size());
  std::vector<std::int32_t> counts(grid.size(), nSample);
  if (grid.empty()) return counts;
  const LibraryStreams guard(lines);
  cumulon(grid.data(), sample.data(), &nGrid, &nSample, counts.data());
  return counts;
}

std::vector<std::int32_t> libEmpircop(const std::vector<std::int32_t> &cells, std::int32_t k,
                                      LibraryLines lines) {
  std::vector<std::int32_t> cum(cells.size(), 0);
  const LibraryStreams guard(lines);
  empircop(&k, cells.data(), cum.data());
  return cum;
}

void libJointDensity(const double *x, const double *y, std::size_t count,
                     const std::vector<double> &edgesX, const std::vector<double> &edgesY,
                     double shiftX, double shiftY, double *counts, LibraryLines lines) {
  const std::int32_t n = size32(count);
  const std::int32_t k = size32(edgesX.size());
  const LibraryStreams guard(lines);
  jointDensity(x, y, &n, edgesX.data(), edgesY.data(), &k, nullptr, counts, &shiftX, &shiftY);
}

Peaks libGet2peaks(const std::vector<double> &keys, const std::vector<double> &vals,
                   std::int32_t ngroups, LibraryLines lines) {
  Peaks p;
  p.top1.assign(static_cast<std::size_t>(ngroups), 0.0);
  p.top2.assign(static_cast<std::size_t>(ngroups), 0.0);
  const std::int32_t ndata = size32(keys.size());
  std::int32_t gap = 0;  // the library only ever raises it
  const LibraryStreams guard(lines);
  get2peaks(keys.data(), vals.data(), p.top1.data(), p.top2.data(), &ngroups, nullptr, &ndata,
            &gap);
  p.gap = gap != 0;
  return p;
}

namespace {

void copulaStatus(int32_t status) {
  if (status == CUMULON_HOST_OK) return;
  if (status == CUMULON_HOST_NO_MEMORY) throw std::bad_alloc();
  throw std::logic_error("the empirical copula refused its arguments");
}

}  // namespace

std::vector<double> libEmpiricalCopulaGrid(const std::vector<double> &x,
                                           const std::vector<double> &y, std::int32_t k,
                                           LibraryLines lines) {
  std::vector<double> grid(static_cast<std::size_t>(k) * static_cast<std::size_t>(k));
  const LibraryStreams guard(lines);
  copulaStatus(cumulon_empirical_copula_grid(x.data(), y.data(), static_cast<int64_t>(x.size()), k,
                                             empircop, grid.data()));
  return grid;
}

std::vector<double> libEmpiricalCopulaBilinear(const std::vector<double> &x,
                                               const std::vector<double> &y,
                                               const std::vector<double> &u,
                                               const std::vector<double> &v, LibraryLines lines) {
  std::vector<double> cop(u.size());
  const LibraryStreams guard(lines);
  copulaStatus(cumulon_empirical_copula_bilinear(x.data(), y.data(), static_cast<int64_t>(x.size()),
                                                 u.data(), v.data(), static_cast<int64_t>(u.size()),
                                                 empircop, cop.data()));
  return cop;
}

BBResult libInverseDerivPhiBB(const std::vector<double> &targets, double delta, double theta,
                              std::int32_t family, double tolStep, double tolResid,
                              std::int32_t maxIter, LibraryLines lines) {
  BBResult r;
  r.solution.assign(targets.size(), std::numeric_limits<double>::quiet_NaN());
  r.status.assign(targets.size(), -1);
  const std::int32_t ntarget = size32(targets.size());
  if (targets.empty()) return r;
  const LibraryStreams guard(lines);
  inverseDerivPhiBB(targets.data(), &ntarget, &delta, &theta, r.solution.data(), &family, &tolStep,
                    &tolResid, &maxIter, r.status.data());
  return r;
}

void libKreg(const std::vector<double> &x, const std::vector<double> &y, std::int32_t ndim,
             const std::vector<double> &xpredChunk, std::int32_t count, std::int32_t kernel,
             double h, double *ypred, LibraryLines lines) {
  const std::int32_t n = size32(y.size());
  for (std::int32_t j = 0; j < count; ++j) ypred[j] = unwritten();
  const LibraryStreams guard(lines);
  kreg(x.data(), y.data(), xpredChunk.data(), ypred, &n, &ndim, &count, &kernel, &h);
  if (count == 0 || n == 0 || !isUnwritten(ypred[0])) return;
  // Nothing written: a zero weight sum at the first point, or no room for the library's
  // copy of the rows (it writes nothing then). A prediction at a training row always has a
  // weight (its own, K(0) > 0), so a call there that also writes nothing ran out of memory.
  std::vector<double> row(static_cast<std::size_t>(ndim));
  for (std::size_t k = 0; k < row.size(); ++k) row[k] = x[y.size() * k];
  const std::int32_t one = 1;
  double probe = unwritten();
  kreg(x.data(), y.data(), row.data(), &probe, &n, &ndim, &one, &kernel, &h);
  if (isUnwritten(probe)) throw std::bad_alloc();
}

}  // namespace depreport
