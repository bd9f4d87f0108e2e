# Nadaraya-Watson kernel regression through smoothel's kreg, with the host rules for the
# bandwidth (the predictors' units, or chosen by cross-validation) and for a zero weight sum
# (that point NaN, every other point estimated). The prediction points are cut into chunks,
# one library call each: R takes an interrupt between calls, a progress bar can follow them,
# and the chunks can run on several cores.

# Pairs of training and prediction points per library call: a few tenths of a second of
# work at most, so an interrupt is taken soon, while each call's own set-up (the library
# lays out every training row again) stays a few per cent of the work: at 2e5 training rows
# and 2e4 points, 2^24 pairs a call cost 1.8 times one whole call, 2^27 about 1.05 times.
.cs_pairs_per_chunk <- 2^27

# kreg at the rows `at` of xpred. kreg stops at a point whose weights sum to zero and leaves
# that estimate and every later one unwritten; the points are pre-filled with NA (a NaN the
# library never computes), so the first NA is the point it stopped at, and the work resumes
# after it. Each call takes a window of the points, which shrinks to what the call before
# it got through when that one stopped and doubles when it did not: a run of zero-weight
# points costs one short call each, not a copy of the rest of the chunk each.
.cs_kreg_rows <- function(x, y, xpred, at, code, h) {
  est <- rep(NA_real_, length(at))
  zero <- logical(length(at))
  from <- 1L
  window <- length(at)
  while (from <= length(at)) {
    to <- min(length(at), from + window - 1L)
    call_kreg <- function() {
      .C(C_kreg, x = x, y = y, xpred = xpred[at[from:to], , drop = FALSE],
         ypred = rep(NA_real_, to - from + 1L), n = nrow(x), ndim = ncol(x),
         npred = to - from + 1L, kernel = code, h = h, NAOK = TRUE)$ypred
    }
    # The library reports the first zero weight sum of a chunk; the caller's warning counts
    # them all.
    got <- if (any(zero)) .cs_quietly(call_kreg()) else call_kreg()
    stop_at <- which(is.na(got) & !is.nan(got))[1L]
    if (is.na(stop_at)) {
      est[from:to] <- got
      from <- to + 1L
      window <- as.integer(min(2 * window, length(at)))
    } else {
      est[from - 1L + seq_len(stop_at)] <- c(got[seq_len(stop_at - 1L)], NaN)
      zero[from - 1L + stop_at] <- TRUE
      from <- from + stop_at
      window <- stop_at
    }
  }
  list(estimate = est, zero = zero)
}

# Every prediction point, in chunks of rows, `cores` chunks at a time.
.cs_kreg <- function(x, y, xpred, code, h, cores = 1L, progress = FALSE,
                     pairs_per_chunk = .cs_pairs_per_chunk) {
  npred <- nrow(xpred)
  size <- max(1L, min(npred, floor(pairs_per_chunk / max(1, nrow(x)))))
  chunks <- split(seq_len(npred), ceiling(seq_len(npred) / size))
  est <- rep(NaN, npred)
  zero <- logical(npred)
  bar <- NULL
  if (progress && length(chunks) > 1L) {
    bar <- utils::txtProgressBar(min = 0, max = npred, style = 3)
    on.exit(close(bar))
  }
  done <- 0
  for (first in seq(1L, length(chunks), by = cores)) {
    batch <- chunks[first:min(first + cores - 1L, length(chunks))]
    # A forked process's lines cannot reach R's console: there the library is silenced and
    # the warning below carries what it would have said.
    parts <- .cs_map(batch, function(at) {
      if (cores > 1L) .cs_quietly(.cs_kreg_rows(x, y, xpred, at, code, h))
      else .cs_kreg_rows(x, y, xpred, at, code, h)
    }, cores)
    for (k in seq_along(batch)) {
      est[batch[[k]]] <- parts[[k]]$estimate
      zero[batch[[k]]] <- parts[[k]]$zero
    }
    done <- done + sum(lengths(batch))
    if (!is.null(bar)) utils::setTxtProgressBar(bar, done)
  }
  list(estimate = est, zero = zero)
}

.cs_zero_reason <- function(code) {
  r <- .rules$zero_weight_sum
  if (code == .cs_gaussian_code()) r$reason_gaussian else r$reason_compact
}

.cs_gaussian_code <- function() {
  tab <- .kernel_table()
  tab$code[tab$spelling == "gaussian"]
}

