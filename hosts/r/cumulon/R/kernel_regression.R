# Kernel regression through the host core (native/src/kernel_regression.h, called by
# src/kernel_regression.cpp with the package's kreg): Nadaraya-Watson estimates and local
# linear fits, a bandwidth per predictor, the cross-validated bandwidth, and the points
# without weight found and counted before kreg sees them (so kreg never prints). Here the
# arguments are checked and the points cut into chunks: R takes an interrupt and moves a
# progress bar between chunks, and each chunk runs on `cores` threads of the core.

# Pairs of training and prediction points per core call and thread: a few tenths of a
# second of work at most, so an interrupt is taken soon, while each call's own set-up (the
# core lays out every training row) stays a few per cent of the work. And at least 1024
# points a call, as the Python package takes: each call sorts the training rows, and each of
# its kreg calls copies them, which at 2e5 rows weighs more than the pairs of a few hundred
# points (at 671 points a call, 2^27 pairs, the R package took 1.4 to 1.5 times the Python
# package's time on the same problem).
.cs_pairs_per_chunk <- 2^27
.cs_min_points_per_chunk <- 1024

# The core's reason codes (CUMULON_POINT_*) and statuses (CUMULON_HOST_*).
.cs_no_support <- 1L
.cs_underflow <- 2L
.cs_singular <- 5L

.cs_core_status <- function(status, call) {
  if (status == 3L) {
    # The core took the interrupt between chunks (inside R_ToplevelExec): raised here.
    stop(structure(class = c("interrupt", "error", "condition"),
                   list(message = "interrupted by the user", call = call)))
  }
  if (status == 2L) .cs_fail(call, "not enough memory (or no thread could be started)")
  if (status != 0L) .cs_fail(call, "the host core refused the arguments (status %d)", status)
}

# The estimates at the rows of xpred, in chunks of rows, each chunk on `cores` threads:
# list(estimate, reason), the reason the core's code for each point.
.cs_kreg <- function(x, y, xpred, code, h, scale = NULL, degree = 0L, cores = 1L,
                     progress = FALSE, pairs_per_chunk = .cs_pairs_per_chunk,
                     min_points = .cs_min_points_per_chunk, call = sys.call(-1)) {
  npred <- nrow(xpred)
  size <- max(1L, min(npred, max(min_points, floor(cores * pairs_per_chunk / max(1, nrow(x))))))
  chunks <- split(seq_len(npred), ceiling(seq_len(npred) / size))
  est <- rep(NaN, npred)
  reason <- integer(npred)
  bar <- NULL
  if (progress && length(chunks) > 1L) {
    bar <- utils::txtProgressBar(min = 0, max = npred, style = 3)
    on.exit(close(bar))
  }
  done <- 0
  for (at in chunks) {
    out <- .C(C_cumulon_r_kernel_estimates, x = x, y = y, n = nrow(x), ndim = ncol(x),
              xpred = xpred[at, , drop = FALSE], npred = length(at),
              scale = if (is.null(scale)) 1 else as.double(scale),
              use_scale = as.integer(!is.null(scale)), h = h, kernel = code,
              degree = as.integer(degree), threads = as.integer(cores),
              estimates = double(length(at)), reasons = integer(length(at)),
              status = 0L)
    .cs_core_status(out$status, call)
    est[at] <- out$estimates
    reason[at] <- out$reasons
    done <- done + length(at)
    if (!is.null(bar)) utils::setTxtProgressBar(bar, done)
  }
  list(estimate = est, reason = reason)
}

.cs_zero_reason <- function(code) {
  r <- .rules$zero_weight_sum
  if (code == .cs_gaussian_code()) r$reason_gaussian else r$reason_compact
}

.cs_gaussian_code <- function() {
  tab <- .kernel_table()
  tab$code[tab$spelling == "gaussian"]
}

