// The exports of libsmoothel: thin shims. kreg reads its counts, kernel code and bandwidth
// once into locals (the caller's h is never written) and hands them to the core with the
// standard allocator; nothing else happens here, and no exception can cross into the host
// (the core throws none).
#include "kreg.h"
#include "kreg_window.h"
#include "smoothel.h"

extern "C" {

SMOOTHEL_EXPORT void SMOOTHEL_CALL kreg(const double *x, const double *y, const double *xpred,
                                        double *ypred, const int32_t *n, const int32_t *ndim,
                                        const int32_t *npred, const int32_t *kernel,
                                        const double *h) {
  const int32_t trainCount = *n;
  const int32_t dims = *ndim;
  const int32_t predCount = *npred;
  const int32_t code = *kernel;
  const double bandwidth = *h;
  // The pair loop on the widest vector registers this processor has, several prediction
  // points at a time (kreg_simd.h), over the training points inside the kernel's support
  // where it has one (kreg_window.h): the same bits as the plain loop.
  smoothel::kregCore(x, y, xpred, ypred, trainCount, dims, predCount, code, bandwidth,
                     smoothel::standardAllocator(), smoothel::kregPairs);
}

// Nothing to set up or tear down for any reason: loading never fails on our account.
SMOOTHEL_EXPORT smoothel_bool SMOOTHEL_ENTRY_CALL DllMain(void * /*module*/,
                                                          smoothel_reason /*reason*/,
                                                          void * /*reserved*/) {
  return 1;
}

}  // extern "C"
