// Where the library's lines go: the host's output stream and its error stream.
//
// Which routine carries them is fixed when the library is built, by the one backend under
// console/ that is compiled in: the process's standard streams (console/stdio.cpp) for the
// library that any host loads, which is what every caller of the plain build sees; a hosted
// build may route the same lines to its host's own console instead (the host engine's
// console routines, R's console), so that the host can capture, redirect or silence them.
// Each call writes one whole line (or the whole of a message without its line end) with
// one formatted-output call, as the standard streams' callers have always seen it.
#pragma once

#if defined(__GNUC__)
#  define CUMULON_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#  define CUMULON_PRINTF_LIKE
#endif

namespace cumulon_core {

// Formats as printf does and prints on the host's output stream.
void printOut(const char *format, ...) CUMULON_PRINTF_LIKE;

// Formats as printf does and prints on the host's error stream.
void printErr(const char *format, ...) CUMULON_PRINTF_LIKE;

}  // namespace cumulon_core
