/* Kernel regression as the hosts present it: Nadaraya-Watson estimates and local linear
 * fits through smoothel's kreg, and the bandwidth chosen by leave-one-out cross-validation.
 * The host core's C interface (hosts/native); not part of the libraries' exports.
 *
 * The core never links smoothel: the host hands kreg in as a function pointer (Python loads
 * smoothel on its own), and kreg's printed line for a zero weight sum never appears, since the
 * core hands it only points that have weight. Nothing here prints; every outcome a host turns
 * into a warning is a reason code or a count.
 *
 * Matrices are column-major: element (r, c) of an R-row matrix lies at index r + R * c.
 * Bandwidths follow host_rules.json ("kernels", "bandwidth"): in the predictors' units, the
 * support radius of kernels 1 to 6 and the standard deviation of the Gaussian (7); kreg
 * receives h = bandwidth * bandwidth. */
#ifndef CUMULON_KERNEL_REGRESSION_H
#define CUMULON_KERNEL_REGRESSION_H

#include <stdint.h>

#include "correlation_tests.h" /* CUMULON_HOST_API, the status codes, cumulon_interrupt_fn */

#ifdef __cplusplus
extern "C" {
#endif

/* smoothel's kreg (smoothel.h), exactly its signature. */
typedef void (*cumulon_kreg_fn)(const double *x, const double *y, const double *xpred,
                                double *ypred, const int32_t *n, const int32_t *ndim,
                                const int32_t *npred, const int32_t *kernel, const double *h);

/* Called between chunks of work, always on the thread that made the call: done of total
 * units (prediction points, or held-out rows times passes in cross-validation). */
typedef void (*cumulon_progress_fn)(void *context, int64_t done, int64_t total);

/* Why a prediction point has the estimate it has (host_rules.json, zero_weight_sum). */
enum {
  CUMULON_POINT_ESTIMATED = 0,  /* kreg's estimate (degree 0), or the fit from kreg's ratios */
  CUMULON_POINT_NO_SUPPORT = 1, /* NaN: no training point within a compact kernel's support */
  CUMULON_POINT_UNDERFLOW = 2,  /* NaN: every Gaussian weight underflows to 0 */
  CUMULON_POINT_RESCALED = 3,   /* Gaussian, the largest weight below 2^-969 (its subnormal
                                   weights would lose digits in kreg): computed by the core
                                   from the weights relative to the nearest training point */
  CUMULON_POINT_NOT_FINITE = 4, /* NaN: a coordinate of the point is NaN or infinite */
  CUMULON_POINT_SINGULAR = 5,   /* NaN, local linear only: the weighted predictors around the
                                   point do not span a line (plane, ...) */
  CUMULON_POINT_REASONS = 6     /* the length of the counts array */
};

typedef struct cumulon_kreg_options {
  int32_t kernel;  /* 1 .. 7, as kreg's codes */
  int32_t degree;  /* 0: Nadaraya-Watson (kreg's estimate); 1: local linear */
  int32_t threads; /* >= 1; 1 runs everything on the calling thread. Estimates run at most
                      as many kreg calls at once as keep their copies of the training set
                      (about 40 bytes a row with one predictor) within a quarter of the
                      memory the system reports free, bounded to 64 MiB .. 4 GiB and to a
                      quarter of an address-space limit; 64 MiB where the platform does not
                      report free memory; at least one call */
  cumulon_kreg_fn kreg;
  cumulon_progress_fn progress; /* NULL: none */
  void *progress_context;
  cumulon_interrupt_fn interrupt; /* NULL: never interrupted */
  void *interrupt_context;
} cumulon_kreg_options;

/* Gaussian, degree 0, one thread, no kreg, no callbacks. */
CUMULON_HOST_API void cumulon_kreg_options_init(cumulon_kreg_options *options);

/* Estimates at the npred rows of xpred (npred-by-ndim) from the n rows of x (n-by-ndim) and
 * their responses y.
 *   scale      NULL, or ndim finite values > 0: column k of x and xpred is divided by
 *              scale[k] before kreg sees it (one bandwidth per predictor: scale = those
 *              bandwidths, h = 1; cross-validation's choice: its scale, and h = the square of
 *              its bandwidth). NULL hands kreg the columns as they are.
 *   h          kreg's h itself (a bandwidth b on the scaled columns' scale is h = b * b, as
 *              the hosts form it; a host given h passes it as it is): finite and > 0.
 *   estimates  npred values; reasons npred codes (CUMULON_POINT_*), or NULL;
 *   counts     NULL, or CUMULON_POINT_REASONS counts of the points by reason.
 * Every point's value depends on that point alone: the same bits for any thread count and
 * any chunking. A degree-0 estimate is bit for bit what one kreg call gives for that point
 * (the kreg class of points; CUMULON_POINT_RESCALED points are the core's own).
 * Requirements: 1 <= n <= 2^31 - 1, 1 <= ndim <= 2^31 - 1, npred >= 0, x and y finite (also
 * after scaling), options->kreg not NULL, kernel 1..7, degree 0 or 1, threads >= 1; anything
 * else is CUMULON_HOST_BAD_ARGUMENT. Statuses: CUMULON_HOST_OK, _BAD_ARGUMENT, _NO_MEMORY,
 * _INTERRUPTED (estimates and reasons then partly written, counts zero). */
CUMULON_HOST_API int cumulon_kernel_estimates(const double *x, const double *y, int64_t n,
                                              int32_t ndim, const double *xpred, int64_t npred,
                                              const double *scale, double h,
                                              const cumulon_kreg_options *options,
                                              double *estimates, int32_t *reasons, int64_t *counts);

/* Flags of a cross-validated choice. */
enum {
  CUMULON_CV_CONSTANT = 1,  /* a predictor has no spread: no scale to choose on */
  CUMULON_CV_NO_WEIGHT = 2, /* every candidate leaves some held-out row without a fit */
  CUMULON_CV_SUBSAMPLE = 4  /* n > 20000: chosen on a subsample (host_rules.json) */
};

typedef struct cumulon_cv_result {
  double bandwidth;   /* for cumulon_kernel_estimates: h = bandwidth * bandwidth, with the scale
                         written; NaN when flags hold CONSTANT or NO_WEIGHT */
  double factor;      /* bandwidth in units of the predictors' standard deviations */
  double score;       /* the mean squared leave-one-out error at the choice (rows that took
                         part); for a subsample, at the subsample's own choice */
  int64_t rows;       /* the rows that took part */
  int32_t candidates; /* bandwidths scored */
  int32_t flags;
} cumulon_cv_result;

/* The bandwidth of a fit of options->degree (0: local constant, 1: local linear) by
 * least-squares leave-one-out cross-validation of that fit itself (host_rules.json,
 * bandwidth.cv). scale: ndim values written, the scale to pass with the bandwidth (1 for one
 * predictor, whose bandwidth is then in its units; each predictor's standard deviation for
 * several). options: kernel, degree, threads and callbacks; kreg is not used. A held-out row
 * without a fit at a candidate (no weight; for degree 1 also a singular window, as
 * CUMULON_POINT_SINGULAR, or Gaussian weights that sum below 2^-969) makes that candidate's
 * score +infinity, so it is never chosen (CUMULON_CV_NO_WEIGHT when none is left). The choice
 * depends on the rows' values only, never on their order, and is the same for any thread
 * count. Requirements as cumulon_kernel_estimates, and n >= 2. */
CUMULON_HOST_API int cumulon_bandwidth_cv(const double *x, const double *y, int64_t n, int32_t ndim,
                                          const cumulon_kreg_options *options, double *scale,
                                          cumulon_cv_result *result);

#ifdef __cplusplus
}
#endif

#endif
