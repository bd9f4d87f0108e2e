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
 *
 * Threads: the library keeps no state, so any exports may run at the same time on any number
 * of threads, as long as no call writes an array that another call reads or writes (inputs
 * that are only read may be shared). What concurrent calls share is the process's output
 * streams: each line is printed whole, by one formatted-output call, but the lines of calls
 * on different threads arrive in whatever order the threads reach them.
 *
 * A NaN that an export makes itself, from no NaN in its input (rho_EC and tau_EC at n = 1 and
 * n < 1, interpcopR outside its grid or with nval < 3), is the positive quiet NaN (the bits
 * 0x7ff8000000000000) on every platform, so it prints as "nan" with every C library. A NaN
 * carried through the arithmetic from the caller's values keeps the sign the processor gives.
 */
#ifndef CUMULON_H
#define CUMULON_H

/* stddef.h for NULL, which callers pass for the parameters an export never reads. */
#include <stddef.h>
#include <stdint.h>

#include "cumulon_version.h"

#if defined(_WIN32)
/* CUMULON_STATIC_DEFINE: linked from the static archive (BUILD_SHARED_LIBS=OFF), not a DLL. */
#  if defined(CUMULON_STATIC_DEFINE)
#    define CUMULON_API
#  elif defined(CUMULON_BUILD)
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
#  define CUMULON_REALIGN __attribute__((force_align_arg_pointer))
#else
#  define CUMULON_REALIGN
#endif

#define CUMULON_EXPORT CUMULON_API CUMULON_REALIGN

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
 * touches memory outside the vectors. n = 1 (0/0), n < 1 (ranks not read) and scratch that
 * cannot be obtained give the positive quiet NaN, stored and printed (" nan ") like any other
 * value.
 * Ties: a permutation has none, so rho is Spearman's rho only of data without ties. Repeated
 * ranks give the empirical-copula sum of those ranks, which is not the mid-rank rho of R's
 * cor(method = "spearman"): a host with tied data computes that itself (the Pearson
 * correlation of the mid-ranks) rather than passing a tie-broken or repeating rank vector.
 * Range: the sum is rounded term by term, so rho can lie beyond +-1 on a monotone
 * permutation. On the identity (rho = 1) and the reversed permutation (rho = -1), 1007 of the
 * sizes n = 2..2000 give a value beyond +-1 in at least one of the two: the first are n = 5
 * (identity, 1 + 2^-52), n = 7 (reversed, -1 - 2^-52) and n = 9 (both); the largest excess
 * is 3313 * 2^-52 (7.4e-13), at n = 1677. A caller that needs a correlation in [-1, 1]
 * clamps the result. */
CUMULON_EXPORT void CUMULON_CALL rho_EC(const void *unused1, const void *unused2,
                                        const int32_t *ranks, const int32_t *n, double *rho);

/* Kendall's tau of a rank vector: ranks holds n int32 values, any values (compared as
 * signed integers; a tied pair counts as discordant). Parameters 1 and 2 are never read (null
 * is fine). Writes the double *tau once, then prints " %f  \n" with it on stdout. n = 1 (0/0)
 * and n < 1 (ranks not read) give the positive quiet NaN, stored and printed (" nan  "). */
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

/* The two largest values of each run of keys in one integer group [g, g+1), slot by slot:
 * a run is a maximal stretch of consecutive data whose keys lie in [g, g+1), g = floor of
 * its first key, and run k fills slot k. Reads keys[0..ndata-1] and vals[0..ndata-1] (keys
 * not at all when ndata < 1); writes every top1[i] and top2[i], i < ngroups, once, in index
 * order, and nothing when ngroups < 1. Running maxima start at -9999.0 in slot 0 and -999.0
 * in later slots, so an empty slot shows its sentinel in both outputs. *gapFlag is only
 * ever raised to 1 (the caller clears it): when a run after the first opens a slot whose
 * index differs from its group number. Parameter 6 is never read. Prints nothing.
 * The caller keeps keys ascending with groups numbered 0, 1, ...; otherwise the runs are
 * what the walk gives. A NaN key, or one whose floor lies outside the int32 range, is never
 * consumed: the run before it closes and every later slot gets -999.0 (the flag is raised
 * if a slot remains); the call still ends after ngroups slots. */
CUMULON_EXPORT void CUMULON_CALL get2peaks(const double *keys, const double *vals, double *top1,
                                           double *top2, const int32_t *ngroups,
                                           const void *unused6, const int32_t *ndata,
                                           int32_t *gapFlag);

/* The bilinearly interpolated empirical copula of ncell = nval - 2 sample points at
 * (u[i], v[i]), i < npts; writes cop[0..npts-1] and nothing else (nothing for npts < 1).
 * xval, yval and yrank hold nval entries each: xval[0], yval[0] below every sample value,
 * xval[1..ncell], yval[1..ncell] the sample's coordinates ascending, xval[ncell+1],
 * yval[ncell+1] not below any; yrank[j] is the index in yval of the second coordinate of
 * the point whose first coordinate is xval[j] (yrank[0] is never read). For u, v in [0, 1]
 * the value lies between max(u + v - 1, 0) and min(u, v) and equals the empirical copula at
 * the grid nodes up to rounding (the fixed evaluation order can leave a few ulps, e.g.
 * 1 + 2^-49 at (1, 1) for ncell = 50); it is 1.0 where both cells are the closing one
 * (u and v in [1 + 1/ncell, 1 + 2/ncell)). A point whose cell I = floor(u * ncell) or
 * J = floor(v * ncell) lies outside 0..nval-1 (NaN and huge coordinates included) prints
 * "Problem in I and J: I %d   J %d  " on stderr, with no line end, and gets NaN; the other
 * points are handled as usual.
 * The caller keeps nval >= 3 and yrank[1..nval-1] in 0..nval-1. nval < 3 gives NaN for
 * every point and prints nothing; a yrank entry outside 0..nval-1 is never followed, and
 * that sample counts as lying above every second-coordinate threshold. */
CUMULON_EXPORT void CUMULON_CALL interpcopR(const double *xval, const double *yval,
                                            const int32_t *yrank, const int32_t *nval,
                                            const double *u, const double *v,
                                            const int32_t *npts, double *cop);

/* Newton inversion of the first generator derivative of a BB family (1, 2, 3, 6, 7): for
 * each target y, the t in [0, 1] with phi'(t) = y, for parameters delta and theta. Writes
 * solution[i] (the last iterate, always in [0, 1]) and status[i] for every i < ntarget,
 * nothing for ntarget < 1. The iterate starts at 0.5 and is carried from one target to the
 * next. Status: 0 maxIter reached or family unsupported, 1 step below tolStep and residual
 * below tolResid, 2 step below tolStep only, 3 otherwise; a NaN step or residual counts as
 * below its tolerance, and so does anything against a NaN tolerance. An unsupported family
 * code (0, 4, 5, 8, any other) moves nothing: every solution is 0.5, and whenever a pass
 * runs (both tolerances below 1.0, maxIter >= 1) every status is 0, for any maxIter up to
 * INT32_MAX. Prints nothing.
 * The caller supplies target, solution and status with ntarget elements. */
CUMULON_EXPORT void CUMULON_CALL inverseDerivPhiBB(const double *target, const int32_t *ntarget,
                                                   const double *delta, const double *theta,
                                                   double *solution, const int32_t *family,
                                                   const double *tolStep, const double *tolResid,
                                                   const int32_t *maxIter, int32_t *status);

#ifdef __cplusplus
}
#endif

#endif /* CUMULON_H */
