# Every golden case of every file, with the tolerances the files state: a host that drifts
# from the others fails here.

test_that("rank statistics and p-values match the golden cases", {
  for (case in golden("ranks")$cases) {
    x <- nums(case$x)
    y <- nums(case$y)
    e <- case$expect
    if (isTRUE(e$constant)) {
      expect_warning(k <- cor_test(x, y, "kendall"), "standard deviation is zero")
      expect_warning(s <- cor_test(x, y, "spearman"), "standard deviation is zero")
    } else {
      k <- cor_test(x, y, "kendall")
      s <- cor_test(x, y, "spearman")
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
