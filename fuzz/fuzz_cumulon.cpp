// Fuzz target for cumulon: empirical distribution counts of a sample at grid points.
// Bytes: nGrid, nSample (sizes), a sorted flag, grid and sample reals, then the counts'
// passed-in values are a fixed marker.
#include <cstddef>
#include <cstdint>

#include "cumulon.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t nGrid = in.size(300);
  const std::int32_t nSample = in.size(300);
  const bool sorted = in.flag();
  Guarded<double> grid(reals(in, lengthOf(nGrid), sorted), "grid");
  Guarded<double> sample(reals(in, lengthOf(nSample), sorted), "sample");
  Guarded<std::int32_t> gridLength(std::vector<std::int32_t>{nGrid}, "nGrid");
  Guarded<std::int32_t> sampleLength(std::vector<std::int32_t>{nSample}, "nSample");
  constexpr std::int32_t kMarker = -7;  // no count is negative
  Guarded<std::int32_t> counts(std::vector<std::int32_t>(lengthOf(nGrid), kMarker), "counts");
  grid.freeze();
  sample.freeze();
  gridLength.freeze();
  sampleLength.freeze();

  cumulon(grid.data(), sample.data(), gridLength.data(), sampleLength.data(), counts.data());

  grid.requireUnchanged();
  sample.requireUnchanged();
  gridLength.requireUnchanged();
  sampleLength.requireUnchanged();
  // The merge writes a prefix of counts, each value the index of a sample value, never
  // decreasing; the rest keeps what the caller passed.
  std::size_t k = 0;
  for (std::int32_t last = 0; k < counts.size() && counts[k] != kMarker; ++k) {
    require(counts[k] >= last && counts[k] < nSample, "count out of order or range");
    last = counts[k];
  }
  for (; k < counts.size(); ++k) require(counts[k] == kMarker, "counts written past a gap");
  return 0;
}
