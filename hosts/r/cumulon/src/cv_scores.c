/* The leave-one-out score of one candidate bandwidth: each row i of the m training rows is
 * held out and estimated by kreg from the other m - 1 rows, in their order; the score is the
 * mean squared error, +Inf from the first held-out row whose weights sum to zero (the rule
 * in host_rules.json, bandwidth.cv). One kreg call per held-out row, as the rule says; the
 * training copy without row i is kept up to date by moving one row per step. */
#include <R.h>
#include <R_ext/Utils.h>
#include <stddef.h>
#include <stdint.h>

#include "smoothel.h"

void cumulon_cv_score(double *x, double *y, int *m, int *ndim, int *kernel, double *h,
                      double *score) {
  const int rows = *m;
  const int dims = *ndim;
  if (rows < 2) {
    *score = R_PosInf;
    return;
  }
  const int32_t kept = rows - 1;
  const int32_t one = 1;
  double *xb = (double *)R_alloc((size_t)kept * (size_t)dims, sizeof(double));
  double *yb = (double *)R_alloc((size_t)kept, sizeof(double));
  double *at = (double *)R_alloc((size_t)dims, sizeof(double));
  /* Held out: row 0; kept: rows 1..m-1. */
  for (int r = 1; r < rows; r++) {
    for (int c = 0; c < dims; c++) xb[(r - 1) + (size_t)kept * c] = x[r + (size_t)rows * c];
    yb[r - 1] = y[r];
  }
  double sum = 0.0;
  for (int i = 0; i < rows; i++) {
    if (i > 0) {
      /* From "all but row i - 1" to "all but row i": position i - 1 now holds row i - 1. */
      for (int c = 0; c < dims; c++) xb[(i - 1) + (size_t)kept * c] = x[(i - 1) + (size_t)rows * c];
      yb[i - 1] = y[i - 1];
    }
    for (int c = 0; c < dims; c++) at[c] = x[i + (size_t)rows * c];
    /* kreg leaves the estimate unwritten when the weights sum to zero. */
    double est = NA_REAL;
    kreg(xb, yb, at, &est, &kept, &dims, &one, kernel, h);
    if (ISNAN(est)) {
      *score = R_PosInf;
      return;
    }
    const double d = y[i] - est;
    sum += d * d;
    if (i % 64 == 63) R_CheckUserInterrupt();
  }
  *score = sum / rows;
}