# One warning for the whole call, with the counts of the points that have no estimate.
.cs_warn_points <- function(reason, code) {
  zero <- which(reason == .cs_no_support | reason == .cs_underflow)
  singular <- which(reason == .cs_singular)
  parts <- character(0)
  if (length(zero)) {
    parts <- c(parts, sprintf("kernel weights sum to zero at %d prediction point(s) (the first: %d): %s",
                              length(zero), zero[1], .cs_zero_reason(code)))
  }
  if (length(singular)) {
    parts <- c(parts, sprintf("the local linear fit is singular at %d prediction point(s) (the first: %d): the weighted predictors there do not span a line (plane, ...)",
                              length(singular), singular[1]))
  }
  if (length(parts)) {
    warning(paste0(paste(parts, collapse = "; "), "; their estimates are NaN"), call. = FALSE)
  }
}

# The bandwidth in the core's terms: list(scale = NULL or one value per column, h = kreg's
# h on the scaled columns, bandwidth = what the user reads (one value, or one per
# predictor), from = "cross-validation" or "given", score = the cross-validation score).
.cs_bandwidth <- function(x, y, code, bandwidth, h, bandwidth_given, cores, call, degree = 0L) {
  ndim <- ncol(x)
  if (!is.null(h)) {
    if (bandwidth_given) .cs_fail(call, "give 'bandwidth' or 'h', not both")
    h <- .cs_scalar(h, "h", call = call)
    if (!is.finite(h) || h <= 0) .cs_fail(call, "'h' must be positive and finite")
    return(list(scale = NULL, h = h, bandwidth = sqrt(h), from = "given", score = NA_real_))
  }
  if (identical(bandwidth, "cv")) return(.cs_select_bandwidth(x, y, code, cores, call, degree))
  if (!is.numeric(bandwidth) || !(length(bandwidth) %in% c(1L, ndim)) || anyNA(bandwidth)) {
    .cs_fail(call, "'bandwidth' must be a positive number, one per predictor (%d), or \"cv\"", ndim)
  }
  bandwidth <- as.double(bandwidth)
  sq <- bandwidth * bandwidth
  if (any(!is.finite(bandwidth) | bandwidth <= 0 | !is.finite(sq) | sq <= 0)) {
    .cs_fail(call, "'bandwidth' must be positive and finite, with a positive finite square")
  }
  if (length(bandwidth) == 1L) {
    return(list(scale = NULL, h = sq, bandwidth = bandwidth, from = "given", score = NA_real_))
  }
  # Each column on its own bandwidth: the columns divided by theirs, kreg's h = 1 on them.
  names(bandwidth) <- colnames(x)
  list(scale = bandwidth, h = 1, bandwidth = bandwidth, from = "given", score = NA_real_)
}

.cs_degree <- function(degree, call) {
  if (!is.numeric(degree) || length(degree) != 1L || is.na(degree) || !(degree %in% c(0, 1))) {
    .cs_fail(call, "'degree' must be 0 (local constant) or 1 (local linear)")
  }
  as.integer(degree)
}

.cs_xpred <- function(xpred, ndim, call) {
  if (is.null(dim(xpred)) && !is.data.frame(xpred) && ndim > 1L) {
    nm <- NULL
    xpred <- matrix(.cs_num(xpred, "xpred", call = call), nrow = 1L)
  } else {
    nm <- if (is.null(dim(xpred)) && !is.data.frame(xpred)) names(xpred) else rownames(xpred)
    # A data frame's automatic row names are no names.
    if (is.data.frame(xpred) && .row_names_info(xpred) < 0L) nm <- NULL
  }
  xpred <- .cs_matrix(xpred, "xpred", call = call)
  if (ncol(xpred) != ndim) .cs_fail(call, "'xpred' must have %d column(s), as 'x' has", ndim)
  list(points = xpred, names = nm)
}

