// Fuzz target for cumulon: empirical distribution counts of a sample at grid points.
// Bytes: nGrid, nSample (sizes), a sorted flag, grid and sample reals, then the counts'
// passed-in values are a fixed marker.
#include <cstddef>
#include <cstdint>
#include <vector>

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
  // Any faster way of counting must write what the plain merge pass writes, element for
  // element, and leave the rest as the caller passed it.
  std::vector<std::int32_t> expect(counts.size(), kMarker);
  std::size_t k = 0;
  for (std::size_t i = 0; i < sample.size() && k < grid.size(); ++i)
    while (k < grid.size() && sample[i] > grid[k]) expect[k++] = static_cast<std::int32_t>(i);
  for (std::size_t j = 0; j < counts.size(); ++j)
    require(counts[j] == expect[j], "counts differ from the plain merge");
  return 0;
}
