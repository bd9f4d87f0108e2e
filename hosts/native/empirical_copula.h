/* The empirical copula of bivariate data, ties included: the host core's C interface
 * (hosts/native/empirical_copula.cpp), one implementation for depreport, the R package and
 * the Python package.
 *
 * The pseudo-observations are the data's empirical distribution functions at the data,
 * F_n(x_i) = #{j : x_j <= x_i} / n and G_n(y_i) = #{j : y_j <= y_i} / n, so tied values share
 * the largest of their ranks, and
 *
 *   C_n(u, v) = (1/n) #{i : F_n(x_i) <= u and G_n(y_i) <= v},
 *
 * the copula R users get from ecdf(): mean(ecdf(x)(x) <= u & ecdf(y)(y) <= v). It is a step
 * function; a tied value is one step, so C_n at a level inside a tie group counts none of
 * the group. Values compare as numbers (-0.0 equals +0.0); the result never depends on the
 * order of the rows.
 *
 * The counts come from the library's cumulative count matrix (empircop) over the cell
 * counts of the tie groups, coarsened to the levels the evaluation asks about, so the matrix
 * has one row and one column per distinct level asked for, never more than one per group.
 * The library is reached through the function pointer passed in, as the correlation tests
 * reach tau_EC: the Python package loads libcumulon separately from this code. Nothing here
 * prints; empircop prints its one line per call.
 *
 * Not part of the libraries: a host compiles this file into itself (R, depreport) or into
 * its own helper library (libcumulon_host, for Python). */
#ifndef CUMULON_EMPIRICAL_COPULA_H
#define CUMULON_EMPIRICAL_COPULA_H

#include <stdint.h>

#include "correlation_tests.h" /* CUMULON_HOST_OK and the other statuses */

#ifdef __cplusplus
extern "C" {
#endif

/* The library's empircop (cumulon.h). */
typedef void (*cumulon_empircop_fn)(const int32_t *n, const int32_t *cellCounts,
                                    int32_t *cumCounts);

/* C_n(u[k], v[k]) into copula[k], k < m. F_n(x_i) is taken as the double nearest
 * #{x_j <= x_i} / n and compared with u[k] as a double, as ecdf(x)(x) <= u does in R; a NaN
 * u[k] or v[k] gives NaN. Any finite or infinite u, v is allowed (below the smallest level
 * C_n is 0, from 1 on it is the other margin's share).
 * x, y: n doubles, 1 <= n <= 2^31 - 1, no NaN. u, v, copula: m doubles (m >= 0).
 * Returns CUMULON_HOST_OK, CUMULON_HOST_BAD_ARGUMENT (a NULL pointer, n out of range, m < 0),
 * CUMULON_HOST_MISSING (a NaN in x or y; nothing written) or CUMULON_HOST_NO_MEMORY. On
 * anything but OK, copula is not written. */
CUMULON_HOST_API int32_t cumulon_empirical_copula(const double *x, const double *y, int64_t n,
                                                  const double *u, const double *v, int64_t m,
                                                  cumulon_empircop_fn empircop, double *copula);

/* C_n(p/k, q/k) at the nodes of the k-by-k grid, p, q = 1..k, into grid[(p-1) + k (q-1)]
 * (k*k doubles). Here the levels compare exactly: F_n(x_i) <= p/k when
 * #{x_j <= x_i} * k <= p * n in integers, so no rounding of p/k or of the quotient can move
 * a value across a node. 1 <= k <= 46340; otherwise as cumulon_empirical_copula. */
CUMULON_HOST_API int32_t cumulon_empirical_copula_grid(const double *x, const double *y, int64_t n,
                                                       int32_t k, cumulon_empircop_fn empircop,
                                                       double *grid);

/* The bilinear interpolation of C_n between the nodes of the n-by-n grid, at the multiples
 * of 1/n, into copula[k], k < m: on the cell [i/n, (i+1)/n] x [j/n, (j+1)/n] the values at
 * its four corners, C_n taken with the same tie rule (the node (i/n, j/n) counts the
 * observations whose largest ranks are at most i and j), weighted by the point's shares of
 * the way across. Without ties it is the interpolated copula of the library's interpcopR, up
 * to the rounding of the weights; with ties it is the interpolation that interpcopR cannot
 * give (its sample coordinates are its grid lines, so it takes a permutation, and with ties
 * any permutation is one way of breaking them). At a node it is C_n there. u[k] or v[k]
 * outside [0, 1], or NaN, gives NaN. Arguments and statuses as cumulon_empirical_copula. */
CUMULON_HOST_API int32_t cumulon_empirical_copula_bilinear(const double *x, const double *y,
                                                           int64_t n, const double *u,
                                                           const double *v, int64_t m,
                                                           cumulon_empircop_fn empircop,
                                                           double *copula);

#ifdef __cplusplus
}
#endif

#endif /* CUMULON_EMPIRICAL_COPULA_H */