#' Nadaraya-Watson kernel regression
#'
#' The kernel-weighted mean of the responses y at each prediction point, the weight of a
#' training point being the kernel of its Euclidean distance d from the prediction point:
#' for "uniform", "cosine", "triangular", "epanechnikov", "biweight", "triweight" the shapes
#' 1/2, cos(pi u / 2), 1 - u, 1 - u^2, (1 - u^2)^2, (1 - u^2)^3 of u = d / bandwidth for
#' u < 1 (0 beyond), and for "gaussian" exp(-u^2 / 2).
#'
#' The bandwidth is in the predictors' units: the support radius of the kernels with a
#' cut-off, the standard deviation of the Gaussian. `h = bandwidth^2` may be given instead.
#' `bandwidth = "cv"` (the default when neither is given) chooses one by least-squares
#' leave-one-out cross-validation, see [select_bandwidth()].
#'
#' A prediction point whose weights all vanish (no training point within the bandwidth, or
#' Gaussian weights that all underflow) is NaN, with a warning that says why; every other
#' point is estimated. The library also reports such a point on R's error stream (with
#' `cores = 1`; a forked process cannot print on R's console).
#'
#' The prediction points are handled in chunks: an interrupt (Ctrl-C, Esc) stops the call
#' between two chunks. `cores` spreads the chunks over forked processes; the estimates are
#' the same bits for every number of cores.
#'
#' @param x training points: a numeric vector (one predictor) or a matrix or data frame, one
#'   row per point; finite.
#' @param y responses, one per training point; finite.
#' @param xpred prediction points, with as many columns as `x` (a vector is one column when
#'   `x` has one, else a single point); finite. By default the training points.
#' @param bandwidth a positive number in the predictors' units, or "cv".
#' @param kernel kernel name: "uniform" (alias "rectangular"), "cosine", "triangular",
#'   "epanechnikov", "biweight" ("quartic"), "triweight" or "gaussian" ("normal"), any case,
#'   or a prefix that names one kernel only.
#' @param h the squared bandwidth, instead of `bandwidth`.
#' @param cores number of processes (Unix; 1 on Windows).
#' @param progress show a progress bar ([utils::txtProgressBar()]) for long calls.
#' @return A numeric vector of estimates, one per prediction point; when the bandwidth was
#'   chosen by cross-validation, its attribute "bandwidth" holds the choice.
#' @examples
#' at <- c(2, 3, 4, 5)
#' kernel_regression(faithful$eruptions, faithful$waiting, at, bandwidth = 0.3)
#' fit <- kernel_regression(faithful$eruptions, faithful$waiting, at, bandwidth = "cv")
#' attr(fit, "bandwidth")
#' @export
kernel_regression <- function(x, y, xpred = x, bandwidth = "cv", kernel = "gaussian", h = NULL,
                              cores = 1L, progress = FALSE) {
  call <- sys.call()
  x <- .cs_matrix(x, "x")
  y <- .cs_num(y, "y")
  if (any(!is.finite(y))) .cs_fail(call, "'y' must be finite")
  n <- nrow(x)
  ndim <- ncol(x)
  if (n < 1L) .cs_fail(call, "'x' must hold at least one training point")
  if (ndim < 1L) .cs_fail(call, "'x' must have at least one column")
  if (length(y) != n) .cs_fail(call, "'y' must have one value per row of 'x' (%d)", n)
  if (is.null(dim(xpred)) && !is.data.frame(xpred) && ndim > 1L) {
    xpred <- matrix(.cs_num(xpred, "xpred", call = call), nrow = 1L)
  }
  xpred <- .cs_matrix(xpred, "xpred")
  if (ncol(xpred) != ndim) .cs_fail(call, "'xpred' must have %d column(s), as 'x' has", ndim)
  code <- .kernel_code(kernel)
  cores <- .cs_cores(cores)
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress)) {
    .cs_fail(call, "'progress' must be TRUE or FALSE")
  }
  chosen <- NULL
  if (!is.null(h)) {
    if (!missing(bandwidth)) .cs_fail(call, "give 'bandwidth' or 'h', not both")
    h <- .cs_scalar(h, "h")
    if (h <= 0) .cs_fail(call, "'h' must be positive")
  } else if (identical(bandwidth, "cv")) {
    chosen <- .cs_select_bandwidth(x, y, code, cores, call)
    h <- chosen * chosen
  } else {
    h <- .cs_bandwidth_h(bandwidth, call)
  }
  fit <- .cs_kreg(x, y, xpred, code, h, cores, progress)
  zero <- which(fit$zero)
  if (length(zero)) {
    warning(sprintf("kernel weights sum to zero at %d prediction point(s) (the first: %d): %s; their estimates are NaN",
                    length(zero), zero[1], .cs_zero_reason(code)), call. = FALSE)
  }
  est <- fit$estimate
  if (!is.null(chosen)) attr(est, "bandwidth") <- chosen
  est
}

