// Exact signed sums of 64-bit integers in two words: the sums of products of centred doubled
// mid-ranks (each below n^2 < 2^62 in magnitude, n of them) stay below 2^93.
#pragma once

#include <cstdint>

namespace cumulon_host {

class WideSum {
 public:
  void add(std::int64_t v) {
    const std::uint64_t before = lo_;
    lo_ += static_cast<std::uint64_t>(v);
    hi_ += (v < 0 ? -1 : 0) + (lo_ < before ? 1 : 0);
  }
  void add(const WideSum &o) {
    const std::uint64_t before = lo_;
    lo_ += o.lo_;
    hi_ += o.hi_ + (lo_ < before ? 1 : 0);
  }
  WideSum negated() const {
    WideSum r;
    r.lo_ = ~lo_ + 1;
    r.hi_ = static_cast<std::int64_t>(~static_cast<std::uint64_t>(hi_) + (r.lo_ == 0 ? 1 : 0));
    return r;
  }
  bool isZero() const { return lo_ == 0 && hi_ == 0; }
  bool operator==(const WideSum &o) const { return lo_ == o.lo_ && hi_ == o.hi_; }
  // Whether the value fits an int64 (then low() is it).
  bool fits64() const { return (hi_ == 0 && (lo_ >> 63) == 0) || (hi_ == -1 && (lo_ >> 63) == 1); }
  std::int64_t low() const { return static_cast<std::int64_t>(lo_); }
  // The nearest double but for a second rounding (the magnitude's two halves are converted
  // apart, after the sign is taken off, so nothing cancels).
  double value() const {
    std::uint64_t lo = lo_;
    std::uint64_t hi = static_cast<std::uint64_t>(hi_);
    const bool negative = hi_ < 0;
    if (negative) {
      lo = ~lo + 1;
      hi = ~hi + (lo == 0 ? 1 : 0);
    }
    const double m = static_cast<double>(hi) * 0x1p64 + static_cast<double>(lo);
    return negative ? -m : m;
  }

 private:
  std::uint64_t lo_ = 0;
  std::int64_t hi_ = 0;
};

}  // namespace cumulon_host
