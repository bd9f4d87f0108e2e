#include "capture.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include "host_vector.h"  // TESTSUPPORT_ASAN

#if defined(TESTSUPPORT_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace testsupport {
namespace {

#if defined(_WIN32)
// The C runtime's tmpfile() names its files \t1, \t2, ... in the drive's root, counting per
// process: tests running side by side (ctest -j) try the same names, and one of them fails.
// A name in the user's temporary directory that carries the process id cannot meet another
// process's; "TD" makes it a temporary file, deleted when closed.
FILE *anonymousFile() {
  char dir[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof dir, dir);
  if (length == 0 || length > MAX_PATH) return nullptr;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "%scapture-%lu-%u.tmp", dir, GetCurrentProcessId(),
                  counter++);
    if (FILE *f = std::fopen(name, "w+bTD")) return f;
  }
  return nullptr;
}
#else
FILE *anonymousFile() {
  return std::tmpfile();
}
#endif

// Redirects one descriptor into an anonymous temporary file for the lifetime of the object.
class Redirect {
 public:
  Redirect(FILE *stream, int fd) : stream_(stream), fd_(fd) {
    std::fflush(stream_);
    file_ = anonymousFile();
    saved_ = dup(fd_);
    if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), fd_) < 0)
      throw std::runtime_error("cannot redirect a standard stream");
  }
  Redirect(const Redirect &) = delete;
  Redirect &operator=(const Redirect &) = delete;

  // Restores the descriptor and returns everything written while it was redirected.
  std::string finish() {
    std::fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    std::string bytes;
    std::rewind(file_);
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, file_)) > 0) bytes.append(buf, got);
    std::fclose(file_);
    file_ = nullptr;
    return bytes;
  }
  ~Redirect() {
    if (saved_ >= 0) {
      std::fflush(stream_);
      dup2(saved_, fd_);
      close(saved_);
    }
    if (file_ != nullptr) std::fclose(file_);
  }

 private:
  FILE *stream_;
  int fd_;
  FILE *file_ = nullptr;
  int saved_ = -1;

 public:
  int savedDescriptor() const { return saved_; }
};

// While stderr is captured, a sanitizer report would land in the temporary file and vanish
// with the aborting process; send reports to the real standard error instead.
class SanitizerReports {
 public:
  explicit SanitizerReports([[maybe_unused]] const Redirect &err) {
#if defined(TESTSUPPORT_ASAN)
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(err.savedDescriptor())));
#endif
  }
  SanitizerReports(const SanitizerReports &) = delete;
  SanitizerReports &operator=(const SanitizerReports &) = delete;
  ~SanitizerReports() {
#if defined(TESTSUPPORT_ASAN)
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(STDERR_FILENO)));
#endif
  }
};

}  // namespace

Captured captureStreams(const std::function<void()> &fn) {
  Redirect out(stdout, STDOUT_FILENO);
  Redirect err(stderr, STDERR_FILENO);
  Captured c;
  {
    SanitizerReports reports(err);
    fn();
  }
  c.out = out.finish();
  c.err = err.finish();
  return c;
}

}  // namespace testsupport