#' Kernel regression: Nadaraya-Watson and local linear
#'
#' The kernel-weighted mean of the responses y at each prediction point (`degree = 0`,
#' Nadaraya-Watson), or the value there of the line (plane, ...) fitted by weighted least
#' squares (`degree = 1`, local linear), the weight of a training point being the kernel of
#' its Euclidean distance d from the prediction point: for "uniform", "cosine",
#' "triangular", "epanechnikov", "biweight", "triweight" the shapes 1/2, cos(pi u / 2),
#' 1 - u, 1 - u^2, (1 - u^2)^2, (1 - u^2)^3 of u = d / bandwidth for u < 1 (0 beyond), and
#' for "gaussian" exp(-u^2 / 2). A local constant estimate is bit for bit the library's
#' (smoothel's kreg). For a fit object with `predict()`, `fitted()`, `residuals()`,
#' `summary()` and `plot()`, see [kernel_fit()].
#'
#' The bandwidth is in the predictors' units: the support radius of the kernels with a
#' cut-off, the standard deviation of the Gaussian; one number, or one per predictor (each
#' column is then divided by its own). `h = bandwidth^2` may be given instead.
#' `bandwidth = "cv"` (the default when neither is given) chooses one by least-squares
#' leave-one-out cross-validation of the fit itself (local constant or local linear, as
#' `degree`), see [select_bandwidth()].
#'
#' A prediction point whose weights all vanish (no training point within the bandwidth, or
#' Gaussian weights that all underflow), or where a local linear fit is singular, is NaN;
#' one warning per call gives their count and the reason; every other point is estimated.
#'
#' The prediction points are handled in chunks: an interrupt (Ctrl-C, Esc) stops the call
#' between two chunks. `cores` threads share each chunk; the estimates are the same bits
#' for every number of cores.
#'
#' @param x training points: a numeric vector (one predictor) or a matrix or data frame, one
#'   row per point; finite.
#' @param y responses, one per training point; finite.
#' @param xpred prediction points, with as many columns as `x` (a vector is one column when
#'   `x` has one, else a single point); finite. By default the training points.
#' @param bandwidth a positive number in the predictors' units, one per predictor, or "cv".
#' @param kernel kernel name: "uniform" (alias "rectangular"), "cosine", "triangular",
#'   "epanechnikov", "biweight" ("quartic"), "triweight" or "gaussian" ("normal"), any case,
#'   or a prefix that names one kernel only.
#' @param h the squared bandwidth, instead of `bandwidth`.
#' @param degree 0 (local constant, Nadaraya-Watson) or 1 (local linear).
#' @param cores number of threads.
#' @param progress show a progress bar ([utils::txtProgressBar()]) for long calls.
#' @return A numeric vector of estimates, one per prediction point, named by the names (row
#'   names) of `xpred`; when the bandwidth was chosen by cross-validation, its attribute
#'   "bandwidth" holds the choice (one value per predictor for several).
#' @examples
#' at <- c(2, 3, 4, 5)
#' kernel_regression(faithful$eruptions, faithful$waiting, at, bandwidth = 0.3)
#' fit <- kernel_regression(faithful$eruptions, faithful$waiting, at, bandwidth = "cv")
#' attr(fit, "bandwidth")
#' kernel_regression(faithful$eruptions, faithful$waiting, at, bandwidth = 0.3, degree = 1)
#' @export
kernel_regression <- function(x, y, xpred = x, bandwidth = "cv", kernel = "gaussian", h = NULL,
                              degree = 0, cores = 1L, progress = FALSE) {
  call <- sys.call()
  x <- .cs_matrix(x, "x")
  y <- .cs_num(y, "y")
  if (any(!is.finite(y))) .cs_fail(call, "'y' must be finite")
  n <- nrow(x)
  ndim <- ncol(x)
  if (n < 1L) .cs_fail(call, "'x' must hold at least one training point")
  if (ndim < 1L) .cs_fail(call, "'x' must have at least one column")
  if (length(y) != n) .cs_fail(call, "'y' must have one value per row of 'x' (%d)", n)
  at <- .cs_xpred(xpred, ndim, call)
  code <- .kernel_code(kernel)
  degree <- .cs_degree(degree, call)
  cores <- .cs_threads(cores, call)
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    .cs_fail(call, "'progress' must be TRUE or FALSE")
  }
  bw <- .cs_bandwidth(x, y, code, bandwidth, h, !missing(bandwidth), cores, call, degree)
  fit <- .cs_kreg(x, y, at$points, code, bw$h, bw$scale, degree, cores, progress, call = call)
  .cs_warn_points(fit$reason, code)
  est <- fit$estimate
  names(est) <- at$names
  if (bw$from == "cross-validation") attr(est, "bandwidth") <- bw$bandwidth
  est
}

