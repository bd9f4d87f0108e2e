# Every golden case of every file, with the tolerances the files state: a host that drifts
# from the others fails here.

test_that("rank statistics and p-values match the golden cases", {
  for (case in golden("ranks")$cases) {
    x <- nums(case$x)
    y <- nums(case$y)
    e <- case$expect
    if (isTRUE(e$constant)) {
      expect_warning(k <- cor_test(x, y, method = "kendall", exact = FALSE),
                     "standard deviation is zero")
      expect_warning(s <- cor_test(x, y, method = "spearman", exact = FALSE),
                     "standard deviation is zero")
    } else {
      k <- cor_test(x, y, method = "kendall", exact = FALSE)
      s <- cor_test(x, y, method = "spearman", exact = FALSE)
    }
    expect_rel(unname(k$estimate), num(e$kendall_tau_b), 1e-12, paste(case$label, "tau"))
    expect_rel(k$p.value, num(e$kendall_p_value), 1e-9, paste(case$label, "tau p"))
    expect_rel(unname(s$estimate), num(e$spearman_rho), 1e-12, paste(case$label, "rho"))
    expect_rel(s$p.value, num(e$spearman_p_value), 1e-9, paste(case$label, "rho p"))
    expect_identical(k$tied_pairs, num(e$tied_pairs), label = case$label)
  }
})

test_that("kernel regression estimates match the golden cases, NaN for a zero weight sum", {
  for (case in golden("kernel_regression")$cases) {
    expected <- nums(case$expect$estimates)
    fit <- function() {
      kernel_regression(nums(case$x), nums(case$y), nums(case$at),
                        bandwidth = num(case$bandwidth), kernel = case$kernel)
    }
    if (anyNA(expected)) {
      expect_warning(est <- quietly(fit()), "sum to zero")
    } else {
      est <- fit()
    }
    expect_rel(est, expected, 1e-12, case$label)
  }
})

test_that("cross-validation chooses the golden bandwidth", {
  for (case in golden("bandwidth_cv")$cases) {
    x <- if (is.list(case$x[[1]])) do.call(rbind, lapply(case$x, nums)) else nums(case$x)
    chosen <- select_bandwidth(x, nums(case$y), kernel = case$kernel)
    expect_rel(unname(chosen), nums(case$expect$bandwidth), 1e-9, case$label)
    expect_identical(kernel_fit(x, nums(case$y), kernel = case$kernel)$bandwidth, chosen)
  }
})

test_that("kernel names and BB parameters resolve as the golden cases say", {
  names <- golden("names")
  for (case in names$kernels) {
    fit <- function() kernel_regression(1:3, 1:3, 2, bandwidth = 5, kernel = case$input)
    if (is.null(case$code)) {
      expect_error(fit(), "'kernel'", label = case$input)
    } else {
      expect_identical(cumulon:::.kernel_code(case$input), as.integer(case$code))
      expect_equal(fit(), 2)
    }
  }
  for (case in names$bb) {
    run <- function() bb_inverse_dphi(-1, case$family, delta = case$delta, theta = case$theta)
    label <- sprintf("%s delta %g theta %g", case$family, case$delta, case$theta)
    if (case$valid) {
      expect_s3_class(run(), "data.frame")
    } else {
      expect_error(run(), "'(family|delta|theta)'", label = label)
    }
  }
})

# ---- correlation_tests.json ------------------------------------------------------------
# R's cases run as their calls spell them; scipy's with the options of cor_test() that mean
# the same. What R cannot be asked, or answers differently by design, is skipped with the
# reason (golden_test_skip).

# A golden input or output: null is NA (NaN), "Inf" and "-Inf" the infinities.
golden_num <- function(v) {
  if (is.null(v)) NA_real_ else if (identical(v, "Inf")) Inf else if (identical(v, "-Inf")) -Inf else as.double(v)
}
golden_nums <- function(v) vapply(v, golden_num, 0)

# |got - expected| <= abs + rel |expected|; NA (NaN) matches only NA, an infinity only itself.
expect_golden <- function(got, expected, tol, label) {
  got <- as.vector(got)
  expected <- as.vector(expected)
  expect_identical(length(got), length(expected), label = label)
  expect_identical(is.na(got), is.na(expected), label = label)
  finite <- is.finite(expected) & is.finite(got)
  expect_identical(got[is.infinite(expected)], expected[is.infinite(expected)], label = label)
  err <- abs(got[finite] - expected[finite]) - (tol$abs + tol$rel * abs(expected[finite]))
  expect_lte(max(c(-Inf, err)), 0, label = sprintf("%s: beyond the tolerance", label))
}

golden_tolerance <- function(file, case, field) {
  tol <- file$tolerance[[field]]
  if (!is.null(case$tolerance[[field]])) tol <- case$tolerance[[field]]
  lapply(tol, as.double)
}

golden_warning_text <- c(ties_not_exact = "Cannot compute exact p-value with ties",
                         constant = "the standard deviation is zero")

# scipy's kendalltau(method = "auto"): exact on untied samples of at most 33 pairs, or when
# the score is one step from its extreme.
scipy_auto_exact <- function(x, y) {
  n <- length(x)
  if (anyDuplicated(x) || anyDuplicated(y)) return(FALSE)
  n0 <- n * (n - 1) / 2
  concordant <- round((cor(x, y, method = "kendall") + 1) * n0 / 2)
  n <= 33 || min(concordant, n0 - concordant) <= 1
}

