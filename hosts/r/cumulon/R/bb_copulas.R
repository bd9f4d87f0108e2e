# The BB copula families as distributions, over the host core (hosts/native/bb_copulas.h,
# compiled into the package): the same statistics, and for a seed the same sample, as the
# Python package and depreport give.

# Every value of a parameter vector within the family's range, or an error naming it.
.bb_parameters <- function(value, name, family, call = sys.call(-1)) {
  if (!is.numeric(value) || length(value) < 1L) .cs_fail(call, "'%s' must be numeric", name)
  value <- as.double(value)
  rule <- family[[name]]
  bound <- as.double(rule[[2]])
  bad <- which(!is.finite(value) | !switch(rule[[1]], ">" = value > bound, ">=" = value >= bound))
  if (length(bad)) {
    .cs_fail(call, "'%s' must be finite and %s %g for %s, not %s", name, rule[[1]], bound,
             family$name, format(value[bad[1]]))
  }
  value
}

# A seed for the core: a whole number in 0..2^53 (every one a double holds exactly); NULL
# draws one from R's generator, so set.seed() fixes it.
.bb_seed <- function(seed, call = sys.call(-1)) {
  if (is.null(seed)) {
    return(floor(stats::runif(1L) * 2^21) * 2^32 + floor(stats::runif(1L) * 2^32))
  }
  if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed) || seed != round(seed) ||
      seed < 0 || seed > 2^53) {
    .cs_fail(call, "'seed' must be NULL or a single whole number in 0..2^53")
  }
  as.double(seed)
}

# Reports a status of the core (the arguments were checked before: only the data or the
# memory can fail here).
.bb_status <- function(value, call) {
  status <- attr(value, "status")
  if (status == 0L) {
    attr(value, "status") <- NULL
    return(value)
  }
  if (status == 5L) .cs_fail(call, "'x' and 'y' must hold at least 2 finite values each")
  if (status %in% 8:9) {
    .cs_fail(call, "'%s' is constant: its ranks carry nothing to fit a copula to",
             if (status == 8L) "x" else "y")
  }
  if (status == 7L) {
    # The core took the interrupt (inside R_ToplevelExec) and joined its threads: raised here.
    stop(structure(class = c("interrupt", "error", "condition"),
                   list(message = "interrupted by the user", call = call)))
  }
  if (status == 6L) .cs_fail(call, "the BB copula computation could not get its memory or threads")
  .cs_fail(call, "the host core refused the arguments (status %d)", status)
}

.bb_copula_values <- function(which, u, v, family, delta, theta, call) {
  fam <- .bb_family(family, call = call)
  delta <- .bb_parameters(delta, "delta", fam, call = call)
  theta <- .bb_parameters(theta, "theta", fam, call = call)
  u <- .cs_num(u, "u", na_ok = TRUE, call = call)
  v <- .cs_num(v, "v", na_ok = TRUE, call = call)
  lens <- c(length(u), length(v), length(delta), length(theta))
  n <- if (any(lens == 0L)) 0L else max(lens)
  if (any(n %% lens[lens > 0] != 0)) {
    .cs_fail(call, "the lengths of 'u', 'v', 'delta' and 'theta' must divide the longest")
  }
  u <- rep_len(u, n)
  v <- rep_len(v, n)
  out <- numeric(n)
  if (length(delta) == 1L && length(theta) == 1L) {
    groups <- list(seq_len(n))
    pars <- list(c(delta, theta))
  } else {  # one call per distinct parameter pair
    delta <- rep_len(delta, n)
    theta <- rep_len(theta, n)
    key <- paste(delta, theta)
    groups <- split(seq_len(n), factor(key, levels = unique(key)))
    pars <- lapply(groups, function(g) c(delta[g[1]], theta[g[1]]))
  }
  for (k in seq_along(groups)) {
    g <- groups[[k]]
    out[g] <- .bb_status(.Call(C_R_bb_copula, as.integer(fam$code), pars[[k]][1], pars[[k]][2],
                               as.integer(which), u[g], v[g]), call)
  }
  out
}

