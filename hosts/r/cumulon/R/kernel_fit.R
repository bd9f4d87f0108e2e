# Kernel regression as a fit object: the training data and the bandwidth fixed once (cross-
# validated at fit time), with the methods R users expect of a fit (as loess has them).

#' Kernel regression fit
#'
#' Fits a kernel regression (Nadaraya-Watson for `degree = 0`, local linear for
#' `degree = 1`, as [kernel_regression()] computes it) and keeps the training data and the
#' bandwidth, chosen once here by [select_bandwidth()] when `bandwidth = "cv"`, by
#' leave-one-out cross-validation of the fit of that `degree` itself. The methods
#' [predict()], [fitted()], [residuals()], [print()], [summary()] and [plot()] (one
#' predictor: the data and the fitted curve) apply.
#'
#' @param formula a formula `response ~ predictors` (numeric predictors only, no
#'   intercept or interactions: each term is one column).
#' @param data a data frame holding the variables of the formula.
#' @param subset,na.action as in [stats::lm()].
#' @param x predictors: a numeric vector, matrix or data frame; finite.
#' @param y responses, one per row of `x`; finite.
#' @param bandwidth a positive number in the predictors' units, one per predictor, or "cv".
#' @param kernel,degree,cores as in [kernel_regression()].
#' @param ... unused.
#' @return An object of class "kernel_fit": a list with `kernel` (the full name), `degree`,
#'   `bandwidth` (one value, or one per predictor), `bandwidth_from` ("cross-validation" or
#'   "given"), `cv_score` (the mean squared leave-one-out error of the fit of that degree at
#'   a cross-validated choice, else NA), `n`, `x`, `y`, `fitted.values`, `residuals` and `call`.
#' @examples
#' fit <- kernel_fit(waiting ~ eruptions, data = faithful)
#' fit
#' summary(fit)
#' predict(fit, data.frame(eruptions = c(2, 3, 4.5)))
#' plot(fit)
#' kernel_fit(faithful$eruptions, faithful$waiting, bandwidth = 0.3, degree = 1)
#' @export
kernel_fit <- function(x, ...) UseMethod("kernel_fit")

#' @rdname kernel_fit
#' @export
kernel_fit.formula <- function(formula, data, subset, na.action, bandwidth = "cv",
                               kernel = "gaussian", degree = 0, cores = 1L, ...) {
  call <- match.call()
  call[[1L]] <- as.name("kernel_fit")
  mf <- match.call(expand.dots = FALSE)
  keep <- match(c("formula", "data", "subset", "na.action"), names(mf), 0L)
  mf <- mf[c(1L, keep)]
  mf$drop.unused.levels <- TRUE
  mf[[1L]] <- quote(stats::model.frame)
  mf <- eval(mf, parent.frame())
  terms <- attr(mf, "terms")
  y <- stats::model.response(mf, "numeric")
  if (is.null(y)) .cs_fail(call, "'formula' must have a response")
  x <- as.data.frame(mf[-1L])
  if (!ncol(x) || !all(vapply(x, is.numeric, NA))) {
    .cs_fail(call, "'formula' must name numeric predictors only")
  }
  fit <- .cs_kernel_fit(as.matrix(x), y, bandwidth, kernel, degree, cores, call)
  fit$terms <- terms
  fit$na.action <- attr(mf, "na.action")
  fit
}

#' @rdname kernel_fit
#' @export
kernel_fit.default <- function(x, y, bandwidth = "cv", kernel = "gaussian", degree = 0,
                               cores = 1L, ...) {
  call <- match.call()
  call[[1L]] <- as.name("kernel_fit")
  if (is.null(dim(x)) && !is.data.frame(x)) {
    nm <- names(x)
    x <- matrix(.cs_num(x, "x", call = call), ncol = 1L, dimnames = list(nm, "x"))
  }
  .cs_kernel_fit(x, y, bandwidth, kernel, degree, cores, call)
}

.cs_kernel_fit <- function(x, y, bandwidth, kernel, degree, cores, call) {
  rn <- rownames(x)
  if (is.data.frame(x) && .row_names_info(x) < 0L) rn <- NULL
  x <- .cs_matrix(x, "x", call = call)
  y <- .cs_num(y, "y", call = call)
  if (any(!is.finite(y))) .cs_fail(call, "'y' must be finite")
  if (nrow(x) < 1L) .cs_fail(call, "'x' must hold at least one training point")
  if (length(y) != nrow(x)) .cs_fail(call, "'y' must have one value per row of 'x' (%d)", nrow(x))
  code <- .kernel_code(kernel)
  degree <- .cs_degree(degree, call)
  cores <- .cs_threads(cores, call)
  bw <- .cs_bandwidth(x, y, code, bandwidth, NULL, FALSE, cores, call, degree)
  fit <- .cs_kreg(x, y, x, code, bw$h, bw$scale, degree, cores, call = call)
  .cs_warn_points(fit$reason, code)
  fitted <- fit$estimate
  names(fitted) <- rn
  structure(list(kernel = .cs_kernel_name(code), code = code, degree = degree,
                 bandwidth = bw$bandwidth, bandwidth_from = bw$from, cv_score = bw$score,
                 scale = bw$scale, h = bw$h, cores = cores, n = nrow(x), x = x, y = y,
                 fitted.values = fitted, residuals = y - fitted, call = call),
            class = "kernel_fit")
}

