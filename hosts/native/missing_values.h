// Missing values of the columns (a NaN double, or a nonzero flag) and the rows each policy
// keeps.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "correlation_tests.h"

namespace cumulon_host {

inline bool missingAt(const cumulon_column &c, std::size_t i) {
  if (c.missing != nullptr && c.missing[i] != 0) return true;
  return c.type == CUMULON_COLUMN_DOUBLE && std::isnan(static_cast<const double *>(c.values)[i]);
}

bool hasMissing(const cumulon_column &c, std::size_t n);

// The rows, ascending, at which none of the count columns is missing. Throws std::bad_alloc.
std::vector<std::uint32_t> completeRows(const cumulon_column *const *columns, std::size_t count,
                                        std::size_t n);

}  // namespace cumulon_host
