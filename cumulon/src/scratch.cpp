/*
 * Supplies the default allocator from malloc and free, which need no context.
 */
#include "scratch.h"

#include <cstdlib>

namespace cumulon_core {
namespace {

void *obtainStandard(std::size_t bytes, void * /*context*/) {
  return std::malloc(bytes);
}
void releaseStandard(void *block, void * /*context*/) {
  std::free(block);
}

constexpr Allocator kStandard{obtainStandard, releaseStandard, nullptr};

}  // namespace

// The reference stays valid throughout the program, as kStandard has static storage.
const Allocator &standardAllocator() {
  return kStandard;
}

}  // namespace cumulon_core