#' The BB copula families: distribution, density and simulation
#'
#' The copula \eqn{C(u, v) = \phi^{-1}(\phi(u) + \phi(v))} of the BB1, BB2, BB3, BB6 and BB7
#' families (Joe 1997), its density, and samples drawn by the conditional method, whose
#' inversion of \eqn{\phi'} is the library's [bb_inverse_dphi()] (settled in the host core
#' where the library's tolerances are not met).
#'
#' @param u,v points in \[0, 1\], recycled with `delta` and `theta` to the longest; outside
#'   the square, or NA, gives NaN.
#' @param n the number of points, 0 to 2^31 - 1.
#' @param family "BB1", "BB2", "BB3", "BB6" or "BB7" (any case), or the code 1, 2, 3, 6 or 7.
#' @param delta,theta the family parameters, finite: BB1 theta > 0, delta >= 1; BB2
#'   theta > 0, delta > 0; BB3 theta >= 1, delta > 0; BB6 theta >= 1, delta >= 1; BB7
#'   theta >= 1, delta > 0. Single numbers for `rbb()`; vectors elsewhere.
#' @param log `TRUE` for the log-density, formed in logs (finite in the corners where the
#'   density under- or overflows).
#' @param seed `NULL` (a seed drawn from R's generator, so [set.seed()] fixes the sample) or
#'   a whole number in 0..2^53. The same seed gives the same sample as the Python package's
#'   `cumulon.bb.rvs(n, family, delta, theta, random_state = seed)`.
#' @param cores threads of the host core; the sample does not depend on their number.
#' @return `pbb()`, `dbb()`: a numeric vector. `rbb()`: an n x 2 matrix with columns `u`
#'   and `v`, each uniform on (0, 1).
#' @examples
#' uv <- rbb(500, "BB1", delta = 1.5, theta = 1, seed = 42)
#' pbb(0.3, 0.6, "BB1", 1.5, 1)
#' dbb(c(0.2, 0.5), 0.5, "bb7", delta = 1, theta = 1.5, log = TRUE)
#' @name bb_copula
NULL

#' @rdname bb_copula
#' @export
pbb <- function(u, v, family, delta, theta) {
  .bb_copula_values(0L, u, v, family, delta, theta, sys.call())
}

#' @rdname bb_copula
#' @export
dbb <- function(u, v, family, delta, theta, log = FALSE) {
  call <- sys.call()
  if (!is.logical(log) || length(log) != 1L || is.na(log)) {
    .cs_fail(call, "'log' must be TRUE or FALSE")
  }
  .bb_copula_values(if (log) 2L else 1L, u, v, family, delta, theta, call)
}

#' @rdname bb_copula
#' @export
rbb <- function(n, family, delta, theta, seed = NULL, cores = 1L) {
  call <- sys.call()
  n <- .cs_int(n, "n", 0L, call = call)
  fam <- .bb_family(family, call = call)
  delta <- .bb_parameter(delta, "delta", fam, call = call)
  theta <- .bb_parameter(theta, "theta", fam, call = call)
  seed <- .bb_seed(seed, call)
  cores <- .cs_int(cores, "cores", 1L, call = call)
  out <- .bb_status(.Call(C_R_bb_simulate, as.integer(fam$code), delta, theta, n, seed, cores),
                    call)
  colnames(out) <- c("u", "v")
  out
}

.bb_dependence <- function(family, delta, theta, call) {
  fam <- .bb_family(family, call = call)
  delta <- .bb_parameters(delta, "delta", fam, call = call)
  theta <- .bb_parameters(theta, "theta", fam, call = call)
  n <- max(length(delta), length(theta))
  if (n %% length(delta) != 0 || n %% length(theta) != 0) {
    .cs_fail(call, "the lengths of 'delta' and 'theta' must divide the longer")
  }
  .bb_status(.Call(C_R_bb_dependence, as.integer(fam$code), rep_len(delta, n),
                   rep_len(theta, n)), call)
}

#' Kendall's tau and tail dependence of the BB copula families
#'
#' Kendall's tau (BB1's closed form \eqn{1 - 2/(\delta(\theta + 2))}, quadrature to about
#' 1e-13 for the others) and the lower and upper tail dependence coefficients
#' \eqn{\lambda_L = \lim_{u \to 0} C(u, u)/u},
#' \eqn{\lambda_U = \lim_{u \to 1} (1 - 2u + C(u, u))/(1 - u)}.
#'
#' @inheritParams bb_copula
#' @param delta,theta the family parameters (see [pbb()]), recycled to the longer.
#' @return `bb_tau()`: a numeric vector. `bb_tail()`: a matrix with columns `lower` and
#'   `upper`, one row per parameter pair (a named vector for one pair).
#' @examples
#' bb_tau("BB1", delta = c(1, 2), theta = 1)
#' bb_tail("BB7", 1.2, 1.5)
#' @export
bb_tau <- function(family, delta, theta) {
  .bb_dependence(family, delta, theta, sys.call())[, 1]
}

