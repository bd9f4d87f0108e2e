// Scratch memory for one call of an export: obtained at entry, released before the export
// returns, on every path. The allocator is a value that the numerical core takes as an
// argument, so a test can make an allocation fail or count what is obtained and released;
// the exports always pass the standard one (malloc and free).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace cumulon_core {

// obtain returns a block of at least `bytes` bytes, aligned for any object type (as malloc
// is), or nullptr when it cannot; release takes back a block that obtain returned, with the
// same context. Neither may throw.
struct Allocator {
  void *(*obtain)(std::size_t bytes, void *context);
  void (*release)(void *block, void *context);
  void *context;
};

// malloc and free, with a null context.
const Allocator &standardAllocator();

// `count` elements of T from an allocator, released when the object goes out of scope. The
// contents start indeterminate. A count whose size in bytes does not fit std::size_t (which
// a 32-bit host reaches early) is refused without asking the allocator, exactly like a
// refused request; a count of zero obtains nothing. Either way the block reads as absent.
template <typename T>
class Scratch {
  static_assert(std::is_trivial_v<T>, "scratch holds plain numbers only");

 public:
  Scratch(const Allocator &allocator, std::size_t count) : allocator_(allocator) {
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return;
    block_ = static_cast<T *>(allocator_.obtain(count * sizeof(T), allocator_.context));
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
  T *block_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace cumulon_core
