// Fuzz target for empircop: the two-dimensional cumulative sum of an n-by-n count matrix,
// through the export and through every form of the sum that runs here.
// Bytes: a mode byte (bit 0 set: the sum is written over its input, as the contract allows:
// one matrix for both), n (a size), then n*n integers, edge values of the 32-bit range
// included, so the sums overflow as often as not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cumulative_sum.h"
#include "cumulon.h"
#include "forms_that_run.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const bool inPlace = (in.byte() & 1u) != 0;
  const std::int32_t n = in.size(64);
  const std::size_t side = lengthOf(n);
  const std::vector<std::int32_t> start = integers(in, side * side);
  if (reachWanted()) {
    std::string forms;
    for (const auto &form : testsupport::formsThatRun(cumulon_core::cumulativeSumForms()))
      forms += std::string(" ") + form.name;
    reach("n=" + std::to_string(n) + (inPlace ? " in place" : " separate") + " forms:" + forms);
  }
  Guarded<std::int32_t> order(std::vector<std::int32_t>{n}, "n");
  Guarded<std::int32_t> cells(start, "cellCounts");
  Guarded<std::int32_t> separate(side * side, "cumCounts");
  Guarded<std::int32_t> &cum = inPlace ? cells : separate;
  order.freeze();
  cells.freeze();

  empircop(order.data(), cells.data(), cum.data());

  order.requireUnchanged();
  if (!inPlace) cells.requireUnchanged();
  // Sums wrap modulo 2^32, so any order of summation gives the same cells: rows first, then
  // columns, in unsigned arithmetic.
  std::vector<std::uint32_t> expect(side * side);
  for (std::size_t c = 0; c < side; ++c)
    for (std::size_t r = 0; r < side; ++r)
      expect[r + side * c] =
          static_cast<std::uint32_t>(start[r + side * c]) + (r > 0 ? expect[r - 1 + side * c] : 0U);
  for (std::size_t c = 1; c < side; ++c)
    for (std::size_t r = 0; r < side; ++r) expect[r + side * c] += expect[r + side * (c - 1)];
  for (std::size_t i = 0; i < side * side; ++i)
    require(static_cast<std::uint32_t>(cum[i]) == expect[i], "cumulative count differs");
  if (side == 0) return 0;
  // Each form on its own exactly sized matrices, over its input as well when the call was.
  for (const auto &form : testsupport::formsThatRun(cumulon_core::cumulativeSumForms())) {
    Guarded<std::int32_t> formCells(start, form.name);
    Guarded<std::int32_t> formSeparate(side * side, form.name);
    Guarded<std::int32_t> &formCum = inPlace ? formCells : formSeparate;
    formCells.freeze();
    form.fn(side, formCells.data(), formCum.data());
    if (!inPlace) formCells.requireUnchanged();
    for (std::size_t i = 0; i < side * side; ++i)
      require(static_cast<std::uint32_t>(formCum[i]) == expect[i], form.name);
  }
  return 0;
}
