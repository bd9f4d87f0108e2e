// Fuzz target for cumulon: empirical distribution counts of a sample at grid points, through
// the export and through every form of the merge walk that runs here.
// Bytes: a mode byte. Bit 0 clear: nGrid, nSample (sizes), a sorted flag, grid and sample
// reals. Bit 0 set: long structured vectors (fuzz_support.h), long enough for the four-walk
// form's stretches: 2 bytes of grid length past one stretch, 1 byte of sample density, the
// grid's run, the sample's run, then the defects of each. The counts' passed-in values are a
// fixed marker.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cumulon.h"
#include "forms_that_run.h"
#include "fuzz_support.h"
#include "merge_walk.h"

namespace {

using namespace fuzzing;

struct Vectors {
  std::vector<double> grid, sample;
};

Vectors shortVectors(Input &in) {
  const std::int32_t nGrid = in.size(300);
  const std::int32_t nSample = in.size(300);
  const bool sorted = in.flag();
  Vectors v;
  v.grid = reals(in, lengthOf(nGrid), sorted);
  v.sample = reals(in, lengthOf(nSample), sorted);
  return v;
}

Vectors longVectors(Input &in) {
  constexpr std::size_t kStretch = cumulon_core::kWalkStretch;
  const std::size_t nGrid = kStretch + (in.byte() | std::size_t{in.byte()} << 8) % (2 * kStretch);
  const double densities[] = {1.0, 0.5, 2.0, 0.05, 3.0, 0.9, 1.1, 0.25};
  const std::uint8_t d = in.byte();
  const double ratio = densities[d % 8];
  // Now and then the sample stops short of the grid's top, so the walk ends inside the grid.
  const double reach = (d & 0x80) != 0 ? 0.6 : 1.0;
  const auto nSample = static_cast<std::size_t>(static_cast<double>(nGrid) * ratio);
  Vectors v;
  v.grid = ascendingRun(in, nGrid, 1.0);
  v.sample = ascendingRun(in, nSample, reach / ratio);
  placeDefects(in, v.grid, kStretch / 4);
  placeDefects(in, v.sample, kStretch / 4);
  return v;
}

// The plain merge pass, as the export's steps state it.
std::vector<std::int32_t> plainCounts(const std::vector<double> &grid,
                                      const std::vector<double> &sample, std::int32_t marker) {
  std::vector<std::int32_t> expect(grid.size(), marker);
  std::size_t k = 0;
  for (std::size_t i = 0; i < sample.size() && k < grid.size(); ++i)
    while (k < grid.size() && sample[i] > grid[k]) expect[k++] = static_cast<std::int32_t>(i);
  return expect;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in(data, size);
  const bool structured = (in.byte() & 1u) != 0;
  const Vectors v = structured ? longVectors(in) : shortVectors(in);
  const auto nGrid = static_cast<std::int32_t>(v.grid.size());
  const auto nSample = static_cast<std::int32_t>(v.sample.size());
  if (reachWanted()) {
    std::string forms;
    for (const auto &form : testsupport::formsThatRun(cumulon_core::mergeWalkForms()))
      forms += std::string(" ") + form.name;
    reach("nGrid=" + std::to_string(nGrid) + " nSample=" + std::to_string(nSample) +
          (structured ? " structured, stretches of " + std::to_string(cumulon_core::kWalkStretch) +
                            ": " + std::to_string(v.grid.size() / cumulon_core::kWalkStretch)
                      : "") +
          " forms:" + forms);
  }
  Guarded<double> grid(v.grid, "grid");
  Guarded<double> sample(v.sample, "sample");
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
  // element, and leave the rest as the caller passed it: the export, and every form on its own
  // exactly sized counts.
  const std::vector<std::int32_t> expect = plainCounts(v.grid, v.sample, kMarker);
  for (std::size_t j = 0; j < counts.size(); ++j)
    require(counts[j] == expect[j], "counts differ from the plain merge");
  for (const auto &form : testsupport::formsThatRun(cumulon_core::mergeWalkForms())) {
    Guarded<std::int32_t> formCounts(std::vector<std::int32_t>(grid.size(), kMarker), form.name);
    form.fn(grid.data(), grid.size(), sample.data(), sample.size(), formCounts.data());
    for (std::size_t j = 0; j < formCounts.size(); ++j)
      require(formCounts[j] == expect[j], form.name);
  }
  grid.requireUnchanged();
  sample.requireUnchanged();
  return 0;
}
