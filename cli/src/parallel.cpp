#include "parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace depreport {

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

namespace {

// The program's threads make library calls and run short loops, never a deep recursion: a
// MiB of stack each is ample, where the default (the stack limit, often 8 MiB) would let a
// tight address-space limit go to stacks rather than to the data.
constexpr std::size_t kThreadStack = std::size_t{1} << 20;

// glibc gives each thread that allocates an arena of its own, reserving 64 MiB of address
// space for it. Under an address-space limit (ulimit -v) those reservations, not the data,
// would exhaust it and the library calls on the threads would find no memory: there the
// arenas are kept to a quarter of the limit (at least one, shared by every thread).
constexpr double kArenaBytes = 64.0 * 1024 * 1024;

}  // namespace

void prepareThreads() {
  static const bool done = [] {
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
      if (pthread_attr_setstacksize(&attr, kThreadStack) == 0) pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      const double arenas = std::floor(static_cast<double>(limit.rlim_cur) / 4 / kArenaBytes);
      mallopt(M_ARENA_MAX, static_cast<int>(std::clamp(arenas, 1.0, 64.0)));
    }
    return true;
  }();
  (void)done;
}

void runParts(std::size_t parts, unsigned threads, const std::function<void(std::size_t)> &work) {
  prepareThreads();
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto worker = [&] {
    for (std::size_t part = next++; part < parts; part = next++) {
      try {
        work(part);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min<std::size_t>(std::max(1U, threads), parts) - (parts > 0);
  std::vector<std::thread> pool;
  try {
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(worker);
  } catch (...) {
    // No more threads to be had (std::system_error: the process's limit, or no room for a
    // stack; std::bad_alloc). The parts are handed out one at a time, so the threads that
    // did start, the calling one among them, take the ones the others would have taken:
    // slower, never wrong, and better than failing a report that one thread can make.
  }
  worker();
  for (std::thread &t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

// The first `extra` parts take one item more: 10 items in 4 parts give [0,3), [3,6), [6,8),
// [8,10). `parts` must not be 0.
Range partRange(std::size_t count, std::size_t parts, std::size_t part) {
  const std::size_t base = count / parts, extra = count % parts;
  const std::size_t begin = part * base + std::min(part, extra);
  return {begin, begin + base + (part < extra ? 1 : 0)};
}

}  // namespace depreport
