// The .C entries of kernel regression: the host core's estimates and cross-validation
// (native/src/kernel_regression.cpp, copied in from hosts/native by build-package) with the
// package's own kreg handed in. The core's threads call kreg only; the interrupt check runs
// on R's thread between chunks, inside R_ToplevelExec, so that an interrupt never jumps
// across C++ frames: the call then ends with CUMULON_HOST_INTERRUPTED and R raises it.
#include "kernel_regression.h"

#include <R.h>
#include <Rinternals.h>

#include <cstdint>

#include "r_interrupt.h"
#include "smoothel.h"

namespace {

cumulon_kreg_options optionsFor(int kernel, int degree, int threads) {
  cumulon_kreg_options o;
  cumulon_kreg_options_init(&o);
  o.kernel = kernel;
  o.degree = degree;
  o.threads = threads;
  o.kreg = &kreg;
  o.interrupt = cumulon_r_interrupted;
  return o;
}

}  // namespace

// x: n-by-ndim; xpred: npred-by-ndim; scale: ndim values, read when *useScale is 1.
// estimates and reasons: npred each; status: the core's status.
extern "C" void cumulon_r_kernel_estimates(const double *x, const double *y, const int *n,
                                           const int *ndim, const double *xpred, const int *npred,
                                           const double *scale, const int *useScale,
                                           const double *h, const int *kernel, const int *degree,
                                           const int *threads, double *estimates, int *reasons,
                                           int *status) {
  const cumulon_kreg_options o = optionsFor(*kernel, *degree, *threads);
  *status = cumulon_kernel_estimates(x, y, *n, *ndim, xpred, *npred, *useScale ? scale : nullptr,
                                     *h, &o, estimates, reasons, nullptr);
}

// degree: the fit cross-validated; scale: ndim values written; result: bandwidth, factor,
// score, rows, candidates, flags.
extern "C" void cumulon_r_bandwidth_cv(const double *x, const double *y, const int *n,
                                       const int *ndim, const int *kernel, const int *degree,
                                       const int *threads, double *scale, double *result,
                                       int *status) {
  const cumulon_kreg_options o = optionsFor(*kernel, *degree, *threads);
  cumulon_cv_result r;
  *status = cumulon_bandwidth_cv(x, y, *n, *ndim, &o, scale, &r);
  result[0] = r.bandwidth;
  result[1] = r.factor;
  result[2] = r.score;
  result[3] = static_cast<double>(r.rows);
  result[4] = r.candidates;
  result[5] = r.flags;
}
