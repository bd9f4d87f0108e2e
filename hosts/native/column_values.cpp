/*
 * Turns the chosen rows of a column into an array of doubles, as order-preserving keys or as
 * converted numbers. Double columns take the same path for both forms, and without a row list
 * their own storage is lent out, so the column must outlive the result. The other cases fill a new
 * block.
 */
#include "column_values.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace cumulon_host {

namespace {

std::unique_ptr<double[]> block(std::size_t m) {
  return std::unique_ptr<double[]>(new double[m]);  // every element is written
}

std::size_t rowAt(const std::uint32_t *rows, std::size_t k) {
  return rows == nullptr ? k : rows[k];
}

}  // namespace

Doubles rankKeys(const cumulon_column &c, const std::uint32_t *rows, std::size_t m) {
  if (c.type == CUMULON_COLUMN_DOUBLE) return numbers(c, rows, m);
  const auto *v = static_cast<const std::int64_t *>(c.values);
  std::vector<std::pair<std::int64_t, std::uint32_t>> sorted(m);
  for (std::size_t k = 0; k < m; k++)
    sorted[k] = {v[rowAt(rows, k)], static_cast<std::uint32_t>(k)};
  // Pairs sort by value, then by position, so equal values sit together and share a rank. Values
  // 7, 3, 7 sort to (3,1), (7,0), (7,2) and give keys 1, 0, 1.
  std::sort(sorted.begin(), sorted.end());
  auto keys = block(m);
  double rank = 0;
  for (std::size_t k = 0; k < m; k++) {
    if (k > 0 && sorted[k].first != sorted[k - 1].first) rank += 1;
    keys[sorted[k].second] = rank;
  }
  return Doubles(std::move(keys));
}

Doubles numbers(const cumulon_column &c, const std::uint32_t *rows, std::size_t m) {
  if (c.type == CUMULON_COLUMN_DOUBLE) {
    const auto *v = static_cast<const double *>(c.values);
    if (rows == nullptr) return Doubles(v);
    auto out = block(m);
    for (std::size_t k = 0; k < m; k++) out[k] = v[rows[k]];
    return Doubles(std::move(out));
  }
  const auto *v = static_cast<const std::int64_t *>(c.values);
  auto out = block(m);
  for (std::size_t k = 0; k < m; k++) out[k] = static_cast<double>(v[rowAt(rows, k)]);
  return Doubles(std::move(out));
}

}  // namespace cumulon_host
