/*
 * Runs numbered parts of a job on several threads, which claim them from one atomic counter, so a
 * slow part does not hold up the others. The first exception is kept under a mutex and rethrown
 * after the joins. partRange maps a part number to its run of items.
 */
#include "parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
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

void runParts(std::size_t parts, unsigned threads, const std::function<void(std::size_t)> &work) {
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
  // The caller works too: 4 threads and 10 parts start 3 helpers. With no parts the minimum is 0
  // and nothing is subtracted, so the unsigned value cannot wrap.
  const std::size_t helpers = std::min<std::size_t>(std::max(1U, threads), parts) - (parts > 0);
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(worker);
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
