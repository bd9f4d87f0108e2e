// A column's values at the rows a test keeps, in the two forms the tests take: keys that
// order as the values do (for the ranks) and numbers (for Pearson's r).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "correlation_tests.h"

namespace cumulon_host {

// n doubles, either the column's own (nothing copied) or a block owned here.
class Doubles {
 public:
  Doubles() = default;
  explicit Doubles(const double *borrowed) : data_(borrowed) {}
  explicit Doubles(std::unique_ptr<double[]> owned)
      : owned_(std::move(owned)), data_(owned_.get()) {}
  const double *data() const { return data_; }

 private:
  std::unique_ptr<double[]> owned_;
  const double *data_ = nullptr;
};

// The values at rows[0 .. m) (rows == nullptr: the first m rows) as doubles that order as
// the values do: a double column's own values, an int64 column's dense ranks (exact doubles,
// so that values beyond 2^53 that one double would round alike stay apart). Throws
// std::bad_alloc.
Doubles rankKeys(const cumulon_column &c, const std::uint32_t *rows, std::size_t m);

// The values as numbers: an int64 value as the nearest double.
Doubles numbers(const cumulon_column &c, const std::uint32_t *rows, std::size_t m);

}  // namespace cumulon_host
