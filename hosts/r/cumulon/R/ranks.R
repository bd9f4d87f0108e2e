# Rank correlations and their tests as R's cor() and cor.test() give them. The statistics,
# their null distributions and tails, the p-values, the dropping of missing values and the
# matrix over columns are computed by the host core every host of the libraries shares
# (hosts/native, compiled into the package; src/correlation.c is its R side), which hands
# Kendall's score to the library's tau_EC where the library can take it. This file checks
# the arguments as R users write them and presents the results as cor() and cor.test() do.

# One of `choices` (a unique prefix will do); the whole default vector means its first.
.cs_choice <- function(arg, choices, name, call) {
  if (identical(arg, choices)) return(choices[1L])
  hit <- if (is.character(arg) && length(arg) == 1L && !is.na(arg)) pmatch(arg, choices) else NA
  if (is.na(hit)) {
    .cs_fail(call, "'%s' must be one of \"%s\"", name, paste(choices, collapse = "\", \""))
  }
  choices[hit]
}

# The core's errors (src/correlation.c) as errors of the user's call.
.cs_core <- function(expr, call) {
  tryCatch(expr, error = function(e) .cs_fail(call, "%s", conditionMessage(e)))
}

.cs_flag <- function(x, name, call) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) .cs_fail(call, "'%s' must be TRUE or FALSE", name)
  x
}

# A vector cor.test() takes: numeric or logical, no factor, no data frame, no matrix of more
# than one column; missing values allowed (their pairs are dropped).
.cs_test_vector <- function(v, name, call) {
  if (is.data.frame(v) || is.factor(v) || !(is.numeric(v) || is.logical(v)) ||
      (length(dim(v)) > 1L && sum(dim(v) > 1L) > 1L)) {
    .cs_fail(call, "'%s' must be a numeric vector", name)
  }
  if (length(v) > .cs_max_len) .cs_fail(call, "'%s' has more than 2^31 - 1 elements", name)
  if (is.object(v) || !is.null(attributes(v))) v <- as.vector(v)
  v
}

# A vector, matrix or data frame cor() takes, as a vector or a numeric or logical matrix,
# with its column names.
.cs_cor_arg <- function(v, name, call) {
  if (is.data.frame(v)) {
    bad <- !vapply(v, function(col) is.numeric(col) || is.logical(col), NA)
    if (any(bad)) {
      .cs_fail(call, "'%s' must be numeric: column '%s' is not", name, names(v)[bad][1])
    }
    v <- as.matrix(v)
  }
  if (is.factor(v) || !(is.numeric(v) || is.logical(v))) .cs_fail(call, "'%s' must be numeric", name)
  d <- dim(v)
  if (length(d) > 2L) .cs_fail(call, "'%s' must be a vector, a matrix or a data frame", name)
  rows <- if (length(d) == 2L) d[1L] else length(v)
  if (rows > .cs_max_len) .cs_fail(call, "'%s' has more than 2^31 - 1 rows", name)
  if (length(d) == 2L) {
    storage <- v
    attributes(storage) <- list(dim = d)
    list(values = storage, matrix = TRUE, rows = d[1L], cols = d[2L], names = colnames(v))
  } else {
    list(values = as.vector(v), matrix = FALSE, rows = rows, cols = 1L, names = NULL)
  }
}

# As R's own interrupt: an "interrupt" condition for the handlers (tryCatch(interrupt = )),
# then back to the top level. src/correlation.c calls it when the core stopped at the
# user's Ctrl-C, which the core's check took from R.
.cs_interrupt <- function() {
  signalCondition(structure(list(message = "", call = NULL),
                            class = c("interrupt", "condition")))
  invokeRestart("abort")
}

# The words every host prints, from the rules file (ranks.messages).
.cs_message <- function(key) .rules$ranks$messages[[key]]

# The R spellings of a ranks table of the rules file (ranks.alternatives, ranks.methods), in
# its order.
.cs_names <- function(table, key = "R") {
  unlist(lapply(.rules$ranks[[table]], function(e) e[[key]]), use.names = FALSE)
}

# The core's code of an R spelling in a ranks table of the rules file: `key` is the field
# holding R's spellings ("R", "R_use", or "name" for the methods). src/correlation.c hands
# the codes on as they are, so no spelling is written in the C code.
.cs_code <- function(table, spelling, key = "R") {
  for (e in .rules$ranks[[table]]) {
    if (spelling %in% unlist(e[[key]])) return(as.integer(e$code))
  }
  stop(sprintf("the host rules have no %s \"%s\"", table, spelling), call. = FALSE)
}

