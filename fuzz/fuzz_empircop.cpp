// Fuzz target for empircop: the two-dimensional cumulative sum of an n-by-n count matrix.
// Bytes: n (a size), then n*n integers, edge values of the 32-bit range included, so the
// sums overflow as often as not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cumulon.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t n = in.size(64);
  const std::size_t side = lengthOf(n);
  Guarded<std::int32_t> order(std::vector<std::int32_t>{n}, "n");
  Guarded<std::int32_t> cells(integers(in, side * side), "cellCounts");
  Guarded<std::int32_t> cum(side * side, "cumCounts");
  order.freeze();
  cells.freeze();

  empircop(order.data(), cells.data(), cum.data());

  order.requireUnchanged();
  cells.requireUnchanged();
  // Sums wrap modulo 2^32, so any order of summation gives the same cells: rows first, then
  // columns, in unsigned arithmetic.
  std::vector<std::uint32_t> expect(side * side);
  for (std::size_t c = 0; c < side; ++c)
    for (std::size_t r = 0; r < side; ++r)
      expect[r + side * c] = static_cast<std::uint32_t>(cells[r + side * c]) +
                             (r > 0 ? expect[r - 1 + side * c] : 0U);
  for (std::size_t c = 1; c < side; ++c)
    for (std::size_t r = 0; r < side; ++r) expect[r + side * c] += expect[r + side * (c - 1)];
  for (std::size_t i = 0; i < side * side; ++i)
    require(static_cast<std::uint32_t>(cum[i]) == expect[i], "cumulative count differs");
  return 0;
}