# h = bandwidth^2 for a bandwidth given as a number: finite, > 0, its square finite and > 0.
.cs_bandwidth_h <- function(bandwidth, call) {
  if (!is.numeric(bandwidth) || length(bandwidth) != 1L || is.na(bandwidth)) {
    .cs_fail(call, "'bandwidth' must be a positive number or \"cv\"")
  }
  bandwidth <- as.double(bandwidth)
  h <- bandwidth * bandwidth
  if (!is.finite(bandwidth) || bandwidth <= 0 || !is.finite(h) || h <= 0) {
    .cs_fail(call, "'bandwidth' must be a positive finite number whose square is positive and finite")
  }
  h
}

#' Bandwidth by least-squares cross-validation
#'
#' The bandwidth that every host of the libraries chooses for `bandwidth = "cv"`: with r the
#' largest range of a predictor, the candidates r 2^(-k/4), k = 4, ..., 40 (from r/2 down to
#' r/1024); each row is estimated from all the other rows, the score of a candidate is the
#' mean squared error over the rows, and a candidate where some row has no estimate (a zero
#' weight sum) is out. The choice is the largest candidate whose score is within a relative
#' 1e-9 of the best. Above 500 rows (the rules' max_rows), only every ceiling(n / 500)-th
#' row takes part.
#'
#' @inheritParams kernel_regression
#' @return The chosen bandwidth, in the predictors' units.
#' @examples
#' select_bandwidth(faithful$eruptions, faithful$waiting)
#' @export
select_bandwidth <- function(x, y, kernel = "gaussian", cores = 1L) {
  call <- sys.call()
  x <- .cs_matrix(x, "x")
  y <- .cs_num(y, "y")
  if (any(!is.finite(y))) .cs_fail(call, "'y' must be finite")
  if (length(y) != nrow(x)) .cs_fail(call, "'y' must have one value per row of 'x' (%d)", nrow(x))
  if (nrow(x) < 2L) .cs_fail(call, "'x' must hold at least 2 rows to hold one out")
  .cs_select_bandwidth(x, y, .kernel_code(kernel), .cs_cores(cores), call)
}

.cs_select_bandwidth <- function(x, y, code, cores, call) {
  cv <- .rules$bandwidth$cv
  n <- nrow(x)
  step <- if (n > cv$max_rows) ceiling(n / cv$max_rows) else 1
  take <- which((seq_len(n) - 1) %% step == 0)
  x <- x[take, , drop = FALSE]
  y <- y[take]
  r <- max(apply(x, 2L, function(col) max(col) - min(col)))
  if (!(r > 0)) .cs_fail(call, "'x' has no spread: every predictor is constant, no bandwidth can be chosen")
  k <- seq.int(cv$k_first, cv$k_last)
  quarter <- unlist(cv$quarter)
  candidates <- (r * quarter[k %% 4 + 1]) * 2^-(k %/% 4)
  # The held-out rows' zero weight sums are scores here, not news: the library is silenced.
  scores <- .cs_quietly(unlist(.cs_map(as.list(candidates),
                                       function(b) .cs_cv_score(x, y, code, b * b), cores)))
  best <- min(scores)
  if (!is.finite(best)) {
    .cs_fail(call, "no candidate bandwidth estimates every held-out row (each has a zero weight sum somewhere)")
  }
  max(candidates[scores <= best * (1 + cv$tolerance)])
}

# The mean squared leave-one-out error of one candidate (src/cv_scores.c).
.cs_cv_score <- function(x, y, code, h) {
  .C(C_cumulon_cv_score, x = x, y = y, m = nrow(x), ndim = ncol(x), kernel = code, h = h,
     score = NA_real_, NAOK = TRUE)$score
}