.cs_warn_constant <- function() warning(.cs_message("constant"), call. = FALSE)

# cor(x, y, method, use) for Kendall and Spearman (and Pearson, which the golden cases ask
# of the core too).
.cs_cor <- function(x, y, use, cores, method, call) {
  # cor()'s spellings of use= (a prefix names one, as in cor()), from the rules file.
  use <- .cs_choice(use, .cs_names("missing", "R_use"), "use", call)
  threads <- .cs_int(cores, "cores", 1L, call = call)
  a <- .cs_cor_arg(x, "x", call)
  b <- NULL
  if (is.null(y)) {
    if (!a$matrix) .cs_fail(call, "supply both 'x' and 'y' or a matrix-like 'x'")
  } else {
    b <- .cs_cor_arg(y, "y", call)
    if (a$rows != b$rows) {
      .cs_fail(call, "'x' (%.0f rows) and 'y' (%.0f rows) must have the same number of rows",
               a$rows, b$rows)
    }
  }
  if (!a$matrix && !is.null(b) && !b$matrix) {
    # Two vectors: one test, of which only the estimate is kept.
    r <- .cs_core(.Call(C_cumulon_cor_test_r, a$values, b$values,
                        .cs_code("methods", method, "name"), .cs_code("alternatives", "two.sided"),
                        .cs_code("exact", "FALSE"), FALSE, 0.95,
                        .cs_code("missing", use, "R_use"), threads), call)
    if (use == "complete.obs" && r$n == 0) .cs_fail(call, "no complete element pairs")
    if (r$constant) .cs_warn_constant()
    return(if (is.nan(r$estimate)) NA_real_ else r$estimate)
  }
  r <- .cs_core(.Call(C_cumulon_cor_matrix_r, a$values, b$values,
                      .cs_code("methods", method, "name"), .cs_code("missing", use, "R_use"),
                      threads), call)
  if (use == "complete.obs" && length(r$n_used) && r$n_used[1L] == 0) {
    .cs_fail(call, "no complete element pairs")
  }
  if (r$constant) .cs_warn_constant()
  est <- r$estimate
  # cor() has NA wherever it has no value: a missing value met, too few rows, a constant
  # column.
  est[is.nan(est)] <- NA_real_
  nb <- if (is.null(b)) a$cols else b$cols
  dim(est) <- c(a$cols, nb)
  if (is.null(b) && use != "pairwise.complete.obs" && a$cols > 0L) {
    # cor() of one table: 1 on the diagonal whenever at least two rows were used, whatever
    # the column holds (a constant column, or under "everything" a missing value).
    rows <- if (use %in% c("everything", "all.obs")) a$rows else r$n_used[1L]
    diag(est) <- if (rows >= 2) 1 else NA_real_
  }
  cn <- list(a$names, if (is.null(b)) a$names else b$names)
  if (!all(vapply(cn, is.null, NA))) dimnames(est) <- cn
  est
}

#' Rank correlations as cor() gives them, ties included
#'
#' `kendall_tau()` is Kendall's tau-b, `spearman_rho()` Spearman's rho (the Pearson
#' correlation of the mid-ranks): the values, the shapes and the treatment of missing values
#' of `cor(x, y, method = "kendall")` and `cor(x, y, method = "spearman")`, for data with ties
#' as well, and the same whatever the order of the rows. Kendall's pair count is the
#' library's (`tau_EC`, on ranks laid out so that its tie handling is known) up to 10^7
#' observations; above, and for Spearman's rho, the package's compiled core counts in
#' O(n log n). [cor_test()] says which way was taken.
#'
#' Two vectors give a number. A matrix or a data frame `x` gives the matrix of every pair of
#' its columns, with the columns' names; with `y` (a vector, matrix or data frame with as many
#' rows) the matrix of every column of `x` against every column of `y`. `use` is [cor()]'s:
#' "everything" (a pair with a missing value gives NA), "all.obs" (a missing value is an
#' error), "complete.obs" (only the rows complete in every column; none is an error),
#' "na.or.complete" (the same, NA when there are none) and "pairwise.complete.obs" (each pair
#' on the rows complete in its two columns). NA, NaN and NA_integer_ are missing; infinite
#' values are values. A constant column (or fewer than two rows) gives NA, with the warning
#' "the standard deviation is zero" for a constant column, as [cor()] does.
#'
#' @param x a numeric (or logical) vector, matrix or data frame.
#' @param y `NULL` (with a matrix-like `x`) or a vector, matrix or data frame with as many
#'   rows as `x`.
#' @param use how missing values are treated, as in [cor()]: a prefix of "everything",
#'   "all.obs", "complete.obs", "na.or.complete" or "pairwise.complete.obs".
#' @param cores the number of threads over which the column pairs (and, for a pair, its two
#'   columns' sorts) are spread: the same numbers for every count.
#' @return A number in \[-1, 1\] (or NA) for two vectors, otherwise a matrix.
#' @examples
#' kendall_tau(faithful$eruptions, faithful$waiting)
#' cor(faithful$eruptions, faithful$waiting, method = "kendall")
#' spearman_rho(mtcars[, c("mpg", "cyl", "disp")])
#' kendall_tau(airquality[, 1:4], use = "pairwise.complete.obs")
#' @export
kendall_tau <- function(x, y = NULL, use = "everything", cores = 1) {
  .cs_cor(x, y, use, cores, "kendall", sys.call())
}

