#' Invert the first derivative of a BB-family generator
#'
#' For each target y, Newton's method (safeguarded to stay in \[0, 1\]) seeks the t with
#' phi'(t) = y, phi the generator of the BB1, BB2, BB3, BB6 or BB7 copula family with
#' parameters delta and theta. phi' is negative on (0, 1), so only negative targets have a
#' solution. The first target starts from t = 0.5 and every later one from the solution of
#' the target before it, so sorted targets converge fastest.
#'
#' @param y numeric targets, finite.
#' @param family "BB1", "BB2", "BB3", "BB6" or "BB7" (any case), or the code 1, 2, 3, 6 or 7.
#' @param delta,theta the family parameters, finite: BB1 theta > 0, delta >= 1; BB2
#'   theta > 0, delta > 0; BB3 theta >= 1, delta > 0; BB6 theta >= 1, delta >= 1; BB7
#'   theta >= 1, delta > 0.
#' @param tol_step,tol_resid positive finite tolerances for the step and the residual;
#'   NULL for the default, 1e-10.
#' @param max_iter iteration limit per target, 1 to 2^31 - 1; NULL for the default, 100.
#' @return A data frame with `y`, `solution` and `status`: 1 both tolerances met, 2 the step
#'   became small but the residual did not, 3 the passes ended on the residual test alone, 0
#'   the iteration limit was reached.
#' @examples
#' bb_inverse_dphi(c(-2, -1, -0.5), family = "BB1", delta = 1.5, theta = 0.8)
#' @export
bb_inverse_dphi <- function(y, family, delta, theta,
                            tol_step = NULL, tol_resid = NULL, max_iter = NULL) {
  call <- sys.call()
  y <- .cs_num(y, "y")
  if (any(!is.finite(y))) .cs_fail(call, "'y' must be finite")
  fam <- .bb_family(family)
  delta <- .bb_parameter(delta, "delta", fam)
  theta <- .bb_parameter(theta, "theta", fam)
  # NULL: the defaults of the host rules (1e-10, 1e-10, 100).
  if (is.null(tol_step)) tol_step <- .rules$bb$tol_step$default
  if (is.null(tol_resid)) tol_resid <- .rules$bb$tol_resid$default
  if (is.null(max_iter)) max_iter <- .rules$bb$max_iter$default
  tol_step <- .cs_scalar(tol_step, "tol_step")
  tol_resid <- .cs_scalar(tol_resid, "tol_resid")
  if (tol_step <= 0) .cs_fail(call, "'tol_step' must be positive")
  if (tol_resid <= 0) .cs_fail(call, "'tol_resid' must be positive")
  # The library takes any count up to INT32_MAX (its iteration counter saturates).
  max_iter <- .cs_int(max_iter, "max_iter", .rules$bb$max_iter$min, .rules$bb$max_iter$max)
  out <- .C(C_inverseDerivPhiBB, target = y, ntarget = length(y), delta = delta, theta = theta,
            solution = rep(NaN, length(y)), family = as.integer(fam$code), tolStep = tol_step,
            tolResid = tol_resid, maxIter = max_iter, status = rep(NA_integer_, length(y)),
            NAOK = TRUE)
  data.frame(y = y, solution = out$solution, status = out$status)
}