.cs_kernel_name <- function(code) {
  tab <- .rules$kernels$table
  tab[[which(vapply(tab, function(k) as.integer(k$code), 0L) == code)]]$name
}

#' @rdname kernel_fit
#' @param object a "kernel_fit".
#' @param newdata for a formula fit, a data frame with the predictors; otherwise a vector
#'   (one predictor), matrix or data frame of prediction points. Omitted: the fitted values.
#' @return `predict()`: the estimates at the rows of `newdata`, named by its row names (names
#'   for a vector); NaN, with one warning giving the count, where a point has no estimate.
#' @export
predict.kernel_fit <- function(object, newdata, ...) {
  if (missing(newdata) || is.null(newdata)) return(stats::fitted(object))
  call <- sys.call()
  if (!is.null(object$terms)) {
    if (!is.data.frame(newdata)) newdata <- as.data.frame(newdata)
    tt <- stats::delete.response(object$terms)
    mf <- stats::model.frame(tt, newdata, na.action = stats::na.pass)
    at <- .cs_xpred(`rownames<-`(as.matrix(mf), if (.row_names_info(newdata) > 0L) rownames(newdata)),
                    ncol(object$x), call)
  } else {
    at <- .cs_xpred(newdata, ncol(object$x), call)
  }
  fit <- .cs_kreg(object$x, object$y, at$points, object$code, object$h, object$scale,
                  object$degree, object$cores, call = call)
  .cs_warn_points(fit$reason, object$code)
  est <- fit$estimate
  names(est) <- at$names
  est
}

.cs_bandwidth_text <- function(fit) {
  b <- fit$bandwidth
  txt <- if (length(b) == 1L) format(signif(b, 5)) else
    paste(sprintf("%s %s", if (is.null(names(b))) seq_along(b) else names(b), format(signif(b, 5))), collapse = ", ")
  how <- if (fit$bandwidth_from == "cross-validation") {
    paste("chosen by leave-one-out cross-validation of the", .cs_fit_name(fit$degree), "fit")
  } else {
    "given"
  }
  sprintf("%s (%s)", txt, how)
}

.cs_fit_name <- function(degree) if (degree == 1L) "local linear" else "local constant"

#' @export
print.kernel_fit <- function(x, ...) {
  cat("Kernel regression fit (", .cs_fit_name(x$degree), ")\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  cat("Kernel:", x$kernel, "\n")
  cat("Bandwidth:", .cs_bandwidth_text(x), "\n")
  cat("Observations:", x$n, "\n")
  invisible(x)
}

#' @rdname kernel_fit
#' @return `summary()`: a "summary.kernel_fit" with the kernel, the degree, the bandwidth and
#'   how it was chosen, the cross-validation score, n, the residual scale (root mean
#'   squared residual) and the residuals' quantiles.
#' @export
summary.kernel_fit <- function(object, ...) {
  r <- object$residuals
  ok <- !is.na(r)
  structure(list(call = object$call, kernel = object$kernel, degree = object$degree,
                 bandwidth = object$bandwidth, bandwidth_from = object$bandwidth_from,
                 cv_score = object$cv_score, n = object$n,
                 residual_scale = sqrt(mean(r[ok]^2)),
                 residuals = stats::quantile(r[ok], names = TRUE)),
            class = "summary.kernel_fit")
}

#' @export
print.summary.kernel_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Kernel regression fit (", .cs_fit_name(x$degree), ")\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat("Residuals:\n")
  print(x$residuals, digits = digits)
  cat("\nKernel:", x$kernel, "\n")
  cat("Bandwidth:", .cs_bandwidth_text(x), "\n")
  if (!is.na(x$cv_score)) {
    cat("Cross-validation score (mean squared leave-one-out error of the ",
        .cs_fit_name(x$degree), " fit): ", format(signif(x$cv_score, digits)), "\n", sep = "")
  }
  cat("Residual scale:", format(signif(x$residual_scale, digits)), "on", x$n,
      "observations\n")
  invisible(x)
}

#' @rdname kernel_fit
#' @param n_points points of the curve in `plot()`.
#' @param xlab,ylab axis labels of `plot()`; by default the names of the predictor and the
#'   response.
#' @export
plot.kernel_fit <- function(x, n_points = 200L, xlab = NULL, ylab = NULL, ...) {
  if (ncol(x$x) != 1L) {
    stop("'x' has ", ncol(x$x), " predictors: plot() draws the curve of one predictor",
         call. = FALSE)
  }
  n_points <- .cs_int(n_points, "n_points", 2L)
  if (is.null(xlab)) xlab <- if (is.null(colnames(x$x))) "x" else colnames(x$x)
  if (is.null(ylab)) ylab <- if (!is.null(x$terms)) deparse(x$terms[[2L]]) else "y"
  graphics::plot(x$x[, 1L], x$y, xlab = xlab, ylab = ylab, ...)
  grid <- seq(min(x$x), max(x$x), length.out = n_points)
  curve <- .cs_kreg(x$x, x$y, matrix(grid), x$code, x$h, x$scale, x$degree, x$cores)
  graphics::lines(grid, curve$estimate, lwd = 2)
  invisible(x)
}
