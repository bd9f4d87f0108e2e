/*
 * Scans columns for missing entries, stopping at the first that settles the answer for a column or
 * a row.
 */
#include "missing_values.h"

namespace cumulon_host {

bool hasMissing(const cumulon_column &c, std::size_t n) {
  if (c.missing != nullptr)
    for (std::size_t i = 0; i < n; i++)
      if (c.missing[i] != 0) return true;
  // Columns of other types are judged by their flags alone.
  if (c.type == CUMULON_COLUMN_DOUBLE) {
    const auto *v = static_cast<const double *>(c.values);
    for (std::size_t i = 0; i < n; i++)
      if (std::isnan(v[i])) return true;
  }
  return false;
}

std::vector<std::uint32_t> completeRows(const cumulon_column *const *columns, std::size_t count,
                                        std::size_t n) {
  std::vector<std::uint32_t> rows;
  for (std::size_t i = 0; i < n; i++) {
    bool complete = true;
    // One missing column ends the row's check; with count 0 every row is kept.
    for (std::size_t c = 0; c < count && complete; c++) complete = !missingAt(*columns[c], i);
    // Row numbers are stored in 32 bits, so n must not exceed 2^32.
    if (complete) rows.push_back(static_cast<std::uint32_t>(i));
  }
  return rows;
}

}  // namespace cumulon_host
