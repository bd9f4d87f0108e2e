// Test support for the host core's correlation tests: columns in exactly sized host blocks,
// option sets, and the bits of a result.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "correlation_tests.h"
#include "host_vector.h"

namespace corrtest {

// One column: doubles or int64 values, and missing flags when given.
class Column {
 public:
  // The values pointer aims into a heap-held HostVector that this column owns, so it stays valid
  // when the Column is moved and dies with it. The unique_ptr members also rule out copying, which
  // would leave two columns sharing one block.
  explicit Column(const std::vector<double> &v, const std::vector<std::uint8_t> &missing = {})
      : d_(std::make_unique<testsupport::HostVector<double>>(v)) {
    c_.values = d_->data();
    c_.type = CUMULON_COLUMN_DOUBLE;
    setMissing(missing);
  }
  explicit Column(const std::vector<std::int64_t> &v, const std::vector<std::uint8_t> &missing = {})
      : i_(std::make_unique<testsupport::HostVector<std::int64_t>>(v)) {
    c_.values = i_->data();
    c_.type = CUMULON_COLUMN_INT64;
    setMissing(missing);
  }
  const cumulon_column *get() const { return &c_; }
  const cumulon_column &ref() const { return c_; }

 private:
  void setMissing(const std::vector<std::uint8_t> &missing) {
    // An empty vector means no flags at all, so the missing pointer stays null as initialised.
    // Otherwise pass one flag per value.
    if (missing.empty()) return;
    m_ = std::make_unique<testsupport::HostVector<std::uint8_t>>(missing);
    c_.missing = m_->data();
  }
  std::unique_ptr<testsupport::HostVector<double>> d_;
  std::unique_ptr<testsupport::HostVector<std::int64_t>> i_;
  std::unique_ptr<testsupport::HostVector<std::uint8_t>> m_;
  cumulon_column c_{nullptr, nullptr, CUMULON_COLUMN_DOUBLE};
};

inline cumulon_test_options options(int method, int alternative = CUMULON_TWO_SIDED,
                                    int exact = CUMULON_EXACT_AUTO_R, int continuity = 0) {
  // The init call must come first: it fills the struct, and the four assignments then override its
  // defaults.
  cumulon_test_options o;
  cumulon_test_options_init(&o);
  o.method = method;
  o.alternative = alternative;
  o.exact = exact;
  o.continuity = continuity;
  return o;
}

// Unlike ==, this takes a NaN as equal to a NaN of the same bits and tells 0.0 from -0.0.
inline bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compared field by field, not by one memcmp of the struct, whose padding bytes may differ.
inline bool sameResult(const cumulon_test_result &a, const cumulon_test_result &b) {
  return sameBits(a.estimate, b.estimate) && sameBits(a.statistic, b.statistic) &&
         sameBits(a.df, b.df) && sameBits(a.p_value, b.p_value) &&
         sameBits(a.conf_low, b.conf_low) && sameBits(a.conf_high, b.conf_high) && a.n == b.n &&
         a.score == b.score && a.tied_pairs == b.tied_pairs &&
         a.statistic_kind == b.statistic_kind && a.flags == b.flags;
}

// A Column does not carry its length, so n must not exceed the size of either one. Pass status
// where a call may fail, since without it the code is dropped.
inline cumulon_test_result run(const Column &x, const Column &y, std::size_t n,
                               const cumulon_test_options &o, int *status = nullptr) {
  cumulon_test_result r;
  const int s = cumulon_cor_test(x.get(), y.get(), static_cast<std::int64_t>(n), &o, &r);
  if (status != nullptr) *status = s;
  return r;
}

}  // namespace corrtest
