// Fuzz target for rho_EC: Spearman's rho of a rank vector through the empirical copula.
// Bytes: n (a size), a mode (0 a permutation, 1 ranks in 0..n-1 with repeats, otherwise any
// integers, out-of-range ranks included), then the ranks. Every input also runs each form of
// the row step that runs here against the plain one, row by row, and the core with a row that
// cannot be had (the positive quiet NaN).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cumulon.h"
#include "forms_that_run.h"
#include "fuzz_support.h"
#include "rank_dependence.h"
#include "rho_by_matrix.h"
#include "rho_rows.h"
#include "scratch.h"

namespace {

// Rows of the cumulative count matrix as rhoOfRanks takes them (one more from column
// ranks[i] on, the rank clamped into 0 .. n), stepped by the plain loop and by `step` side by
// side: every row and every partial sum must agree to the bit.
void requireSameRows(const std::vector<std::int32_t> &ranks, cumulon_core::RhoRowStep step,
                     const char *name) {
  const std::size_t n = ranks.size();
  const auto n64 = static_cast<std::int64_t>(n);
  const auto bigN = static_cast<double>(n64 * n64);
  const auto dn = static_cast<double>(n64);
  fuzzing::Guarded<std::int32_t> row(std::vector<std::int32_t>(n, 0), name);
  std::vector<std::int32_t> plainRow(n, 0);
  double sum = 0.0, plainSum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t rank = ranks[i];
    const std::size_t first =
        rank < 0 ? 0 : (static_cast<std::size_t>(rank) < n ? static_cast<std::size_t>(rank) : n);
    const auto di = static_cast<double>(i + 1);
    plainSum = cumulon_core::rhoRowPlain(plainRow.data(), n, first, di, dn, bigN, plainSum);
    sum = step(row.data(), n, first, di, dn, bigN, sum);
    fuzzing::require(std::memcmp(&sum, &plainSum, sizeof sum) == 0 &&
                         std::memcmp(row.data(), plainRow.data(), sizeof(std::int32_t) * n) == 0,
                     name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace fuzzing;
  Input in(data, size);
  const std::int32_t n = in.size(300);
  const std::uint8_t mode = in.byte();
  std::vector<std::int32_t> values;
  if (mode == 0) {
    values = in.permutation(n);
  } else {
    values = integers(in, lengthOf(n));
    if (mode == 1)
      for (std::int32_t &r : values)
        r = static_cast<std::int32_t>(static_cast<std::uint32_t>(r) %
                                      static_cast<std::uint32_t>(n));
  }
  if (reachWanted()) {
    std::string forms;
    for (const auto &form : testsupport::formsThatRun(cumulon_core::rhoRowForms()))
      forms += std::string(" ") + form.name;
    reach("n=" + std::to_string(n) + " mode=" + std::to_string(mode) + " rows:" + forms +
          ", refused row");
  }
  Guarded<std::int32_t> ranks(values, "ranks");
  Guarded<std::int32_t> length(std::vector<std::int32_t>{n}, "n");
  Guarded<double> rho(std::vector<double>{unwritten()}, "rho");
  ranks.freeze();
  length.freeze();

  rho_EC(nullptr, nullptr, ranks.data(), length.data(), rho.data());

  ranks.requireUnchanged();
  length.requireUnchanged();
  if (n >= 1) require(!isUnwritten(rho[0]), "rho not written");
  for (const auto &form : testsupport::formsThatRun(cumulon_core::rhoRowForms()))
    requireSameRows(values, form.fn, form.name);
  if (n >= 1) {
    const common::Allocator refusing{refuseBlock, releaseNothing, nullptr};
    const double none = cumulon_core::rhoOfRanks({ranks.data(), ranks.size()}, refusing);
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    require(std::memcmp(&none, &quiet, sizeof none) == 0,
            "rho without its row is not the positive quiet NaN");
  }
  if (n >= 2 && mode <= 1) {
    const double expect = testsupport::rhoByMatrix(values);
    require(std::memcmp(&expect, rho.data(), sizeof expect) == 0,
            "rho differs from the plain evaluation");
  }
  return 0;
}
