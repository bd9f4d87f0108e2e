// Nadaraya-Watson kernel regression with Euclidean distance: the numerical core behind the
// kreg export. The core takes the host's vectors, the counts, the kernel code and the
// bandwidth by value, and obtains its scratch rows through an allocator the caller passes,
// so tests can fail each allocation stage and count what is obtained and released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/scratch.h"
#include "kernels.h"

namespace smoothel {

// Where the scratch memory comes from: the allocator both libraries share
// (common/scratch.h). The core never asks for 0 bytes: a request for zero elements succeeds
// without a call.
using common::Allocator;
using common::standardAllocator;

// Everything the loop over (prediction point, training point) pairs needs. Each point's
// coordinates lie together in a row of ndim doubles.
struct PairProblem {
  const double *const *train;  // n rows: the training points
  const double *const *pred;   // npred rows: the prediction points
  const double *y;             // n responses
  double *ypred;               // npred estimates, written in order of the prediction point
  std::size_t n;
  std::size_t ndim;
  std::size_t npred;
  Kernel kernel;      // the kernel chosen for the call
  bool takeDistance;  // true: t = d / scale; false: t = d^2 / scale
  double scale;       // sqrt(h) when takeDistance, h otherwise
};

// A pair loop writes ypred[j] = A / W for j = 0, 1, ... in order and returns the number of
// estimates written: npred, or the first j whose weight sum W is exactly 0.0 (ypred[j] and
// every later entry are then left as they were).
using PairLoop = std::size_t (*)(const PairProblem &);

// The reference pair loop: one kernel call through the function pointer per pair, every sum
// in the order the results are defined by. Any faster loop must give the same bits.
std::size_t kregScalarPairs(const PairProblem &problem);

// For a scale > 0 (+infinity included): the least double q >= 0 whose t (root(q) / scale or
// q / scale, as the pair loop forms it) is not < 1, so that q < limit holds exactly where the
// cut-off kernels' test t < 1 does (each rounded operation of the chain is monotone in q);
// +infinity at most, and a NaN q fails both tests. Any other scale has no such limit.
double supportLimit(const PairProblem &problem);

// The whole of kreg: scratch rows, copy, kernel choice, the pair loop and every failure
// message (through the host engine's console routines). Negative counts behave as 0. A count
// whose size in bytes the platform's size type cannot express fails its allocation stage.
void kregCore(const double *x, const double *y, const double *xpred, double *ypred, std::int32_t n,
              std::int32_t ndim, std::int32_t npred, std::int32_t kernel, double h,
              const Allocator &allocator, PairLoop pairLoop = kregScalarPairs);

}  // namespace smoothel
