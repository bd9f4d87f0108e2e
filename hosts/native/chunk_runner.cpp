#include "chunk_runner.h"

#include <atomic>
#include <new>
#include <vector>

// libstdc++ built without a thread layer (mingw's win32 thread model) has no std::thread:
// there every chunk runs on the calling thread.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define CUMULON_CHUNKS_ONE_THREAD 1
#else
#include <thread>
#endif

namespace cumulon_host {

namespace {

struct Shared {
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> done{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::int64_t reported = 0;  // the calling thread's last report
};

// Takes chunks until none is left or the run stops. A throwing chunk stops the run.
void takeChunks(Shared &s, std::size_t chunks, const std::function<void(std::size_t)> &work,
                const std::function<std::int64_t(std::size_t)> &units, bool caller,
                const Callbacks &cb, std::int64_t offset, std::int64_t total) {
  for (;;) {
    if (s.stop.load(std::memory_order_relaxed)) return;
    const std::size_t c = s.next.fetch_add(1);
    if (c >= chunks) return;
    try {
      work(c);
    } catch (...) {
      s.failed = true;
      s.stop = true;
      return;
    }
    s.done.fetch_add(units(c));
    if (caller) {
      if (cb.progress != nullptr) {
        s.reported = s.done.load();
        cb.progress(cb.progressContext, offset + s.reported, total);
      }
      if (cb.interrupt != nullptr && cb.interrupt(cb.interruptContext) != 0) {
        s.stop = true;
        return;
      }
    }
  }
}

}  // namespace

int runChunks(std::size_t chunks, std::int32_t threads, const Callbacks &cb,
              const std::function<void(std::size_t)> &work,
              const std::function<std::int64_t(std::size_t)> &units, std::int64_t offset,
              std::int64_t total) {
  Shared s;
  bool startFailed = false;
#ifdef CUMULON_CHUNKS_ONE_THREAD
  (void)threads;
  takeChunks(s, chunks, work, units, true, cb, offset, total);
#else
  std::size_t helpers = threads > 1 ? static_cast<std::size_t>(threads) - 1 : 0;
  if (helpers > chunks) helpers = chunks > 0 ? chunks - 1 : 0;
  std::vector<std::thread> pool;
  try {
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
      pool.emplace_back([&] { takeChunks(s, chunks, work, units, false, cb, offset, total); });
  } catch (...) {  // std::system_error from a thread, std::bad_alloc from the vector
    startFailed = true;
    s.stop = true;
  }
  if (!startFailed) takeChunks(s, chunks, work, units, true, cb, offset, total);
  for (std::thread &t : pool) t.join();
#endif
  if (startFailed || s.failed) return CUMULON_HOST_NO_MEMORY;
  if (s.stop) return CUMULON_HOST_INTERRUPTED;
  // The helpers may have finished chunks after the calling thread's last report.
  if (cb.progress != nullptr && s.done.load() != s.reported)
    cb.progress(cb.progressContext, offset + s.done.load(), total);
  return CUMULON_HOST_OK;
}

}  // namespace cumulon_host
