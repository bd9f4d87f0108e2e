// A host vector for tests: every vector a test hands to an export lives in its own heap
// block of exactly the implied length, so one element read or written past either end is
// caught. Under AddressSanitizer the block is exactly sized and ASan reports the access;
// in other builds guard elements with a known bit pattern sit on both sides and intact()
// tells whether anything wrote to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TESTSUPPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTSUPPORT_ASAN 1
#endif
#endif

namespace testsupport {

template <typename T>
class HostVector {
 public:
#if defined(TESTSUPPORT_ASAN)
  static constexpr std::size_t kGuard = 0;
#else
  static constexpr std::size_t kGuard = 16;
#endif

  explicit HostVector(std::size_t n, T fill = T{}) : n_(n), block_(new T[n + 2 * kGuard]) {
    std::memset(static_cast<void *>(block_), kPattern, sizeof(T) * (n + 2 * kGuard));
    for (std::size_t i = 0; i < n; ++i) data()[i] = fill;
  }
  HostVector(std::initializer_list<T> values) : HostVector(values.size()) {
    std::size_t i = 0;
    for (const T &v : values) data()[i++] = v;
  }
  explicit HostVector(const std::vector<T> &values) : HostVector(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) data()[i] = values[i];
  }
  HostVector(const HostVector &) = delete;
  HostVector &operator=(const HostVector &) = delete;
  ~HostVector() { delete[] block_; }

  T *data() { return block_ + kGuard; }
  const T *data() const { return block_ + kGuard; }
  std::size_t size() const { return n_; }
  T &operator[](std::size_t i) { return data()[i]; }
  const T &operator[](std::size_t i) const { return data()[i]; }
  std::vector<T> values() const { return std::vector<T>(data(), data() + n_); }

  // True when no guard element was written (always true under ASan, which traps instead).
  bool intact() const {
    const auto *bytes = reinterpret_cast<const unsigned char *>(block_);
    const std::size_t guardBytes = sizeof(T) * kGuard;
    const std::size_t tail = sizeof(T) * (kGuard + n_);
    for (std::size_t b = 0; b < guardBytes; ++b)
      if (bytes[b] != kPattern || bytes[tail + b] != kPattern) return false;
    return true;
  }

 private:
  static constexpr unsigned char kPattern = 0xA5;
  std::size_t n_;
  T *block_;
};

// A scalar argument: a host vector of length one.
template <typename T>
HostVector<T> scalar(T value) {
  return HostVector<T>({value});
}

}  // namespace testsupport