#' @rdname bb_tau
#' @export
bb_tail <- function(family, delta, theta) {
  out <- .bb_dependence(family, delta, theta, sys.call())[, 2:3, drop = FALSE]
  colnames(out) <- c("lower", "upper")
  if (nrow(out) == 1L) out[1, ] else out
}

.bb_fit_fields <- c("delta", "theta", "se_delta", "se_theta", "covariance", "loglik", "aic",
                    "tau", "lower", "upper", "evaluations", "at_boundary")

.bb_fit_object <- function(fam, raw, x, y, call) {
  r <- stats::setNames(as.list(raw[seq_along(.bb_fit_fields)]), .bb_fit_fields)
  est <- c(delta = r$delta, theta = r$theta)
  v <- matrix(c(r$se_delta^2, r$covariance, r$covariance, r$se_theta^2), 2L, 2L,
              dimnames = list(names(est), names(est)))
  structure(list(family = fam$name, code = as.integer(fam$code), coefficients = est,
                 se = c(delta = r$se_delta, theta = r$se_theta), vcov = v,
                 loglik = r$loglik, aic = r$aic, tau = r$tau,
                 tail = c(lower = r$lower, upper = r$upper), n = length(x),
                 at_boundary = r$at_boundary != 0, evaluations = as.integer(r$evaluations),
                 x = x, y = y, call = call),
            class = "bb_fit")
}

.bb_families <- function(family, call) {
  if (is.character(family) && length(family) == 1L && !is.na(family) &&
      tolower(family) == "all") {
    family <- vapply(.rules$bb$table, function(f) as.integer(f$code), 0L)
  }
  if (!(is.character(family) || is.numeric(family) || is.list(family)) || length(family) < 1L) {
    .cs_fail(call, "'family' must be \"all\" or one or more of BB1, BB2, BB3, BB6, BB7")
  }
  fams <- lapply(family, .bb_family, call = call)
  fams[!duplicated(vapply(fams, function(f) f$name, ""))]
}

#' Fit BB copula families by maximum pseudo-likelihood
#'
#' The data are taken to their pseudo-observations \eqn{R_i/(n + 1)} (mid-ranks for ties),
#' so only their ranks matter. The search is Nelder-Mead on the logarithms of each
#' parameter's distance from its lower bound, started from the inversion of Kendall's tau and
#' the empirical tail dependence. The standard errors are rank-corrected: the sandwich
#' variance of maximum pseudo-likelihood (Genest, Ghoudi and Rivest 1995), the information's
#' inverse around the covariance of the scores corrected for the ranks' own variability,
#' which the plain observed information leaves out (it understates the spread most for BB2
#' and BB3). An interrupt (Ctrl-C, Esc) stops the search between its iterations.
#'
#' @param x,y paired finite values, at least 2, neither constant; or `x` a two-column matrix
#'   or data frame and `y` `NULL`.
#' @param family `"all"` (the default), one family, or a vector of families ("BB1" .. "BB7",
#'   any case, or their codes).
#' @return For one family, an object of class `bb_fit` with methods [print()], [summary()],
#'   [coef()], [vcov()], [logLik()] (hence [AIC()] and [BIC()]) and [nobs()]; its elements
#'   `family`, `coefficients`, `se`, `vcov`, `loglik`, `aic`, `tau` (the fit's Kendall's
#'   tau), `tail` (lower, upper), `n`, `at_boundary` (an estimate at the edge of its range,
#'   where the standard errors do not hold) and the data `x`, `y`. For several, an object of
#'   class `bb_fit_list`: a list of `bb_fit` sorted by AIC, the best first, printed as a
#'   table with the best marked; its [summary()] is the best fit's. With negative dependence in
#'   the data (Kendall's tau-b below 0) a warning says that the BB families model positive
#'   dependence only (fit `x` and `-y`).
#' @seealso [bb_gof()] to test the fitted family.
#' @examples
#' uv <- rbb(1000, "BB7", delta = 1, theta = 1.5, seed = 1)
#' fits <- bb_fit(uv)
#' fits
#' summary(fits[[1]])
#' AIC(bb_fit(uv, family = "BB1"))
#' @importFrom stats coef vcov logLik nobs AIC BIC
#' @export
bb_fit <- function(x, y = NULL, family = "all") {
  call <- sys.call()
  # As cor.test() names its data, for the test's data.name.
  data_name <- if (is.null(y)) deparse1(substitute(x)) else
    paste(deparse1(substitute(x)), "and", deparse1(substitute(y)))
  if (is.null(y)) {
    if (is.data.frame(x)) x <- as.matrix(x)
    if (length(dim(x)) != 2L || ncol(x) != 2L) {
      .cs_fail(call, "'x' must be a two-column matrix when 'y' is not given")
    }
    y <- x[, 2]
    x <- x[, 1]
  }
  xy <- .cs_pair(x, y, 2L, call = call)
  if (!all(is.finite(xy$x))) .cs_fail(call, "'x' must be finite")
  if (!all(is.finite(xy$y))) .cs_fail(call, "'y' must be finite")
  fams <- .bb_families(family, call)
  fits <- lapply(fams, function(f) {
    raw <- .bb_status(.Call(C_R_bb_fit, as.integer(f$code), xy$x, xy$y), call)
    fit <- .bb_fit_object(f, raw, xy$x, xy$y, call)
    fit$data_name <- data_name
    fit
  })
  if (kendall_tau(xy$x, xy$y) < 0) warning(simpleWarning(.rules$bb$negative_dependence, call))
  if (length(fits) == 1L && length(family) == 1L && tolower(family) != "all") return(fits[[1]])
  fits <- fits[order(vapply(fits, function(f) f$aic, 0))]
  names(fits) <- vapply(fits, function(f) f$family, "")
  structure(fits, class = "bb_fit_list")
}

