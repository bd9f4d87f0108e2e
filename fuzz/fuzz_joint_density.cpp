// Fuzz target for jointDensity: a two-dimensional histogram with shifted bin edges.
// Bytes: a mode byte. Bit 0 clear: n, nBins (sizes), a sorted flag for the edges, a flag for
// a fresh (all zero) count matrix, x and y, breaksX and breaksY, the two shifts, then the
// passed-in counts when the matrix is not fresh. Bit 0 set: many points, past the export's
// blocks of 256 (longCall).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cumulon.h"
#include "fuzz_support.h"

namespace {

// The first index whose shifted edge is not below u, or the number of edges.
std::size_t scan(const std::vector<double> &edges, double shift, double u) {
  std::size_t j = 0;
  while (j < edges.size() && !(edges[j] - shift >= u)) ++j;
  return j;
}

struct Call {
  std::int32_t n = 0, nBins = 0;
  std::vector<double> xs, ys, bx, by, start;
  double sx = 0.0, sy = 0.0;
};

Call shortCall(fuzzing::Input &in) {
  using namespace fuzzing;
  Call c;
  c.n = in.size(200);
  c.nBins = in.size(32);
  const bool sortedEdges = in.flag();
  const bool fresh = in.flag();
  c.xs = reals(in, lengthOf(c.n), false);
  c.ys = reals(in, lengthOf(c.n), false);
  c.bx = reals(in, lengthOf(c.nBins), sortedEdges);
  c.by = reals(in, lengthOf(c.nBins), sortedEdges);
  c.sx = in.real();
  c.sy = in.real();
  c.start =
      fresh ? std::vector<double>(squareOf(c.nBins), 0.0) : reals(in, squareOf(c.nBins), false);
  return c;
}

// The points are searched and counted in blocks of 256 (joint_density.cpp): 1 byte of whole
// blocks (0 .. 4) and 1 of the points past them (0 .. 255), 1 of nBins (1 .. 32), 4 of seed
// for coordinates on a lattice of 1/64 in [-1/16, 17/16] (on the edges, between them, below
// the lowest), a flag for edges that do not ascend (the scan rather than the search), the
// two shifts, then up to three defects (4 bytes of place, a real) among the coordinates.
Call longCall(fuzzing::Input &in) {
  using namespace fuzzing;
  Call c;
  const std::int32_t blocks = in.byte() % 5;
  c.n = 256 * blocks + in.byte();
  c.nBins = 1 + in.byte() % 32;
  Stream r(in.u32());
  const bool scrambled = in.flag();
  const auto lattice = [&r] {
    return static_cast<double>(static_cast<int>(r.next() % 73) - 4) / 64.0;
  };
  c.xs.resize(lengthOf(c.n));
  c.ys.resize(lengthOf(c.n));
  for (std::size_t i = 0; i < c.xs.size(); ++i) {
    c.xs[i] = lattice();
    c.ys[i] = lattice();
  }
  for (std::int32_t m = 0; m < c.nBins; ++m) {
    c.bx.push_back(static_cast<double>(m) / c.nBins);
    c.by.push_back(static_cast<double>(m) / c.nBins);
  }
  if (scrambled && c.nBins > 1) std::swap(c.bx[r.next() % c.bx.size()], c.bx[0]);
  c.sx = in.real();
  c.sy = in.real();
  const unsigned defects = in.byte() % 4u;
  for (unsigned k = 0; k < defects && !c.xs.empty(); ++k) {
    const std::uint32_t where = in.u32();
    std::vector<double> &v = where % 2 == 0 ? c.xs : c.ys;
    v[(where / 2) % v.size()] = in.real();
  }
  c.start.assign(squareOf(c.nBins), 0.0);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const Call call = (in.byte() & 1u) != 0 ? longCall(in) : shortCall(in);
  const std::int32_t n = call.n, nBins = call.nBins;
  const std::vector<double> &xs = call.xs, &ys = call.ys, &bx = call.bx, &by = call.by;
  const std::vector<double> &start = call.start;
  const double sx = call.sx, sy = call.sy;
  if (reachWanted()) {
    const std::size_t points = lengthOf(n);
    reach("n=" + std::to_string(n) + " nBins=" + std::to_string(nBins) +
          " blocks=" + std::to_string(points / 256) + "+" + std::to_string(points % 256) +
          " points" + (nBins >= 1 ? "" : " (no bins)"));
  }

  Guarded<double> x(xs, "x"), y(ys, "y"), breaksX(bx, "breaksX"), breaksY(by, "breaksY");
  Guarded<std::int32_t> points(std::vector<std::int32_t>{n}, "n");
  Guarded<std::int32_t> bins(std::vector<std::int32_t>{nBins}, "nBins");
  Guarded<double> shiftX(std::vector<double>{sx}, "shiftX"),
      shiftY(std::vector<double>{sy}, "shiftY");
  Guarded<double> counts(start, "binCounts");
  for (auto *v : {&x, &y, &breaksX, &breaksY, &shiftX, &shiftY}) v->freeze();
  points.freeze();
  bins.freeze();

  jointDensity(x.data(), y.data(), points.data(), breaksX.data(), breaksY.data(), bins.data(),
               nullptr, counts.data(), shiftX.data(), shiftY.data());

  for (auto *v : {&x, &y, &breaksX, &breaksY, &shiftX, &shiftY}) v->requireUnchanged();
  points.requireUnchanged();
  bins.requireUnchanged();
  // Each point with a bin on both axes adds 1.0 to its cell; a point at or below the lowest
  // shifted edge of an axis has none and adds nothing.
  std::vector<double> expect = start;
  const std::size_t side = lengthOf(nBins);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const std::size_t a = scan(bx, sx, xs[i]);
    const std::size_t b = scan(by, sy, ys[i]);
    if (a > 0 && b > 0) expect[(a - 1) + side * (b - 1)] += 1.0;
  }
  require(expect.empty() ||
              std::memcmp(expect.data(), counts.data(), sizeof(double) * expect.size()) == 0,
          "bin counts differ");
  return 0;
}
