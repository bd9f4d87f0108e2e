// R's console for the libraries' lines: the host engine's console routines (sqpe.h) on R's
// output and error streams (Rvprintf, REvprintf), so that capture.output(), sink() and the R
// GUIs see them as they see R's own output. smoothel prints through them, and so does
// cumulon, built with its hosted console backend (cumulon/src/console/sqpe.cpp).
//
// The package silences both for the length of some calls: the rank statistics hand the
// library rank layouts whose printed value is not the statistic the user gets, and bandwidth
// selection runs kreg on thousands of held-out rows, where a zero weight sum is a score,
// not news.
#include <R_ext/Print.h>

#include <atomic>
#include <cstdarg>

// libstdc++ without a thread layer has no std::thread, and then no thread but R's.
#if !(defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS))
#include <thread>
#define CUMULON_R_THREADS 1
#endif

#include "sqpe.h"

namespace {

// Read on the host core's worker threads too (the correlation matrix calls tau_EC on any of
// them, always silenced: src/correlation.c), set on R's thread between calls.
std::atomic<bool> quiet{false};

// The error stream's handle: its address is all a caller sees.
struct Stream {
  int errorStream;
} processStderr = {1};

#ifdef CUMULON_R_THREADS
// The package is loaded on R's thread; R's console may be used from that thread only.
const std::thread::id rThread = std::this_thread::get_id();
#endif

// Everything the libraries print passes here: R's output or error stream, unless silenced.
// A line from one of the host core's worker threads (kreg out of memory inside a threaded
// regression, say) is dropped: R's console must not be touched from another thread.
void printOn(bool errorStream, const char *format, std::va_list args) {
  if (quiet.load(std::memory_order_relaxed)) return;
#ifdef CUMULON_R_THREADS
  if (std::this_thread::get_id() != rThread) return;
#endif
  if (errorStream) {
    REvprintf(format, args);
  } else {
    Rvprintf(format, args);
  }
}

}  // namespace

extern "C" {

void *S_newio_stderr = &processStderr;

// R's printing returns nothing: the routines report 0 bytes written.
int S_newio_printf(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  printOn(false, format, args);
  va_end(args);
  return 0;
}

int S_newio_fprintf(void *stream, const char *format, ...) {
  if (stream != static_cast<void *>(&processStderr)) return -1;
  std::va_list args;
  va_start(args, format);
  printOn(true, format, args);
  va_end(args);
  return 0;
}

// .C entry: value[0] != 0 silences both libraries, 0 lets them print again; value[0] gets
// the previous setting, for the caller to restore.
void cumulon_set_quiet(int *value) {
  const bool previous = quiet.exchange(*value != 0);
  *value = previous ? 1 : 0;
}

}  // extern "C"
