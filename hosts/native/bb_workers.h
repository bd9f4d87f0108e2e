// The BB code's one way onto threads: the simulation's batches and the bootstrap's
// replicates are units pulled from a shared counter by every worker, so what each unit
// computes does not depend on which thread or how many ran it.
#pragma once

#include <atomic>
#include <cstdint>
#include <system_error>
#include <vector>

// libstdc++ built without a thread layer (mingw's win32 thread model) has no std::thread:
// there the calling thread does all the work.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define CUMULON_BB_ONE_THREAD 1
#else
#include <thread>
#endif

namespace cumulon_host::bb {

// Runs work(0) on the calling thread and work(1) .. work(workers - 1) on threads of their
// own, and joins every thread started. A thread that cannot be had sets *failed (which work
// must watch, to stop early) and makes the call return false; work(0) still runs.
template <typename Work>
bool runWorkers(std::int64_t workers, Work &work, std::atomic<bool> &failed) {
#ifndef CUMULON_BB_ONE_THREAD
  std::vector<std::thread> pool;
  try {
    pool.reserve(static_cast<std::size_t>(workers > 1 ? workers - 1 : 0));
    for (std::int64_t w = 1; w < workers; ++w) {
      pool.emplace_back([&work, w] { work(static_cast<std::size_t>(w)); });
    }
  } catch (const std::system_error &) {
    failed = true;
  } catch (const std::bad_alloc &) {
    failed = true;
  }
  work(0);
  for (std::thread &t : pool) t.join();
#else
  (void)workers;
  work(0);
#endif
  return !failed;
}

}  // namespace cumulon_host::bb
