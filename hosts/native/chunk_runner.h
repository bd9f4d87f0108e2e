// Work split into chunks over threads, with the host's progress and interrupt callbacks
// asked between chunks on the calling thread. A chunk's result must depend on that chunk
// alone (each writes its own outputs), so any thread count gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kernel_regression.h"

namespace cumulon_host {

struct Callbacks {
  cumulon_progress_fn progress = nullptr;
  void *progressContext = nullptr;
  cumulon_interrupt_fn interrupt = nullptr;
  void *interruptContext = nullptr;
};

// Runs work(c) for c in 0 .. chunks - 1 on `threads` threads, the calling thread one of
// them (threads == 1: the calling thread only). Chunks are taken in increasing order.
// `units(c)` is chunk c's share of `total` for the progress callback, which is reported as
// offset + units done. Returns CUMULON_HOST_OK, _NO_MEMORY (a thread could not be started,
// or a chunk threw: std::bad_alloc is the only exception the work may raise) or
// _INTERRUPTED. Every started thread is joined before it returns; no exception leaves it.
int runChunks(std::size_t chunks, std::int32_t threads, const Callbacks &callbacks,
              const std::function<void(std::size_t)> &work,
              const std::function<std::int64_t(std::size_t)> &units, std::int64_t offset,
              std::int64_t total);

}  // namespace cumulon_host
