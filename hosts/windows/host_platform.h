/* What the Windows host needs from its platform: load a library and resolve its exports by
 * plain name, capture the bytes a call writes on the process's standard streams, and call an
 * export from a stack aligned to less than the compiler assumes.
 *
 * The same program also builds on Linux (dlopen in place of LoadLibrary), so the case table
 * that the Windows build must reproduce is checked against the Linux libraries as well. */
#ifndef HOST_PLATFORM_H
#define HOST_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define HOST_CDECL __cdecl
#  define HOST_STDCALL __stdcall
#else
#  define HOST_CDECL
#  define HOST_STDCALL
#endif

/* Any export, before it is cast back to its own type. */
typedef void (*HostFn)(void);

/* Loads library `name` ("cumulon", "smoothel", "sqpe") from the directory the libraries were
 * staged in; a dependency (sqpe of smoothel) is looked up next to the library, not next to
 * the program. Returns a null pointer and prints why when it fails. */
void *hostLoad(const char *name);

/* The file a loaded module was mapped from, or "" when it is not loaded. */
const char *hostModulePath(const char *name, char *buffer, size_t size);

/* The function, or the variable, exported under exactly `name`; a null pointer if absent. */
HostFn hostFunction(void *library, const char *name);
void *hostVariable(void *library, const char *name);

/* Captures everything written on file descriptors 1 and 2 (whichever C runtime or library
 * writes it) between hostCaptureBegin and hostCaptureEnd, byte for byte: the files behind
 * them are binary, so no line-end translation takes place. */
typedef struct {
  char out[2048];
  size_t outLength;
  char err[2048];
  size_t errLength;
} HostStreams;
void hostCaptureBegin(void);
void hostCaptureEnd(HostStreams *streams);
void hostCaptureCleanUp(void);

/* The stack offsets to run the case table at: -1 is a direct call through the export's own
 * function-pointer type; 0, 4, 8 and 12 are calls made with the stack pointer at that many
 * bytes past a 16-byte boundary (0 is what GCC's i686 code assumes, 4, 8 and 12 what a host
 * built by another compiler may hand over). Only i686 has the last four. */
size_t hostStackOffsets(const int **offsets);

/* Calls fn with `count` pointer-sized arguments from a stack whose pointer is `offset` bytes
 * past a 16-byte boundary at the call instruction; returns what fn leaves in eax. The stack
 * is restored from the frame pointer afterwards, so fn may be cdecl (caller pops) or stdcall
 * (callee pops). i686 only. */
uintptr_t hostCallAt(HostFn fn, void *const *args, int count, int offset);

/* The stack offset (modulo 16) that a call through hostCallAt really arrived with. */
int hostMeasureStackOffset(int offset);

#endif /* HOST_PLATFORM_H */
