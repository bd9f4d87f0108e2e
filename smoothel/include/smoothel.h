/* smoothel: Nadaraya-Watson kernel regression with seven kernels.
 *
 * The whole contract of the library. kreg takes pointers only, returns nothing and writes
 * its estimates into ypred; failures are reported as text through the host engine library
 * sqpe (console and error stream) and end the call. Matrices are column-major: element
 * (r, c) of an R-row matrix lies at index r + R*c.
 *
 * Threads: the library keeps no state, so kreg may run on any number of threads at the same
 * time, as long as no call writes an ypred that another call reads or writes (the inputs,
 * which are only read, may be shared). What concurrent calls share is the host engine's
 * console: each message is printed whole, by one sqpe call, in whatever order the threads
 * reach it; and every report reads S_newio_stderr afresh, so a host replaces that handle only
 * while no call runs.
 */
#ifndef SMOOTHEL_H
#define SMOOTHEL_H

/* stddef.h for NULL, which a caller of DllMain may pass. */
#include <stddef.h>
#include <stdint.h>

#include "smoothel_version.h"

#if defined(_WIN32)
/* SMOOTHEL_STATIC_DEFINE: linked from the static archive (BUILD_SHARED_LIBS=OFF), not a DLL. */
#  if defined(SMOOTHEL_STATIC_DEFINE)
#    define SMOOTHEL_API
#  elif defined(SMOOTHEL_BUILD)
#    define SMOOTHEL_API __declspec(dllexport)
#  else
#    define SMOOTHEL_API __declspec(dllimport)
#  endif
#  define SMOOTHEL_CALL __cdecl
#  define SMOOTHEL_ENTRY_CALL __stdcall
#else
#  define SMOOTHEL_API __attribute__((visibility("default")))
#  define SMOOTHEL_CALL
#  define SMOOTHEL_ENTRY_CALL
#endif

/* A 32-bit host may enter with a stack aligned to 4 bytes only; GCC's i686 code assumes 16
 * when it spills SSE registers, so every entry point realigns. */
#if defined(SMOOTHEL_BUILD) && defined(__i386__) && defined(__GNUC__)
#  define SMOOTHEL_REALIGN __attribute__((force_align_arg_pointer))
#else
#  define SMOOTHEL_REALIGN
#endif

#define SMOOTHEL_EXPORT SMOOTHEL_API SMOOTHEL_REALIGN

#ifdef __cplusplus
extern "C" {
#endif

/* The load-entry types of the platform: BOOL, DWORD and HINSTANCE on Windows. */
typedef int smoothel_bool;
#if defined(_WIN32)
typedef unsigned long smoothel_reason;
#else
typedef uint32_t smoothel_reason;
#endif

/* Kernel regression at npred prediction points.
 *   x      n-by-ndim training matrix      y     n responses
 *   xpred  npred-by-ndim prediction matrix ypred npred estimates (output)
 *   kernel 1 uniform, 2 cosine, 3 triangular (t = d / sqrt(h)); 4 Epanechnikov,
 *          5 biweight, 6 triweight, 7 Gaussian (t = d^2 / h)
 *   h      bandwidth, on the scale of a squared distance: sqrt(h) is the support radius of
 *          kernels 1 to 6 and the standard deviation of kernel 7. Never written.
 * Counts are read once; negative counts behave as 0. On a zero weight sum at point j the
 * call prints a message and stops: ypred[0..j-1] are written, the rest keep the caller's
 * values. */
SMOOTHEL_EXPORT void SMOOTHEL_CALL kreg(const double *x, const double *y, const double *xpred,
                                        double *ypred, const int32_t *n, const int32_t *ndim,
                                        const int32_t *npred, const int32_t *kernel,
                                        const double *h);

/* The load and unload entry: does nothing for any reason and reports success (1). */
SMOOTHEL_EXPORT smoothel_bool SMOOTHEL_ENTRY_CALL DllMain(void *module, smoothel_reason reason,
                                                          void *reserved);

#ifdef __cplusplus
}
#endif

#endif /* SMOOTHEL_H */
