// The hosted backend: the lines go through the host engine's console routines, so a host
// that owns the console (our sqpe with a writer installed, or a host engine's own sqpe)
// captures, redirects or silences them like its own output. sqpe is variadic only, so each
// message is formatted here first and handed over whole as one "%s" argument; the error
// stream's handle is read afresh at every call, since a host may replace it between calls.
#include "sqpe.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console.h"

namespace cumulon_core {
namespace {

enum class Stream { out, err };

void hand(Stream stream, const char *text) {
  if (stream == Stream::out)
    static_cast<void>(S_newio_printf("%s", text));
  else
    static_cast<void>(S_newio_fprintf(S_newio_stderr, "%s", text));
}

// A stack buffer holds every line the library prints; a longer text gets a heap block of its
// exact length, so nothing is cut off. A text that cannot be formatted (an encoding error, no
// memory) is not printed at all rather than printed in part.
void printOn(Stream stream, const char *format, std::va_list args) {
  char local[512];
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(local, sizeof local, format, args);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof local) {
    hand(stream, local);
  } else if (length >= 0) {
    const std::size_t bytes = static_cast<std::size_t>(length) + 1;
    if (char *text = static_cast<char *>(std::malloc(bytes)); text != nullptr) {
      if (std::vsnprintf(text, bytes, format, again) == length) hand(stream, text);
      std::free(text);
    }
  }
  va_end(again);
}

}  // namespace

void printOut(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  printOn(Stream::out, format, args);
  va_end(args);
}

void printErr(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  printOn(Stream::err, format, args);
  va_end(args);
}

}  // namespace cumulon_core
