/* cumulon: empirical-copula routines and BB-family generator inversion.
 *
 * The whole contract of the library. Every export takes pointers only (scalars are vectors
 * of length one), returns nothing, writes its results into the caller's vectors and keeps
 * no state between calls. Integers are 32-bit signed, reals 64-bit IEEE doubles; matrices
 * are column-major (element (r, c) of an R-row matrix at index r + R*c). Elements of an
 * output that an export does not name as written keep the caller's values. Diagnostic lines
 * go to the process's standard output and standard error and never change a result.
 *
 * No export validates its sizes or the order of its inputs; each comment says what the
 * caller must respect and what happens when it does not. Whatever the input, no export
 * reads or writes outside the vectors it is given, as long as each vector holds at least
 * the number of elements its sizes imply.
 */
#ifndef CUMULON_H
#define CUMULON_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(CUMULON_BUILD)
#    define CUMULON_API __declspec(dllexport)
#  else
#    define CUMULON_API __declspec(dllimport)
#  endif
#  define CUMULON_CALL __cdecl
#else
#  define CUMULON_API __attribute__((visibility("default")))
#  define CUMULON_CALL
#endif

/* A 32-bit host may enter with a stack aligned to 4 bytes only; GCC's i686 code assumes 16
 * when it spills SSE registers, so every export realigns on entry. */
#if defined(CUMULON_BUILD) && defined(__i386__) && defined(__GNUC__)
#  define CUMULON_ENTRY __attribute__((force_align_arg_pointer))
#else
#  define CUMULON_ENTRY
#endif

#define CUMULON_EXPORT CUMULON_API CUMULON_ENTRY

#ifdef __cplusplus
extern "C" {
#endif

/* Per ascending grid point, the number of ascending sample values not above it.
 * Prints "Total length of the array  %d\n" with nSample, as passed, on stdout first.
 * Reads grid[0..nGrid-1] and sample[0..nSample-1] (doubles); writes the int32 counts[k] for
 * every grid point below the largest sample value, in one merge pass; later elements keep the
 * caller's values (their count would be nSample). The caller passes both vectors ascending
 * and counts with nGrid elements. Unsorted input gives what the merge gives; a NaN sample
 * value is above no grid point; nGrid or nSample below 1 writes nothing and reads no vector. */
CUMULON_EXPORT void CUMULON_CALL cumulon(const double *grid, const double *sample,
                                         const int32_t *nGrid, const int32_t *nSample,
                                         int32_t *counts);

/* Two-dimensional cumulative sum of an n-by-n int32 count matrix (column-major):
 * cumCounts(r, c) is the sum of cellCounts(r', c') over r' <= r, c' <= c. Prints
 * "Total length of the array  %d\n" with n (the order, not n*n) first. Reads every element
 * of cellCounts and writes every element of cumCounts; both hold n*n elements and may be the
 * same matrix. The caller keeps the total of cellCounts below 2^31; the sums wrap modulo 2^32,
 * so they are exact whenever it does, and merely wrapped otherwise. n < 1 prints the line and
 * reads and writes nothing. */
CUMULON_EXPORT void CUMULON_CALL empircop(const int32_t *n, const int32_t *cellCounts,
                                          int32_t *cumCounts);

/* Spearman's rho of a rank permutation through the empirical copula. Parameters 1 and 2 are
 * never read (null is fine). ranks: n int32 values, ranks[i] the 0-based rank of the second
 * coordinate of the observation whose first coordinate has rank i; the caller keeps each in
 * 0..n-1 (repeats are allowed). Writes the double *rho once, then prints " %f \n" with it on
 * stdout. Scratch: one row of n int32 counts for the call, so any n is safe to pass (time
 * grows as n*n). A rank below 0 counts as 0, a rank above n-1 marks no column; neither
 * touches memory outside the vectors. n = 1 gives 0/0, a NaN; n < 1 (ranks not read), or
 * scratch that cannot be obtained, gives a quiet NaN. A NaN is stored and printed like any
 * other value. */
CUMULON_EXPORT void CUMULON_CALL rho_EC(const void *unused1, const void *unused2,
                                        const int32_t *ranks, const int32_t *n, double *rho);

/* Kendall's tau of a rank vector: ranks holds n int32 values, any values (compared as
 * signed integers; a tied pair counts as discordant). Parameters 1 and 2 are never read (null
 * is fine). Writes the double *tau once, then prints " %f  \n" with it on stdout. n = 1 gives
 * 0/0, a NaN; n < 1 (ranks not read) gives a quiet NaN; both are stored and printed. */
CUMULON_EXPORT void CUMULON_CALL tau_EC(const void *unused1, const void *unused2,
                                        const int32_t *ranks, const int32_t *n, double *tau);

/* Adds 1.0 to the cell of the nBins-by-nBins column-major double matrix binCounts (cell
 * (a, b) at a + nBins*b) that each point (x[i], y[i]), i < n, falls in; never clears it.
 * Bin m of an axis holds the u with breaks[m] - shift < u <= breaks[m+1] - shift, the last
 * bin every u above its shifted edge; a NaN coordinate goes to the last bin. Reads x, y (n
 * doubles each), breaksX, breaksY (nBins doubles each, ascending) and the two shifts; both
 * axes have nBins bins. The caller keeps every point above the lowest shifted edge of each
 * axis: a point at or below it has no bin and is not counted. nBins < 1 reads no edge and
 * writes nothing. Parameter 7 is never read (null is fine). Prints nothing. */
CUMULON_EXPORT void CUMULON_CALL jointDensity(const double *x, const double *y, const int32_t *n,
                                              const double *breaksX, const double *breaksY,
                                              const int32_t *nBins, const void *unused7,
                                              double *binCounts, const double *shiftX,
                                              const double *shiftY);

/* The two largest values of each run of keys in one integer group [g, g+1), slot by slot.
 * Writes top1[0..ngroups-1] and top2[0..ngroups-1]; only ever raises *gapFlag to 1 (the
 * caller clears it). Parameter 6 is never read. Prints nothing. */
CUMULON_EXPORT void CUMULON_CALL get2peaks(const double *keys, const double *vals, double *top1,
                                           double *top2, const int32_t *ngroups,
                                           const void *unused6, const int32_t *ndata,
                                           int32_t *gapFlag);

/* The bilinearly interpolated empirical copula of nval - 2 sample points at (u[i], v[i]).
 * xval, yval, yrank hold nval entries each (layout in the library's documentation); writes
 * cop[0..npts-1]. An out-of-range cell prints "Problem in I and J: I %d   J %d  " on
 * stderr. */
CUMULON_EXPORT void CUMULON_CALL interpcopR(const double *xval, const double *yval,
                                            const int32_t *yrank, const int32_t *nval,
                                            const double *u, const double *v,
                                            const int32_t *npts, double *cop);

/* Newton inversion of the first generator derivative of a BB family (1, 2, 3, 6, 7): for
 * each target y, the t in [0, 1] with phi'(t) = y. Writes solution[i] and status[i] for
 * i < ntarget. Prints nothing. */
CUMULON_EXPORT void CUMULON_CALL inverseDerivPhiBB(const double *target, const int32_t *ntarget,
                                                   const double *delta, const double *theta,
                                                   double *solution, const int32_t *family,
                                                   const double *tolStep, const double *tolResid,
                                                   const int32_t *maxIter, int32_t *status);

#ifdef __cplusplus
}
#endif

#endif /* CUMULON_H */