golden_test_skip <- function(case, x, y) {
  o <- case$options
  complete <- sum(complete.cases(x, y))
  if (isTRUE(case$int64_only)) return("R has no 64-bit integers")
  if (o$variant == "c") return("cor.test() has no tau-c")
  if (identical(case$expect$error, "ties_exact")) {
    return("scipy refuses an exact p-value on ties; cor.test() warns and gives the normal one")
  }
  if (case$peer == "scipy" && o$method == "pearson" && complete < 3) {
    return("cor.test() needs 3 pairs for Pearson's test")
  }
  NULL
}

# One test case; returns the htest, or an estimate alone where only cor() can be asked
# (scipy's nan_policy = 'propagate' on a sample with a missing value).
golden_run_test <- function(case, x, y) {
  o <- case$options
  exact <- switch(o$exact, auto_r = NULL, yes = TRUE, no = FALSE,
                  auto_scipy = scipy_auto_exact(x[complete.cases(x, y)], y[complete.cases(x, y)]))
  args <- list(alternative = sub("_", ".", o$alternative), method = o$method, exact = exact,
               conf.level = as.double(o$conf_level), continuity = isTRUE(o$continuity))
  if (o$missing == "raise") {
    return(do.call(cor_test, c(list(~ x + y, data.frame(x = x, y = y), na.action = na.fail), args)))
  }
  if (o$missing == "propagate" && anyNA(c(x, y))) {
    return(list(estimate = cumulon:::.cs_cor(x, y, "everything", 1, o$method, quote(golden))))
  }
  do.call(cor_test, c(list(x, y), args))
}

test_that("correlation tests match the golden cases of R and scipy", {
  file <- golden("correlation_tests")
  ran <- 0
  for (case in file$cases) {
    if (case$kind != "test") next
    sample <- file$samples[[case$sample]]
    x <- golden_nums(sample$x)
    y <- golden_nums(sample$y)
    label <- sprintf("%s [%s: %s]", case$label, case$peer, case$call)
    if (!is.null(golden_test_skip(case, x, y))) next
    e <- case$expect
    if (!is.null(e$error)) {
      pattern <- c(missing = "missing values", too_few = "not enough finite observations")
      expect_error(golden_run_test(case, x, y), pattern[[e$error]], label = label)
      ran <- ran + 1
      next
    }
    warned <- character()
    got <- withCallingHandlers(golden_run_test(case, x, y), warning = function(w) {
      warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    unchecked <- unlist(case$tolerance$unchecked)
    check <- function(field, value, expected) {
      if (!(field %in% unchecked)) {
        expect_golden(value, expected, golden_tolerance(file, case, field),
                      paste(label, field))
      }
    }
    check("estimate", unname(got$estimate), golden_num(e$estimate))
    ran <- ran + 1
    if (!inherits(got, "htest")) next
    check("p_value", got$p.value, golden_num(if (is.null(e$p_value_exact)) e$p_value else e$p_value_exact))
    if (case$peer == "R") {
      check("statistic", unname(got$statistic), golden_num(e$statistic))
      expect_identical(names(got$statistic), e$statistic_kind, label = label)
      expect_identical(unname(got$parameter), if (!is.null(e$df)) as.integer(e$df), label = label)
      # R's "NaNs produced" from pt() on 0 degrees of freedom is an accident of its code.
      expected <- unname(golden_warning_text[intersect(unlist(e$warnings), names(golden_warning_text))])
      expect_setequal(warned, expected)
    }
    if (!is.null(e$conf_int) && !(case$peer == "scipy" && isTRUE(e$n < 4))) {
      check("conf_int", as.vector(got$conf.int), golden_nums(e$conf_int))
    } else if (case$peer == "R") {
      expect_null(got$conf.int, label = label)
    }
  }
  expect_gt(ran, 250)
})

test_that("correlation matrices match the golden cases of R and scipy", {
  file <- golden("correlation_tests")
  table <- function(name) {
    t <- file$tables[[name]]
    stats::setNames(as.data.frame(lapply(t$columns, golden_nums)), unlist(t$names))
  }
  use <- c(propagate = "everything", raise = "all.obs", complete = "complete.obs",
           pairwise = "pairwise.complete.obs")
  for (case in file$cases) {
    if (case$kind != "matrix") next
    label <- sprintf("%s [%s: %s]", case$label, case$peer, case$call)
    a <- table(case$a)
    b <- if (!is.null(case$b)) table(case$b)
    # R's cor() gives no p-values: the estimates of scipy's cases are checked.
    run <- function() cumulon:::.cs_cor(a, b, use[[case$options$missing]], 1, case$options$method,
                                        quote(golden))
    if (!is.null(case$expect$error)) {
      expect_error(run(), "missing observations", label = label)
      next
    }
    got <- run()
    expected <- do.call(rbind, lapply(case$expect$estimate, golden_nums))
    if (case$peer == "scipy") {
      # cor() has 1 on the diagonal of a table whatever its columns hold; scipy NaN for a
      # column with a missing value.
      diag(expected) <- diag(got)
    }
    expect_golden(got, expected, golden_tolerance(file, case, "estimate"), label)
    expect_identical(dimnames(got), list(names(a), names(if (is.null(b)) a else b)),
                     label = label)
  }
})
