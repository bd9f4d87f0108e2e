// Fuzz target for kreg: Nadaraya-Watson kernel regression, through the export and through the
// pair loop on every instruction set that runs here, over all training points and over the
// windows of the kernel's support.
// Bytes: a mode byte. Bit 0 clear: n, ndim, npred (sizes), the kernel code (an integer), h,
// then x, y and xpred. Bit 0 set: long structured points, with more coordinates than the
// stack block of any width holds (so the registers are filled from the rows): 1 byte each of
// n, npred, ndim and kernel, 1 of bandwidth scale, 4 of seed for the lattice coordinates and
// responses, then up to three defects (4 bytes of place, a real). Bit 0 clear and bit 1 set:
// the same structured points at the coordinate counts where the loops change their block
// (blockCall), with n and npred past every register width.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kernels.h"
#include "kreg.h"
#include "kreg_simd.h"
#include "kreg_window.h"
#include "smoothel.h"

namespace {

using namespace fuzzing;

struct Call {
  std::int32_t n = 0, ndim = 0, npred = 0, code = 0;
  double bandwidth = 0.0;
  std::vector<double> x, y, xpred;
};

// A byte names a row of the kernel table (its index modulo the number of rows), so that the
// structured calls only ever take valid codes and every kernel of the table is reached.
std::int32_t kernelByIndex(std::uint8_t b) {
  return smoothel::kKernels[b % std::size(smoothel::kKernels)].code;
}

Call shortCall(Input &in) {
  Call c;
  c.n = in.size(48);
  c.ndim = in.size(6);
  c.npred = in.size(48);
  c.code = in.integer();
  c.bandwidth = in.real();
  c.x = reals(in, lengthOf(c.n) * lengthOf(c.ndim), false);
  c.y = reals(in, lengthOf(c.n), false);
  c.xpred = reals(in, lengthOf(c.npred) * lengthOf(c.ndim), false);
  return c;
}

// Past 256, 512 and 1024 coordinates the AVX-512, AVX2 and SSE2 loops fill their registers
// from the rows; at least 16 prediction points span two blocks of any width.
Call longCall(Input &in) {
  Call c;
  c.n = 1 + in.byte() % 8;
  c.npred = 16 + in.byte() % 9;
  const std::int32_t dims[] = {257, 513, 1025};
  const std::uint8_t d = in.byte();
  c.ndim = dims[d % 3] + (d >> 2) % 24;
  c.code = kernelByIndex(in.byte());
  // On the scale of the squared distances (about ndim / 6 on this lattice), so that most
  // weights are inside the support and differ from point to point.
  c.bandwidth = static_cast<double>(c.ndim) / 12.0 * (1 + in.byte() % 8);
  Stream r(in.u32());
  const auto lattice = [&r] { return static_cast<double>(r.next() % 17) / 16.0; };
  c.x.resize(lengthOf(c.n) * lengthOf(c.ndim));
  c.xpred.resize(lengthOf(c.npred) * lengthOf(c.ndim));
  c.y.resize(lengthOf(c.n));
  for (double &v : c.x) v = lattice();
  for (double &v : c.xpred) v = lattice();
  for (double &v : c.y) v = static_cast<double>(r.next() % 2001) / 100.0 - 10.0;
  const unsigned defects = in.byte() % 4u;
  for (unsigned k = 0; k < defects; ++k) {
    const std::uint32_t where = in.u32();
    std::vector<double> &v = where % 2 == 0 ? c.x : c.xpred;
    v[(where / 2) % v.size()] = in.real();
  }
  return c;
}

// The structured points of longCall for given counts (the same lattice and defects).
void fillLattice(Input &in, Call &c) {
  Stream r(in.u32());
  const auto lattice = [&r] { return static_cast<double>(r.next() % 17) / 16.0; };
  c.x.resize(lengthOf(c.n) * lengthOf(c.ndim));
  c.xpred.resize(lengthOf(c.npred) * lengthOf(c.ndim));
  c.y.resize(lengthOf(c.n));
  for (double &v : c.x) v = lattice();
  for (double &v : c.xpred) v = lattice();
  for (double &v : c.y) v = static_cast<double>(r.next() % 2001) / 100.0 - 10.0;
  const unsigned defects = in.byte() % 4u;
  for (unsigned k = 0; k < defects; ++k) {
    const std::uint32_t where = in.u32();
    std::vector<double> &v = where % 2 == 0 ? c.x : c.xpred;
    v[(where / 2) % v.size()] = in.real();
  }
}

// The coordinate counts where a loop changes its block (kreg_simd_loop.inc, pairsForDims):
// a 16 KiB buffer holds ndim coordinates of kUnroll * kLanes points (the wide block) up to
// 2048 / (kUnroll * kLanes), of kLanes points (one register) up to 2048 / kLanes, and past
// that the registers are filled from the rows. That is 128 for AVX-512 and AVX2 wide, 256 for
// SSE2 wide and AVX-512 single, 512 for AVX2 single and 1024 for SSE2 single.
constexpr std::int32_t kDimEdges[] = {128, 256, 512, 1024};

// Bytes: 1 of ndim (below 0xC0: an edge of kDimEdges and -3 .. +3 around it; otherwise two
// more bytes make it anything in 7 .. 1030), 1 of n (1 .. 40), 1 of npred (1 .. 40, so from
// less than one block to more than two of any width, with every tail), 1 of kernel, 1 of
// bandwidth scale, then the lattice's seed and defects as in longCall.
Call blockCall(Input &in) {
  Call c;
  const std::uint8_t d = in.byte();
  if (d < 0xC0) {
    c.ndim = kDimEdges[d % 4] + (d / 4) % 7 - 3;
  } else {
    const std::int32_t low = in.byte();
    c.ndim = 7 + (low + 256 * in.byte()) % 1024;
  }
  c.n = 1 + in.byte() % 40;
  c.npred = 1 + in.byte() % 40;
  c.code = kernelByIndex(in.byte());
  c.bandwidth = static_cast<double>(c.ndim) / 12.0 * (1 + in.byte() % 8);
  fillLattice(in, c);
  return c;
}

// What a call reaches on each instruction set that runs here: its block layout (wide, one
// register, from the rows) and its blocks of prediction points, for the replay's --reach.
struct IsaShape {
  const char *name;
  int lanes, unroll;
};
constexpr IsaShape kIsaShapes[] = {{"avx512", 8, 2}, {"avx2", 4, 4}, {"sse2", 2, 4}};

std::string reachOf(const Call &c) {
  std::string r = "n=" + std::to_string(c.n) + " ndim=" + std::to_string(c.ndim) +
                  " npred=" + std::to_string(c.npred) + " kernel=" + std::to_string(c.code);
  if (c.n <= 0 || c.npred <= 0 || smoothel::kernelEntry(c.code) == nullptr)
    return r + " (no pair loop)";
  for (const auto &form : smoothel::kregPairForms()) {
    if (!common::runsHere(form) || form.needs == 0) continue;
    for (const IsaShape &shape : kIsaShapes) {
      if (std::string(shape.name) != form.name) continue;
      const std::int32_t wideDims = 2048 / (shape.unroll * shape.lanes);
      const bool wide = c.ndim <= wideDims;
      const std::int32_t block = wide ? shape.unroll * shape.lanes : shape.lanes;
      const char *layout = wide ? "wide" : c.ndim <= 2048 / shape.lanes ? "single" : "rows";
      // The blocks of prediction points: whole ones, then the points of the last, partial one.
      r += std::string(" ") + shape.name + ":" + layout + std::to_string(block) + "=" +
           std::to_string(c.npred / block) + "+" + std::to_string(c.npred % block);
    }
  }
  return r;
}

// The form of the pair loop the core is routed to (it takes a plain function pointer).
smoothel::PairForm currentForm = nullptr;

std::size_t pairsOnCurrent(const smoothel::PairProblem &p) {
  return currentForm(p, smoothel::vectorExpForm());
}

// The windowed loop (the training points inside the support only) over the current form.
std::size_t windowOnCurrent(const smoothel::PairProblem &p) {
  return smoothel::kregWindowPairs(p, smoothel::standardAllocator(), pairsOnCurrent);
}

// Every number to the bit; a NaN matches any NaN, since which NaN survives where two meet
// is the compiler's choice of operand order in the plain loop. The unwritten marker is a
// signalling NaN that arithmetic never yields, so a written NaN never passes for it.
void requireSame(const std::vector<double> &plain, const double *got, const char *what) {
  for (std::size_t j = 0; j < plain.size(); ++j) {
    const bool sameBits = std::memcmp(&plain[j], &got[j], sizeof(double)) == 0;
    const bool bothComputedNaN = std::isnan(plain[j]) && std::isnan(got[j]) &&
                                 !isUnwritten(plain[j]) && !isUnwritten(got[j]);
    require(sameBits || bothComputedNaN, what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t mode = in.byte();
  const Call call = (mode & 1u) != 0   ? longCall(in)
                    : (mode & 2u) != 0 ? blockCall(in)
                                       : shortCall(in);
  if (reachWanted()) reach(reachOf(call));
  const std::int32_t n = call.n, ndim = call.ndim, npred = call.npred, code = call.code;
  const double bandwidth = call.bandwidth;
  Guarded<double> x(call.x, "x");
  Guarded<double> y(call.y, "y");
  Guarded<double> xpred(call.xpred, "xpred");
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
  requireSame(plain, ypred.data(), "ypred differs from the plain pair loop");
  for (const auto &form : smoothel::kregPairForms()) {
    if (!common::runsHere(form)) continue;
    currentForm = form.fn;
    Guarded<double> got(std::vector<double>(lengthOf(npred), unwritten()), form.name);
    smoothel::kregCore(x.data(), y.data(), xpred.data(), got.data(), n, ndim, npred, code,
                       bandwidth, smoothel::standardAllocator(), pairsOnCurrent);
    requireSame(plain, got.data(), form.name);
    // The same form over the training points of each window only (which kreg takes from 64
    // prediction points on), whatever the number of prediction points.
    Guarded<double> windowed(std::vector<double>(lengthOf(npred), unwritten()), "windowed");
    smoothel::kregCore(x.data(), y.data(), xpred.data(), windowed.data(), n, ndim, npred, code,
                       bandwidth, smoothel::standardAllocator(), windowOnCurrent);
    requireSame(plain, windowed.data(), "windowed");
  }
  // A failure stops the call: the estimates written form a prefix, and an invalid kernel
  // code writes none.
  std::size_t j = 0;
  while (j < ypred.size() && !isUnwritten(ypred[j])) ++j;
  for (std::size_t k = j; k < ypred.size(); ++k) require(isUnwritten(ypred[k]), "ypred has a gap");
  if (smoothel::kernelEntry(code) == nullptr)
    require(j == 0, "ypred written under an invalid kernel code");
  return 0;
}
