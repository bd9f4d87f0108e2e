// Scratch memory for one call of an export, the same way in both libraries: obtained at
// entry from an allocator the numerical core takes as an argument (so a test can make an
// allocation fail, or count what is obtained and released), released before the export
// returns, on every path. The exports always pass the standard allocator (malloc and free).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>

namespace common {

// obtain returns a block of at least `bytes` bytes, aligned for any object type (as malloc
// is), or nullptr when it cannot; release takes back a block that obtain returned, with the
// same context. Neither may throw. No caller asks for 0 bytes.
struct Allocator {
  void *(*obtain)(std::size_t bytes, void *context);
  void (*release)(void *block, void *context);
  void *context;
};

// malloc and free, with a null context.
inline const Allocator &standardAllocator() {
  static constexpr Allocator kStandard{[](std::size_t bytes, void *) { return std::malloc(bytes); },
                                       [](void *block, void *) { std::free(block); }, nullptr};
  return kStandard;
}

// `count` elements of T from the allocator, or nullptr: a count of zero asks for nothing, and
// a count whose size in bytes does not fit std::size_t (which a 32-bit host reaches early) is
// refused without asking, exactly like a refused request.
template <typename T>
T *obtainElements(const Allocator &allocator, std::size_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T *>(allocator.obtain(count * sizeof(T), allocator.context));
}

// One block of `count` elements of T, released when the object goes out of scope. The
// contents start indeterminate; a block that was refused or not asked for reads as absent.
template <typename T>
class Scratch {
  static_assert(std::is_trivial_v<T>, "scratch holds plain numbers only");

 public:
  Scratch(const Allocator &allocator, std::size_t count)
      : allocator_(allocator), block_(obtainElements<T>(allocator, count)) {
    if (block_ != nullptr) count_ = count;
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  ~Scratch() {
    if (block_ != nullptr) allocator_.release(block_, allocator_.context);
  }

  explicit operator bool() const { return block_ != nullptr; }
  std::span<T> elements() const { return {block_, count_}; }

 private:
  Allocator allocator_;
  T *block_;
  std::size_t count_ = 0;
};

}  // namespace common
