// The rank layout's C++ entry inside the host core: rank_layout.h's computation with the
// host's interrupt asked between its passes. cumulon_rank_layout (the hosts' C entry) is this
// without an interrupt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_core.h"

namespace cumulon_host {

// The outputs of rank_layout.h; each may be null (not written).
struct LayoutOut {
  std::int32_t *layoutRanks = nullptr;
  std::uint32_t *byFirst = nullptr;
  std::int32_t *brokenRanks = nullptr;
  std::uint32_t *bySecond = nullptr;
  std::int32_t *centredX = nullptr;
  std::int32_t *centredY = nullptr;
};

// x, y, n, counts as cumulon_rank_layout (n < 2^31, counts not null); twoThreads: y sorted on
// a second thread from the size where that pays. poll is asked on the calling thread only:
// between the passes of its sorts and of the layout (and within a pass every kPollEvery
// rows), and every few milliseconds while it waits for the second thread. When it asks to
// stop, the second thread is told through a flag it reads between its own passes, is joined,
// and Interrupted is thrown. Throws std::bad_alloc when the scratch cannot be had; the
// outputs are then unspecified.
void rankLayout(const double *x, const double *y, std::size_t n, bool twoThreads,
                const LayoutOut &out, std::uint64_t *counts, const InterruptPoll &poll);

}  // namespace cumulon_host
