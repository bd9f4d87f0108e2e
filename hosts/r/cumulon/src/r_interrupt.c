/*
 * Polls for a user interrupt and reports it as a nonzero return value.
 */
#include "r_interrupt.h"

#include <R.h>
#include <Rinternals.h>

static void checkInterrupt(void *unused) {
  (void)unused;
  R_CheckUserInterrupt();
}

int32_t cumulon_r_interrupted(void *unused) {
  (void)unused;
  return !R_ToplevelExec(checkInterrupt, NULL);
}