#' @export
print.bb_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(sprintf("%s copula fitted by maximum pseudo-likelihood to %d points\n", x$family, x$n))
  print(rbind(estimate = x$coefficients, se = x$se), digits = digits)
  cat(sprintf("log-likelihood %s, AIC %s; Kendall's tau %s, tail dependence %s (lower), %s (upper)\n",
              format(x$loglik, digits = digits), format(x$aic, digits = digits),
              format(x$tau, digits = digits), format(x$tail[["lower"]], digits = digits),
              format(x$tail[["upper"]], digits = digits)))
  if (x$at_boundary) cat("An estimate is at the edge of its range: the standard errors do not hold.\n")
  invisible(x)
}

#' @export
summary.bb_fit <- function(object, ...) {
  est <- object$coefficients
  z <- cbind(Estimate = est, `Std. Error` = object$se)
  structure(list(family = object$family, coefficients = z, vcov = object$vcov,
                 loglik = object$loglik, aic = object$aic, tau = object$tau,
                 data_tau = kendall_tau(object$x, object$y),
                 tail = object$tail, n = object$n, at_boundary = object$at_boundary),
            class = "summary.bb_fit")
}

#' @export
print.summary.bb_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat(sprintf("%s copula, maximum pseudo-likelihood, %d points\n\n", x$family, x$n))
  print(x$coefficients, digits = digits)
  cat(sprintf("\nlog-likelihood %s on 2 df, AIC %s\n", format(x$loglik, digits = digits),
              format(x$aic, digits = digits)))
  cat(sprintf("Kendall's tau: fitted %s, data (tau-b) %s\n", format(x$tau, digits = digits),
              format(x$data_tau, digits = digits)))
  cat(sprintf("tail dependence: lower %s, upper %s\n", format(x$tail[["lower"]], digits = digits),
              format(x$tail[["upper"]], digits = digits)))
  if (x$at_boundary) cat("An estimate is at the edge of its range: the standard errors do not hold.\n")
  invisible(x)
}

# The best fit's summary: the list's own table is what print() shows.
#' @export
summary.bb_fit_list <- function(object, ...) summary(object[[1L]], ...)

#' @export
coef.bb_fit <- function(object, ...) object$coefficients

#' @export
vcov.bb_fit <- function(object, ...) object$vcov

#' @export
logLik.bb_fit <- function(object, ...) {
  structure(object$loglik, df = 2L, nobs = object$n, class = "logLik")
}

#' @export
nobs.bb_fit <- function(object, ...) object$n

