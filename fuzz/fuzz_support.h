// Shared pieces of the fuzz targets: a decoder that turns the fuzzer's bytes into sizes,
// options and vector contents, and host vectors that catch any access outside themselves.
//
// Decoding is total: every byte string decodes to some call, and an exhausted input reads as
// zero bytes, so a short input still makes a complete (mostly empty) call. The encodings are
// small and stable because the seed corpus (fuzz/make_seeds.py) writes them by hand.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif

#if !defined(FUZZ_ASAN) && defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define FUZZ_VALGRIND 1
#endif
#endif

namespace fuzzing {

[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

inline void require(bool ok, const char *what) {
  if (!ok) fail(what);
}

// A NaN with a payload that no decoded input carries (Input::real() never yields it) and no
// arithmetic produces: an output element still holding it was not written.
inline double unwritten() {
  const std::uint64_t bits = 0x7FF4DEADBEEF0BADULL;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline bool isUnwritten(double d) {
  const double u = unwritten();
  return std::memcmp(&d, &u, sizeof d) == 0;
}

// The replay main's --reach switch: each target then names the path its input takes (the
// sizes, and the vector forms and blocks they reach), so the fuzzing docs' table of what the
// corpus covers comes from the corpus itself. Off under libFuzzer.
inline bool &reachWanted() {
  static bool wanted = false;
  return wanted;
}
inline void reach(const std::string &what) {
  if (reachWanted()) std::printf("reach: %s\n", what.c_str());
}

// Scratch that can never be had, for the paths an export takes when its allocation fails
// (the cores take the allocator as an argument, common/scratch.h).
inline void *refuseBlock(std::size_t, void *) {
  return nullptr;
}
inline void releaseNothing(void *, void *) {
  fail("a refused block was released");
}

class Input {
 public:
  Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return v;
  }
  std::int32_t i32() {
    const std::uint32_t u = u32();
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }

  // A size: 4 bytes little-endian. Negative values (INT32_MIN included) pass unchanged, so the
  // exports meet them; non-negative ones are reduced to 0..limit so that every vector the
  // size implies can be allocated and a run stays fast.
  std::int32_t size(std::int32_t limit) {
    const std::int32_t s = i32();
    return s < 0 ? s : s % (limit + 1);
  }

  // An integer (a rank, an index, a code, a count): one tag byte. Tags below 0xF0 give
  // tag - 16, that is -16..223; the others give the values at the edges of the 32-bit range
  // and of the products the exports form, or a raw 4-byte value.
  std::int32_t integer() {
    const std::uint8_t t = byte();
    if (t < 0xF0) return static_cast<std::int32_t>(t) - 16;
    switch (t) {
      case 0xF0:
        return std::numeric_limits<std::int32_t>::min();
      case 0xF1:
        return std::numeric_limits<std::int32_t>::min() + 1;
      case 0xF2:
        return std::numeric_limits<std::int32_t>::max();
      case 0xF3:
        return std::numeric_limits<std::int32_t>::max() - 1;
      case 0xF4:
        return std::numeric_limits<std::int32_t>::max() - 10;
      case 0xF5:
        return 46340;
      case 0xF6:
        return 46341;
      case 0xF7:
        return 1 << 30;
      default:
        return i32();
    }
  }

  // A real: one tag byte. Tags below 0x80 give multiples of 1/32 in -63/32..63/32 (bit 6 the
  // sign), so grid points, edges and 0, 0.5, 1 come easily; 0x80..0xEF read a raw IEEE double
  // from the next 8 bytes (any NaN payload, subnormal or huge value); 0xF0..0xFF are special
  // values.
  double real() {
    const std::uint8_t t = byte();
    if (t < 0x80) {
      const double m = static_cast<double>(t & 0x3F) / 32.0;
      return (t & 0x40) != 0 ? -m : m;
    }
    if (t < 0xF0) {
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return isUnwritten(d) ? std::numeric_limits<double>::quiet_NaN() : d;
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    switch (t) {
      case 0xF0:
        return std::numeric_limits<double>::quiet_NaN();
      case 0xF1:
        return -std::numeric_limits<double>::quiet_NaN();
      case 0xF2:
        return inf;
      case 0xF3:
        return -inf;
      case 0xF4:
        return std::numeric_limits<double>::max();
      case 0xF5:
        return -std::numeric_limits<double>::max();
      case 0xF6:
        return std::numeric_limits<double>::min();
      case 0xF7:
        return std::numeric_limits<double>::denorm_min();
      case 0xF8:
        return -0.0;
      case 0xF9:
        return 1e300;
      case 0xFA:
        return -1e300;
      case 0xFB:
        return 2147483648.0;
      case 0xFC:
        return -2147483649.0;
      case 0xFD:
        return 9007199254740992.0;
      case 0xFE:
        return std::nextafter(1.0, 0.0);
      default:
        return std::nextafter(1.0, 2.0);
    }
  }

  // A permutation of 0..n-1 shuffled by the next bytes (n >= 0).
  std::vector<std::int32_t> permutation(std::int32_t n) {
    std::vector<std::int32_t> p(static_cast<std::size_t>(std::max(n, 0)));
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::int32_t>(i);
    for (std::size_t i = p.size(); i > 1; --i) std::swap(p[i - 1], p[u32() % i]);
    return p;
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The number of elements a host vector holds for a size read by an export: none below 1.
inline std::size_t lengthOf(std::int32_t n) {
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}
inline std::size_t squareOf(std::int32_t n) {
  return lengthOf(n) * lengthOf(n);
}

// A host vector in a heap block of its own. Under AddressSanitizer the block is exactly the
// vector, so any access outside traps at once. Otherwise guard elements with a fixed byte
// pattern sit on both sides: a write there is found when the vector is checked, and under
// valgrind the guards are marked inaccessible, so a read there is reported too.
template <typename T>
class Guarded {
 public:
#if defined(FUZZ_ASAN)
  static constexpr std::size_t kGuard = 0;
#else
  static constexpr std::size_t kGuard = 8;
#endif

  explicit Guarded(std::size_t n, const char *name)
      : n_(n), name_(name), block_(static_cast<T *>(std::malloc(sizeof(T) * (n + 2 * kGuard)))) {
    if (block_ == nullptr && n + 2 * kGuard > 0) fail("out of memory in the harness");
    if (kGuard > 0) {
      std::memset(static_cast<void *>(block_), kPattern, sizeof(T) * kGuard);
      std::memset(static_cast<void *>(data() + n_), kPattern, sizeof(T) * kGuard);
      protect();
    }
  }
  Guarded(const std::vector<T> &values, const char *name) : Guarded(values.size(), name) {
    if (!values.empty()) std::memcpy(data(), values.data(), sizeof(T) * n_);
  }
  Guarded(const Guarded &) = delete;
  Guarded &operator=(const Guarded &) = delete;
  ~Guarded() {
    check();
    std::free(block_);
  }

  T *data() {
    return block_ + kGuard;
  }
  const T *data() const {
    return block_ + kGuard;
  }
  std::size_t size() const {
    return n_;
  }
  T &operator[](std::size_t i) {
    return data()[i];
  }
  const T &operator[](std::size_t i) const {
    return data()[i];
  }

  // Remembers the contents, for unchanged().
  void freeze() {
    frozen_.assign(data(), data() + n_);
  }
  // True when the contents are bit for bit those at freeze() (NaN payloads included).
  bool unchanged() const {
    return n_ == 0 || std::memcmp(frozen_.data(), data(), sizeof(T) * n_) == 0;
  }
  // Aborts when an input vector was written.
  void requireUnchanged() const {
    if (!unchanged()) failNamed("an input vector was written: ");
  }

  // Aborts when a guard element was written (called by the destructor as well).
  void check() const {
    if (kGuard == 0) return;
    unprotect();
    const auto *head = reinterpret_cast<const unsigned char *>(block_);
    const auto *tail = reinterpret_cast<const unsigned char *>(data() + n_);
    for (std::size_t b = 0; b < sizeof(T) * kGuard; ++b)
      if (head[b] != kPattern || tail[b] != kPattern) failNamed("written outside its vector: ");
    protect();
  }

 private:
  static constexpr unsigned char kPattern = 0xA5;

  [[noreturn]] void failNamed(const char *what) const {
    std::fprintf(stderr, "fuzz check failed: %s%s\n", what, name_);
    std::fflush(stderr);
    std::abort();
  }
  void protect() const {
#if defined(FUZZ_VALGRIND)
    (void)VALGRIND_MAKE_MEM_NOACCESS(block_, sizeof(T) * kGuard);
    (void)VALGRIND_MAKE_MEM_NOACCESS(data() + n_, sizeof(T) * kGuard);
#endif
  }
  void unprotect() const {
#if defined(FUZZ_VALGRIND)
    (void)VALGRIND_MAKE_MEM_DEFINED(block_, sizeof(T) * kGuard);
    (void)VALGRIND_MAKE_MEM_DEFINED(data() + n_, sizeof(T) * kGuard);
#endif
  }

  std::size_t n_;
  const char *name_;
  T *block_;
  std::vector<T> frozen_;
};

// A vector of n decoded reals, ascending when `sorted` (NaNs last), for the exports whose
// contract asks for ascending data; unsorted data are decoded as they come.
inline std::vector<double> reals(Input &in, std::size_t n, bool sorted) {
  std::vector<double> v(n);
  for (double &d : v) d = in.real();
  if (sorted)
    std::sort(v.begin(), v.end(),
              [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
  return v;
}

inline std::vector<std::int32_t> integers(Input &in, std::size_t n) {
  std::vector<std::int32_t> v(n);
  for (std::int32_t &i : v) i = in.integer();
  return v;
}

// Long structured vectors from a few bytes, for the forms that only start on long inputs: an
// ascending run whose steps come from a small generator the input seeds, then a few defects
// the input places.
class Stream {
 public:
  explicit Stream(std::uint32_t seed) : x_(seed | 1u) {}
  std::uint32_t next() {
    x_ = x_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(x_ >> 33);
  }

 private:
  std::uint64_t x_;
};

// n ascending values, steps of meanStep on average: on a lattice of meanStep / 2 (ties) or
// spread finely. Bytes: 4 of seed, 1 flag.
inline std::vector<double> ascendingRun(Input &in, std::size_t n, double meanStep) {
  Stream r(in.u32());
  const bool ties = in.flag();
  std::vector<double> v(n);
  double at = 0.0;
  for (double &d : v) {
    at += ties ? static_cast<double>(r.next() % 3) * meanStep * 0.5
               : static_cast<double>(r.next() % 1024) * meanStep / 512.0;
    d = at;
  }
  return v;
}

// Up to three defects in v: each anywhere, or within -8 .. +15 of a multiple of `seam` (where
// a vector form hands over from one part to the next); its value decoded (a NaN, an infinity,
// anything) or the value there made 0.5 lower (a descent). Bytes: 1 count, then per defect 4
// of place, 1 flag, 1 offset, 1 flag and a real when decoded.
inline void placeDefects(Input &in, std::vector<double> &v, std::size_t seam) {
  const unsigned count = in.byte() % 4u;
  for (unsigned d = 0; d < count && !v.empty(); ++d) {
    const std::uint32_t where = in.u32();
    std::size_t at = where % v.size();
    const bool nearSeam = in.flag();
    const std::size_t offset = in.byte() % 24u;
    if (nearSeam && seam > 0) at = (where % (v.size() / seam + 1)) * seam + offset;
    at = std::min(at >= 8 ? at - 8 : 0, v.size() - 1);
    v[at] = in.flag() ? in.real() : v[at] - 0.5;
  }
}

}  // namespace fuzzing
