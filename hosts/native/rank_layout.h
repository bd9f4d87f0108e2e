/* The rank layout the hosts hand to the library's tau_EC and rho_EC, with every tie count
 * their Kendall's tau-b, Spearman's rho and p-values take: one implementation for depreport,
 * the R package and the Python package (hosts/native/rank_layout.cpp).
 *
 * The layout: the rows ordered by x ascending and, within a run of equal x, by y descending.
 * Every pair tied in x or in y then has equal or falling y ranks, which tau_EC scores -1, and
 * every other pair its true sign, so S = round(tau * n (n - 1) / 2) + the pairs tied in x or y.
 * Values compare as numbers: -0.0 equals +0.0. Every value written depends on the values of
 * the rows only, never on their order, except the row indices within a group of rows equal
 * in both x and y (which are interchangeable).
 *
 * Not part of the libraries: a host compiles this file into itself (R) or into its own
 * helper library (libcumulon_host, for Python). */
#ifndef CUMULON_RANK_LAYOUT_H
#define CUMULON_RANK_LAYOUT_H

#include <stdint.h>

#if defined(CUMULON_HOST_BUILD) && defined(_WIN32)
#define CUMULON_HOST_API __declspec(dllexport)
#elif defined(CUMULON_HOST_BUILD)
#define CUMULON_HOST_API __attribute__((visibility("default")))
#else
#define CUMULON_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The entries of the counts array, all exact integers. A "group" is a run of equal values
 * of one column, t its size; sums run over the groups. The sums of cubic terms can exceed 64
 * bits (n up to 2^31 - 1): they are held as two words, low first (value = LO + 2^64 HI). */
enum {
  CUMULON_TIED_X = 0,      /* pairs tied in x: sum t (t - 1) / 2 */
  CUMULON_TIED_Y,          /* pairs tied in y */
  CUMULON_TIED_BOTH,       /* pairs tied in x and in y */
  CUMULON_DISTINCT_X,      /* number of groups of x */
  CUMULON_DISTINCT_Y,      /* number of groups of y */
  CUMULON_T1_X,            /* sum t (t - 1) over the groups of x */
  CUMULON_T1_Y,            /* the same for y */
  CUMULON_T2_X_LO,         /* sum t (t - 1) (t - 2), x */
  CUMULON_T2_X_HI,
  CUMULON_T2_Y_LO,         /* sum t (t - 1) (t - 2), y */
  CUMULON_T2_Y_HI,
  CUMULON_T5_X_LO,         /* sum t (t - 1) (2 t + 5), x */
  CUMULON_T5_X_HI,
  CUMULON_T5_Y_LO,         /* sum t (t - 1) (2 t + 5), y */
  CUMULON_T5_Y_HI,
  CUMULON_RANK_COUNTS      /* the length of the counts array */
};

/* Return values of cumulon_rank_layout. */
enum { CUMULON_LAYOUT_OK = 0, CUMULON_LAYOUT_BAD_ARGUMENT = 1, CUMULON_LAYOUT_NO_MEMORY = 2 };

/* x, y: n doubles each, finite (the hosts reject NaN and infinity before; a NaN here is
 * ordered as a number beyond every finite value of its sign, and the result is then
 * meaningless but defined). n: 0 <= n <= 2^31 - 1. threads: 2 sorts the two columns on two
 * threads where the build supports it, anything else on the calling thread; the results are
 * the same.
 * Every output but counts may be NULL (not written); each non-NULL one holds n elements:
 *   layout_ranks  in layout order, the dense rank of y, 1 for the smallest (ties equal);
 *   by_first      in layout order, the row index (0-based) of each position;
 *   broken_ranks  in layout order, a permutation of 0..n-1: y's rank with its ties broken
 *                 against the layout (among equal y the later position ranks lower), so
 *                 every pair tied in x or y is ordered discordantly here too;
 *   by_second     by_second[broken_ranks[k]] = by_first[k]: the rows in y's order;
 *   centred_x/_y  in row order, the mid-rank of x (of y) doubled and less n + 1: a group
 *                 at 0-based sorted positions s..e holds s + e + 1 - n (|value| < n).
 * counts: CUMULON_RANK_COUNTS words, always written (zeros on an error).
 * Returns CUMULON_LAYOUT_OK, CUMULON_LAYOUT_BAD_ARGUMENT (n < 0, a NULL x, y or counts) or
 * CUMULON_LAYOUT_NO_MEMORY (the scratch, up to about 48 bytes a row, could not be had); on an
 * error the counts are zeros and the other outputs unspecified. */
CUMULON_HOST_API int cumulon_rank_layout(const double *x, const double *y, int32_t n,
                                         int32_t threads, int32_t *layout_ranks,
                                         uint32_t *by_first, int32_t *broken_ranks,
                                         uint32_t *by_second, int32_t *centred_x,
                                         int32_t *centred_y, uint64_t *counts);

/* The double nearest a two-word count, counts[lo] + 2^64 counts[lo + 1] (0 for a lo out of
 * range or a NULL counts). */
CUMULON_HOST_API double cumulon_count_double(const uint64_t *counts, int32_t lo);

#ifdef __cplusplus
}
#endif

#endif