#' @export
print.bb_fit_list <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  # Each estimate with its standard error in one column, so that the table stays narrow.
  est <- function(f, p) {
    sprintf("%s (%s)", format(f$coefficients[[p]], digits = digits),
            format(f$se[[p]], digits = 2L))
  }
  num <- function(v) format(v, digits = digits)
  tab <- data.frame(
    `delta (se)` = vapply(x, est, "", "delta"),
    `theta (se)` = vapply(x, est, "", "theta"),
    loglik = num(vapply(x, function(f) f$loglik, 0)),
    AIC = num(vapply(x, function(f) f$aic, 0)),
    tau = num(vapply(x, function(f) f$tau, 0)),
    lower = num(vapply(x, function(f) f$tail[["lower"]], 0)),
    upper = num(vapply(x, function(f) f$tail[["upper"]], 0)),
    check.names = FALSE)
  rownames(tab) <- paste0(ifelse(seq_along(x) == 1L, "* ", "  "), names(x),
                          ifelse(vapply(x, function(f) f$at_boundary, NA), " +", "  "))
  n <- if (length(x)) x[[1]]$n else 0L
  cat(sprintf("BB copula fits to %d points, by AIC (* the best):\n", n))
  print(tab, right = TRUE)
  if (any(vapply(x, function(f) f$at_boundary, NA))) {
    cat("+ an estimate at the edge of its range: its standard errors do not hold\n")
  }
  invisible(x)
}

#' Goodness-of-fit test of a fitted BB copula family
#'
#' The Cramer-von Mises statistic \eqn{S_n = \sum_i (C_n(U_i, V_i) - C_\theta(U_i, V_i))^2}
#' between the empirical copula of the pseudo-observations and the fitted copula, with a
#' parametric bootstrap: each replicate simulates n points from the fit, refits the family
#' and recomputes \eqn{S_n}; the p-value is \eqn{(1 + \#\{S^* \ge S_n\})/(B + 1)}.
#' With ties in the data, each replicate takes the data's pseudo-observations in the order
#' of its simulated values, so it has the data's ties (a sample without them would lie
#' closer to its fit than tied data can, and every true family would be rejected).
#' Replicate r draws from its own stream of the seed, so the p-value does not depend on
#' `cores`. An interrupt (Ctrl-C, Esc) stops the bootstrap between replicates or within a
#' refit, every thread joined.
#'
#' @param fit a `bb_fit` from [bb_fit()] (a `bb_fit_list`: its best fit).
#' @param nboot bootstrap replicates B, 1 to 2^31 - 1.
#' @param seed `NULL` (drawn from R's generator) or a whole number in 0..2^53.
#' @param cores threads of the host core.
#' @return An object of class `htest`: `statistic` (S_n), `p.value`, `parameter` (the
#'   replicates), `estimate` (delta, theta), `method`, `data.name`.
#' @examples
#' uv <- rbb(300, "BB6", delta = 1.5, theta = 2, seed = 3)
#' bb_gof(bb_fit(uv, family = "BB6"), nboot = 19, seed = 1)
#' @export
bb_gof <- function(fit, nboot = 200L, seed = NULL, cores = 1L) {
  call <- sys.call()
  if (inherits(fit, "bb_fit_list")) {
    if (!length(fit)) .cs_fail(call, "'fit' holds no fit")
    fit <- fit[[1]]
  }
  if (!inherits(fit, "bb_fit")) .cs_fail(call, "'fit' must be a bb_fit from bb_fit()")
  nboot <- .cs_int(nboot, "nboot", 1L, call = call)
  seed <- .bb_seed(seed, call)
  cores <- .cs_int(cores, "cores", 1L, call = call)
  # The fit's data again: a fit object is a list a user may have changed.
  xy <- .cs_pair(fit$x, fit$y, 2L, call = call)
  raw <- .bb_status(.Call(C_R_bb_gof, fit$code, xy$x, xy$y, nboot, seed, cores), call)
  k <- length(.bb_fit_fields)
  structure(list(statistic = c(S_n = raw[k + 1L]), parameter = c(replicates = nboot),
                 p.value = raw[k + 2L], estimate = c(delta = raw[1], theta = raw[2]),
                 method = sprintf("Cramer-von Mises goodness-of-fit test of the %s copula (parametric bootstrap)",
                                  fit$family),
                 data.name = if (is.character(fit$data_name)) fit$data_name else
                   paste(deparse(fit$call, width.cutoff = 60L)[1], "data")),
            class = "htest")
}
