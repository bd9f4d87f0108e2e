// One pair's test on the rows it keeps: what cumulon_cor_test and every pair of
// cumulon_cor_matrix run that has no shared ranks to start from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "correlation_tests.h"
#include "host_core.h"

namespace cumulon_host {

// The library's tau_EC is exact (its double round trip) up to this n (host_rules.json).
constexpr std::size_t kLibraryKendallMaxN = 10000000;

// CUMULON_HOST_OK or CUMULON_HOST_BAD_ARGUMENT for the options and a column.
int checkOptions(const cumulon_test_options *o);
bool validColumn(const cumulon_column *c, std::int64_t n);

// The test of x against y at rows[0 .. m) (rows == nullptr: rows 0 .. m - 1, none missing),
// into r (cleared first). Throws std::bad_alloc, std::system_error (a thread) or Interrupted.
void testRows(const cumulon_column &x, const cumulon_column &y, const std::uint32_t *rows,
              std::size_t m, const cumulon_test_options &o, const InterruptPoll &poll,
              cumulon_test_result &r);

// Kendall's or Spearman's test (o.method) on keys that order as the values do (column_values.h),
// m rows each.
void rankTest(const double *kx, const double *ky, std::size_t m, const cumulon_test_options &o,
              const InterruptPoll &poll, cumulon_test_result &r);

// Kendall's S from the layout's broken ranks (consumed): through the host's tau_EC where it
// is exact, else counted here; sets CUMULON_FLAG_LIBRARY in flags when the library gave it.
std::int64_t kendallS(std::int32_t *broken, std::size_t m, std::uint64_t tiedPairs,
                      const cumulon_test_options &o, const InterruptPoll &poll,
                      std::int32_t &flags);

}  // namespace cumulon_host
