#include "parallel_pairs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

// libstdc++ built without a thread layer (mingw's win32 thread model) has no std::thread:
// there every task runs on the calling thread.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define CUMULON_HOST_ONE_THREAD 1
#else
#include <mutex>
#include <thread>
#endif

namespace cumulon_host {

void parallelTasks(std::size_t count, int threads, const InterruptPoll &poll,
                   const std::function<void(std::size_t, const InterruptPoll &)> &task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
#ifndef CUMULON_HOST_ONE_THREAD
  std::mutex failureLock;
#endif
  const auto work = [&](const InterruptPoll &p, bool calling) {
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        if (calling) p();
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) break;
        task(i, p);
      }
    } catch (...) {
#ifndef CUMULON_HOST_ONE_THREAD
      const std::lock_guard<std::mutex> hold(failureLock);
#endif
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
#ifndef CUMULON_HOST_ONE_THREAD
  const std::size_t helpers =
      std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1))) -
      (count > 0 ? 1 : 0);
  std::vector<std::thread> workers;
  // Joins every started thread on every way out, an exception's unwinding included (a
  // joinable std::thread destroyed would end the process).
  struct Joiner {
    std::vector<std::thread> &w;
    std::atomic<bool> &stop;
    ~Joiner() {
      stop = true;
      for (std::thread &t : w)
        if (t.joinable()) t.join();
    }
  };
  {
    const Joiner joiner{workers, stop};
    workers.reserve(helpers);
    for (std::size_t k = 0; k < helpers; k++) workers.emplace_back(work, InterruptPoll{}, false);
    work(poll, true);
    for (std::thread &t : workers) t.join();
  }
#else
  (void)threads;
  work(poll, true);
#endif
  if (failure) std::rethrow_exception(failure);
}

}  // namespace cumulon_host