# Threads for the core: a whole number >= 1 (the core's threads run on every platform).
.cs_threads <- function(cores, call) .cs_int(cores, "cores", 1L, call = call)

#' Bandwidth by least-squares cross-validation
#'
#' The bandwidth that every host of the libraries chooses for `bandwidth = "cv"`
#' (host_rules.json, bandwidth.cv.core): each row is estimated by the fit of the given
#' `degree` (local constant or local linear) from all the others, and the bandwidth with the
#' least mean squared error is chosen, from a grid of 2 down to 2^-9 standard deviations
#' refined by parabolic steps. A bandwidth that leaves some row without an estimate (no
#' weight; for the local linear fit also too few distinct points in reach to fit a line) is
#' never chosen. All rows up to 20,000 take part; above, a systematic sample of 20,000 along
#' the sorted rows, whose choice is carried to n rows by (20000 / n)^(1 / (d + 4)). Several
#' predictors are each put on their own standard deviation and one common factor is chosen.
#' The choice does not depend on the order of the rows nor on the number of cores.
#'
#' @inheritParams kernel_regression
#' @param degree the fit that is cross-validated: 0 (local constant, Nadaraya-Watson) or 1
#'   (local linear); its choice is usually larger for the local linear fit.
#' @return The chosen bandwidth in the predictor's units; for several predictors, one per
#'   predictor (the common factor times each one's standard deviation), named by the columns.
#' @examples
#' select_bandwidth(faithful$eruptions, faithful$waiting)
#' select_bandwidth(faithful$eruptions, faithful$waiting, degree = 1)
#' select_bandwidth(mtcars[c("wt", "hp")], mtcars$mpg)
#' @export
select_bandwidth <- function(x, y, kernel = "gaussian", cores = 1L, degree = 0) {
  call <- sys.call()
  x <- .cs_matrix(x, "x")
  y <- .cs_num(y, "y")
  if (any(!is.finite(y))) .cs_fail(call, "'y' must be finite")
  if (length(y) != nrow(x)) .cs_fail(call, "'y' must have one value per row of 'x' (%d)", nrow(x))
  .cs_select_bandwidth(x, y, .kernel_code(kernel), .cs_threads(cores, call), call,
                       .cs_degree(degree, call))$bandwidth
}

.cs_select_bandwidth <- function(x, y, code, cores, call, degree = 0L) {
  n <- nrow(x)
  ndim <- ncol(x)
  if (n < 2L) .cs_fail(call, "'x' must hold at least 2 rows to hold one out")
  out <- .C(C_cumulon_r_bandwidth_cv, x = x, y = y, n = n, ndim = ndim, kernel = code,
            degree = as.integer(degree), threads = as.integer(cores), scale = double(ndim),
            result = double(6), status = 0L)
  .cs_core_status(out$status, call)
  flags <- as.integer(out$result[6])
  if (bitwAnd(flags, 1L)) {
    .cs_fail(call, "'x' has no spread: a predictor is constant, no bandwidth can be chosen")
  }
  if (bitwAnd(flags, 2L)) {
    .cs_fail(call, "no candidate bandwidth estimates every held-out row (each %s)",
             if (degree == 1L) "leaves some row without weight or with too few points in reach to fit a line" else "has a zero weight sum somewhere")
  }
  b <- out$result[1]
  if (ndim == 1L) {
    # Scale 1: the column as it is and h = b^2, kreg's own bits for a bandwidth b.
    return(list(scale = NULL, h = b * b, bandwidth = b, from = "cross-validation",
                score = out$result[3]))
  }
  per <- b * out$scale
  names(per) <- colnames(x)
  list(scale = out$scale, h = b * b, bandwidth = per, from = "cross-validation",
       score = out$result[3])
}
