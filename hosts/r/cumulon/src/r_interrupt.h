/* The host core's interrupt callback for R: R_CheckUserInterrupt jumps out of its caller
 * when the user has pressed Ctrl-C or Esc; under R_ToplevelExec the jump ends there instead,
 * so that it never crosses the core's C++ frames. The core gets a nonzero answer, joins its
 * threads, releases what it holds and returns its "interrupted" status, which the package's
 * R code raises as R's interrupt. The core asks only on the calling thread, R's. */
#ifndef CUMULON_R_INTERRUPT_H
#define CUMULON_R_INTERRUPT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t cumulon_r_interrupted(void *unused);

#ifdef __cplusplus
}
#endif

#endif
