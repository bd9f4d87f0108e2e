// The exact sum of doubles, rounded once at the end: Pearson's sums then depend on the set
// of terms only, never on the order of the rows (the bits of r are the same however the rows
// are shuffled), and are as accurate as a double can hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cumulon_host {

// The double nearest d[0] + d[1] 2^32 + ... + d[count - 1] 2^(32 (count - 1)), times 2^scale,
// with sticky saying that a nonzero part smaller than d[0] was left off (so that a tie is
// broken the right way); one rounding, but for a result in the subnormal range.
double nearestDouble(const std::uint32_t *d, int count, bool sticky, int scale);

class ExactSum {
 public:
  ExactSum();
  void add(double v);
  // The double nearest the exact sum (an infinity when the sum is beyond the doubles' range;
  // NaN when a term was NaN or both infinities were added).
  double value() const;

 private:
  // Digit k weighs 2^(32 k - 1074): a double's 53-bit significand, shifted into place, spans
  // three digits. Each digit holds a signed 64-bit count of its weight, so 2^31 terms are
  // added before the carries must be propagated.
  static constexpr int kDigits = 68;
  void propagate();
  std::int64_t digit_[kDigits];
  std::uint32_t pending_ = 0;
  bool nan_ = false, plusInf_ = false, minusInf_ = false;
};

}  // namespace cumulon_host