#' @rdname kendall_tau
#' @export
spearman_rho <- function(x, y = NULL, use = "everything", cores = 1) {
  .cs_cor(x, y, use, cores, "spearman", sys.call())
}

#' Test of association by Kendall's tau, Spearman's rho or Pearson's r
#'
#' The tests of [cor.test()], with its arguments, their meanings and its results, computed by
#' the package's compiled core; only the default method differs: "kendall" here. Incomplete
#' pairs (NA or NaN in `x` or `y`) are dropped first, as [cor.test()] does.
#'
#' - Kendall: the estimate is tau-b. With `exact = NULL` the p-value is exact when fewer than
#'   50 pairs are left and none is tied (statistic T, the number of concordant pairs),
#'   otherwise the normal approximation with the variance of the score S corrected for ties
#'   (statistic z).
#' - Spearman: the estimate is rho of the mid-ranks, the statistic S, the sum of the squared
#'   rank differences. With `exact = NULL` the p-value is exact (by enumeration below 10
#'   pairs, the AS 89 approximation up to 1290) when nothing is tied, otherwise from
#'   Student's t with n - 2 degrees of freedom.
#' - Pearson: Student's t with n - 2 degrees of freedom (`parameter`), and from 4 pairs the
#'   confidence interval of Fisher's z at `conf.level`.
#'
#' An exact p-value asked for (or chosen) on tied data gives the approximate one with the
#' warning "Cannot compute exact p-value with ties"; a constant column NaN with the warning
#' "the standard deviation is zero". `continuity = TRUE` corrects the approximate p-values
#' of Kendall and Spearman for continuity.
#'
#' @param x,y numeric (or logical) vectors of the same length.
#' @param alternative "two.sided", "less" (negative association) or "greater".
#' @param method "kendall" (the default), "spearman" or "pearson".
#' @param exact `NULL` (the choice above), `TRUE` or `FALSE`: whether the p-value of
#'   Kendall's or Spearman's test is exact.
#' @param conf.level the confidence level of Pearson's interval, in (0, 1).
#' @param continuity `TRUE` for the continuity correction of an approximate p-value.
#' @param ... passed on to the default method (from the formula method); otherwise unused.
#' @param formula a one-sided formula `~ u + v` naming the two variables.
#' @param data a data frame (or matrix) holding them; by default the formula's environment.
#' @param subset an expression selecting the rows to use.
#' @param na.action what to do with rows holding a missing value (by default
#'   `getOption("na.action")`, usually dropping them).
#' @return A list of class "htest", as [cor.test()] returns: `statistic` (z, T, S or t),
#'   `parameter` (Pearson's df, otherwise `NULL`), `p.value`, `estimate` (tau, rho or cor),
#'   `null.value`, `alternative`, `method`, `data.name`, and for Pearson from 4 pairs
#'   `conf.int`; then `computed`, "library" when Kendall's score came from the library's
#'   `tau_EC` and "host" when the package counted it, and for Kendall and Spearman
#'   `tied_pairs`, the number of pairs tied in x or in y.
#' @examples
#' cor_test(faithful$eruptions, faithful$waiting)
#' cor_test(faithful$eruptions, faithful$waiting, method = "spearman", exact = FALSE)$p.value
#' cor_test(~ mpg + wt, data = mtcars, subset = cyl > 4, method = "pearson")
#' @export
cor_test <- function(x, ...) UseMethod("cor_test")

