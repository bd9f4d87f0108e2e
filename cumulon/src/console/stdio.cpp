// The standard backend: the lines go to the process's standard output and standard error
// through the C library's formatted output, exactly as printf and fprintf(stderr) print them
// (no flush of our own: the streams' buffering is the process's).
#include <cstdarg>
#include <cstdio>

#include "console.h"

namespace cumulon_core {

void printOut(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  static_cast<void>(std::vprintf(format, args));
  va_end(args);
}

void printErr(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  static_cast<void>(std::vfprintf(stderr, format, args));
  va_end(args);
}

}  // namespace cumulon_core
