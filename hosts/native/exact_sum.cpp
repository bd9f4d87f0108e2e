#include "exact_sum.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace cumulon_host {

ExactSum::ExactSum() {
  std::memset(digit_, 0, sizeof digit_);
}

void ExactSum::add(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const bool negative = (bits >> 63) != 0;
  if (biased == 0x7ff) {
    if (fraction != 0)
      nan_ = true;
    else
      (negative ? minusInf_ : plusInf_) = true;
    return;
  }
  if (biased == 0 && fraction == 0) return;
  // v = m 2^(p - 1074), p = 0 for the subnormals.
  const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int p = biased == 0 ? 0 : biased - 1;
  const int k = p / 32, shift = p % 32;
  // m << shift spans at most 84 bits: three 32-bit digits (the middle one is bits 32..63 of
  // the product, which the 64-bit shift keeps).
  const std::uint64_t low = (m << shift) & 0xffffffffu;
  const std::uint64_t mid = ((m << shift) >> 32) & 0xffffffffu;
  const std::uint64_t high = shift == 0 ? 0 : m >> (64 - shift);
  const std::int64_t sign = negative ? -1 : 1;
  digit_[k] += sign * static_cast<std::int64_t>(low);
  digit_[k + 1] += sign * static_cast<std::int64_t>(mid);
  digit_[k + 2] += sign * static_cast<std::int64_t>(high);
  if (++pending_ == (std::uint32_t{1} << 30)) propagate();
}

// Each digit back into 0 .. 2^32 - 1, the carries moved up (the top digit keeps the sign).
void ExactSum::propagate() {
  for (int k = 0; k + 1 < kDigits; k++) {
    const std::int64_t carry = digit_[k] >> 32;  // floor division: arithmetic shift
    digit_[k] -= carry * (std::int64_t{1} << 32);
    digit_[k + 1] += carry;
  }
  pending_ = 0;
}

double ExactSum::value() const {
  if (nan_ || (plusInf_ && minusInf_)) return std::numeric_limits<double>::quiet_NaN();
  if (plusInf_) return std::numeric_limits<double>::infinity();
  if (minusInf_) return -std::numeric_limits<double>::infinity();
  ExactSum s = *this;
  s.propagate();
  // The magnitude as 32-bit digits.
  std::uint32_t d[kDigits];
  const bool negative = s.digit_[kDigits - 1] < 0;
  std::uint64_t borrow = 1;
  for (int k = 0; k < kDigits; k++) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(s.digit_[k]));
    if (negative) {  // two's complement of the whole number, digit by digit
      const std::uint64_t t = static_cast<std::uint64_t>(~u) + borrow;
      d[k] = static_cast<std::uint32_t>(t);
      borrow = t >> 32;
    } else {
      d[k] = u;
    }
  }
  const double m = nearestDouble(d, kDigits, false, -1074);
  return negative ? -m : m;
}

double nearestDouble(const std::uint32_t *d, int count, bool sticky, int scale) {
  int top = count - 1;
  while (top >= 0 && d[top] == 0) top--;
  if (top < 0) return 0.0;
  // The leading 64 bits, every bit below them folded into the last one (a sticky bit: 11
  // places below a double's last, so the conversion rounds once, to the nearest).
  std::uint64_t window = d[top];
  int below = top;  // digits not yet in the window
  int bits = static_cast<int>(std::bit_width(d[top]));
  while (bits + 32 <= 64 && below > 0) {
    window = (window << 32) | d[--below];
    bits += 32;
  }
  int exponent = 32 * below;  // the weight of the window's lowest bit, before scale
  if (bits < 64 && below > 0) {
    const int take = 64 - bits;  // 1 .. 31
    const std::uint32_t next = d[--below];
    window = (window << take) | (next >> (32 - take));
    sticky = sticky || (next & ((std::uint32_t{1} << (32 - take)) - 1)) != 0;
    exponent = 32 * below + (32 - take);
    bits = 64;
  }
  for (int k = below - 1; k >= 0 && !sticky; k--) sticky = d[k] != 0;
  if (sticky && bits < 64) {  // all digits in the window: widen it, so the bit lies below
    window <<= 64 - bits;
    exponent -= 64 - bits;
  }
  if (sticky) window |= 1;
  return std::ldexp(static_cast<double>(window), exponent + scale);
}

}  // namespace cumulon_host