#' @rdname cor_test
#' @export
cor_test.default <- function(x, y, alternative = c("two.sided", "less", "greater"),
                             method = c("kendall", "spearman", "pearson"), exact = NULL,
                             conf.level = 0.95, continuity = FALSE, ...) {
  call <- sys.call()
  alternative <- .cs_choice(alternative, .cs_names("alternatives"), "alternative", call)
  method <- .cs_choice(method, .cs_names("methods", "name"), "method", call)
  data_name <- paste(deparse1(substitute(x)), "and", deparse1(substitute(y)))
  x <- .cs_test_vector(x, "x", call)
  y <- .cs_test_vector(y, "y", call)
  .cs_same_length(x, y, "x", "y", call = call)
  if (!is.null(exact)) exact <- .cs_flag(exact, "exact", call)
  continuity <- .cs_flag(continuity, "continuity", call)
  if (!is.numeric(conf.level) || length(conf.level) != 1L || !is.finite(conf.level) ||
      conf.level <= 0 || conf.level >= 1) {
    .cs_fail(call, "'conf.level' must be a single number between 0 and 1")
  }
  exact_code <- .cs_code("exact", if (is.null(exact)) "NULL" else if (exact) "TRUE" else "FALSE")
  r <- .cs_core(.Call(C_cumulon_cor_test_r, x, y, .cs_code("methods", method, "name"),
                       .cs_code("alternatives", alternative), exact_code, continuity,
                       as.double(conf.level), .cs_code("missing", "complete.obs", "R_use"),
                       .cs_test_threads), call)
  if (r$n < if (method == "pearson") 3 else 2) {
    .cs_fail(call, "not enough finite observations: %.0f complete pairs of 'x' and 'y'", r$n)
  }
  # A constant column has no estimate, so no p-value was chosen: cor.test() then says
  # nothing of ties and names the statistic T, S or t.
  if (r$constant) {
    .cs_warn_constant()
  } else if (r$ties_not_exact) {
    warning(.cs_message("ties_not_exact"), call. = FALSE)
  }
  if (r$exact_too_large) {
    warning(sub("{n}", sprintf("%.0f", r$n), .cs_message("exact_too_large"), fixed = TRUE),
            call. = FALSE)
  }
  symbol <- c(kendall = "tau", spearman = "rho", pearson = "cor")[[method]]
  statistic_name <- if (nzchar(r$statistic_name) && !r$constant) r$statistic_name else
    c(kendall = "T", spearman = "S", pearson = "t")[[method]]
  res <- list(
    statistic = stats::setNames(r$statistic, statistic_name),
    parameter = if (method == "pearson") c(df = as.integer(r$n - 2)),
    p.value = r$p_value,
    estimate = stats::setNames(r$estimate, symbol),
    null.value = stats::setNames(0, if (method == "pearson") "correlation" else symbol),
    alternative = alternative,
    method = c(kendall = "Kendall's rank correlation tau",
               spearman = "Spearman's rank correlation rho",
               pearson = "Pearson's product-moment correlation")[[method]],
    data.name = data_name)
  if (method == "pearson" && r$n >= 4) {
    res$conf.int <- structure(r$conf_int, conf.level = conf.level)
  }
  res$computed <- if (r$library) "library" else "host"
  if (method != "pearson") res$tied_pairs <- r$tied_pairs
  structure(res, class = "htest")
}

# One test ranks its two columns on two threads (which call no R API).
.cs_test_threads <- 2L

#' @rdname cor_test
#' @export
cor_test.formula <- function(formula, data, subset, na.action, ...) {
  if (missing(formula) || !inherits(formula, "formula") || length(formula) != 2L) {
    stop("'formula' must be a one-sided formula naming two variables, ~ u + v", call. = FALSE)
  }
  frame_call <- match.call(expand.dots = FALSE)
  frame_call$... <- NULL
  frame_call[[1L]] <- quote(stats::model.frame)
  if (!missing(data) && is.matrix(data)) frame_call$data <- as.data.frame(data)
  frame <- eval(frame_call, parent.frame())
  if (length(frame) != 2L) {
    stop(sprintf("'formula' must name two variables, ~ u + v (it names %d)", length(frame)),
         call. = FALSE)
  }
  res <- cor_test.default(frame[[1L]], frame[[2L]], ...)
  res$data.name <- paste(names(frame), collapse = " and ")
  res
}
