// Fuzz target for kreg: Nadaraya-Watson kernel regression.
// Bytes: n, ndim, npred (sizes), the kernel code (an integer), h, then x, y and xpred.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "kreg.h"
#include "smoothel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t n = in.size(48);
  const std::int32_t ndim = in.size(6);
  const std::int32_t npred = in.size(48);
  const std::int32_t code = in.integer();
  const double bandwidth = in.real();
  Guarded<double> x(reals(in, lengthOf(n) * lengthOf(ndim), false), "x");
  Guarded<double> y(reals(in, lengthOf(n), false), "y");
  Guarded<double> xpred(reals(in, lengthOf(npred) * lengthOf(ndim), false), "xpred");
  Guarded<double> ypred(std::vector<double>(lengthOf(npred), unwritten()), "ypred");
  Guarded<std::int32_t> nTrain(std::vector<std::int32_t>{n}, "n");
  Guarded<std::int32_t> nDim(std::vector<std::int32_t>{ndim}, "ndim");
  Guarded<std::int32_t> nPred(std::vector<std::int32_t>{npred}, "npred");
  Guarded<std::int32_t> kernel(std::vector<std::int32_t>{code}, "kernel");
  Guarded<double> h(std::vector<double>{bandwidth}, "h");
  for (auto *g : {&x, &y, &xpred, &h}) g->freeze();
  for (auto *g : {&nTrain, &nDim, &nPred, &kernel}) g->freeze();

  kreg(x.data(), y.data(), xpred.data(), ypred.data(), nTrain.data(), nDim.data(), nPred.data(),
       kernel.data(), h.data());

  for (auto *g : {&x, &y, &xpred, &h}) g->requireUnchanged();
  for (auto *g : {&nTrain, &nDim, &nPred, &kernel}) g->requireUnchanged();
  // The export runs the fastest pair loop this processor has; the plain loop must give the
  // same bits, with the same stop.
  std::vector<double> plain(ypred.size(), unwritten());
  smoothel::kregCore(x.data(), y.data(), xpred.data(), plain.data(), n, ndim, npred, code,
                     bandwidth, smoothel::standardAllocator(), smoothel::kregScalarPairs);
  // Every number to the bit; a NaN matches any NaN, since which NaN survives where two meet
  // is the compiler's choice of operand order in the plain loop. The unwritten marker is a
  // signalling NaN that arithmetic never yields, so a written NaN never passes for it.
  for (std::size_t j = 0; j < plain.size(); ++j) {
    const bool sameBits = std::memcmp(&plain[j], &ypred[j], sizeof(double)) == 0;
    const bool bothComputedNaN = std::isnan(plain[j]) && std::isnan(ypred[j]) &&
                                 !isUnwritten(plain[j]) && !isUnwritten(ypred[j]);
    require(sameBits || bothComputedNaN, "ypred differs from the plain pair loop");
  }
  // A failure stops the call: the estimates written form a prefix, and an invalid kernel
  // code writes none.
  std::size_t j = 0;
  while (j < ypred.size() && !isUnwritten(ypred[j])) ++j;
  for (std::size_t k = j; k < ypred.size(); ++k) require(isUnwritten(ypred[k]), "ypred has a gap");
  if (code < 1 || code > 7) require(j == 0, "ypred written under an invalid kernel code");
  return 0;
}
