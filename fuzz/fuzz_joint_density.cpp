// Fuzz target for jointDensity: a two-dimensional histogram with shifted bin edges.
// Bytes: n, nBins (sizes), a sorted flag for the edges, a flag for a fresh (all zero) count
// matrix, x and y, breaksX and breaksY, the two shifts, then the passed-in counts when the
// matrix is not fresh.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t n = in.size(200);
  const std::int32_t nBins = in.size(32);
  const bool sortedEdges = in.flag();
  const bool fresh = in.flag();
  const std::vector<double> xs = reals(in, lengthOf(n), false);
  const std::vector<double> ys = reals(in, lengthOf(n), false);
  const std::vector<double> bx = reals(in, lengthOf(nBins), sortedEdges);
  const std::vector<double> by = reals(in, lengthOf(nBins), sortedEdges);
  const double sx = in.real();
  const double sy = in.real();
  const std::vector<double> start =
      fresh ? std::vector<double>(squareOf(nBins), 0.0) : reals(in, squareOf(nBins), false);

  Guarded<double> x(xs, "x"), y(ys, "y"), breaksX(bx, "breaksX"), breaksY(by, "breaksY");
  Guarded<std::int32_t> points(std::vector<std::int32_t>{n}, "n");
  Guarded<std::int32_t> bins(std::vector<std::int32_t>{nBins}, "nBins");
  Guarded<double> shiftX(std::vector<double>{sx}, "shiftX"), shiftY(std::vector<double>{sy}, "shiftY");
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
