# Kernel regression against a plain R Nadaraya-Watson, the bandwidth rules, the zero weight
# sum, chunks and cores.

# The estimator as its definition reads, in R.
nw <- function(x, y, at, bandwidth, kernel) {
  x <- as.matrix(x)
  at <- as.matrix(at)
  shape <- switch(kernel,
    uniform = function(u) ifelse(u < 1, 0.5, 0),
    cosine = function(u) ifelse(u < 1, cos(pi * u / 2), 0),
    triangular = function(u) ifelse(u < 1, 1 - u, 0),
    epanechnikov = function(u) ifelse(u < 1, 1 - u^2, 0),
    biweight = function(u) ifelse(u < 1, (1 - u^2)^2, 0),
    triweight = function(u) ifelse(u < 1, (1 - u^2)^3, 0),
    gaussian = function(u) exp(-u^2 / 2))
  apply(at, 1, function(p) {
    d <- sqrt(colSums((t(x) - p)^2))
    w <- shape(d / bandwidth)
    sum(w * y) / sum(w)
  })
}

test_that("every kernel gives the plain Nadaraya-Watson estimate", {
  set.seed(4)
  x <- cbind(runif(200), runif(200))
  y <- sin(3 * x[, 1]) + x[, 2] + rnorm(200, sd = 0.1)
  at <- cbind(seq(0.05, 0.95, length.out = 23), rev(seq(0.05, 0.95, length.out = 23)))
  for (kernel in c("uniform", "cosine", "triangular", "epanechnikov", "biweight",
                   "triweight", "gaussian")) {
    ours <- kernel_regression(x, y, at, bandwidth = 0.4, kernel = kernel)
    expect_equal(ours, nw(x, y, at, 0.4, kernel), tolerance = 1e-12, label = kernel)
  }
  # One predictor as a vector; the data frame form; h instead of the bandwidth.
  f <- faithful
  expect_equal(kernel_regression(f$eruptions, f$waiting, c(2, 4), bandwidth = 0.3),
               nw(f$eruptions, f$waiting, c(2, 4), 0.3, "gaussian"), tolerance = 1e-12)
  expect_identical(kernel_regression(f["eruptions"], f$waiting, c(2, 4), h = 0.09),
                   kernel_regression(f$eruptions, f$waiting, c(2, 4), bandwidth = 0.3))
})

test_that("a zero weight sum gives NaN there, with the reason, and every other point", {
  x <- c(0, 1, 2, 10, 11)
  y <- c(1, 2, 3, 7, 8)
  at <- c(0.5, 5, 6, 10.5, 1.5)
  expect_warning(est <- quietly(kernel_regression(x, y, at, bandwidth = 1.5, kernel = "epan")),
                 "2 prediction point\\(s\\) \\(the first: 2\\): no training point lies within")
  expected <- nw(x, y, at, 1.5, "epanechnikov")
  expect_identical(is.nan(est), c(FALSE, TRUE, TRUE, FALSE, FALSE))
  expect_equal(est[-(2:3)], expected[-(2:3)], tolerance = 1e-12)
  expect_warning(quietly(kernel_regression(0, 1, 1e6, bandwidth = 1)), "Gaussian weight underflows")
  # One warning for the whole call, with the count; the library's own line never appears
  # (the core hands kreg only points that have weight).
  many <- c(seq(-50, -40, length.out = 37), 0.5, seq(40, 50, length.out = 12))
  said <- utils::capture.output(
    warned <- testthat::capture_warnings(kernel_regression(x, y, many, bandwidth = 1, kernel = "uniform")),
    type = "message")
  expect_length(warned, 1L)
  expect_match(warned, "at 49 prediction point\\(s\\) \\(the first: 1\\)")
  expect_length(said, 0L)
})

test_that("chunks and cores give the same bits as one call, zero-weight points included", {
  set.seed(9)
  x <- c(runif(300), runif(30, 5, 6))
  y <- x^2 + rnorm(330)
  at <- matrix(c(seq(-0.5, 7, length.out = 97)), ncol = 1)
  code <- cumulon:::.kernel_code("biweight")
  one <- cumulon:::.cs_kreg(matrix(x), y, at, code, h = 0.25, pairs_per_chunk = 1e9)
  expect_true(any(one$reason == 1L))
  # A degree-0 estimate is exactly kreg's own call at that point.
  ok <- which(one$reason == 0L)
  direct <- .C(cumulon:::C_kreg, x = x, y = y, xpred = at[ok], ypred = double(length(ok)),
               n = length(x), ndim = 1L, npred = length(ok), kernel = code, h = 0.25)$ypred
  expect_identical(one$estimate[ok], direct)
  for (per_chunk in c(330, 331 * 7, 330 * 50)) {
    for (cores in c(1L, core_counts())) {
      got <- cumulon:::.cs_kreg(matrix(x), y, at, code, h = 0.25, cores = cores,
                                pairs_per_chunk = per_chunk, min_points = 1)
      expect_identical(got, one, label = sprintf("%g pairs per chunk, %d cores", per_chunk, cores))
    }
  }
  expect_identical(suppressWarnings(kernel_regression(x, y, at, bandwidth = 0.5, kernel = "biweight", cores = 2)),
                   one$estimate)
})

test_that("the progress bar follows the chunks", {
  x <- seq(0, 1, length.out = 500)
  out <- utils::capture.output(cumulon:::.cs_kreg(matrix(x), x, matrix(x), 7L, 0.01,
                                                  progress = TRUE, pairs_per_chunk = 500 * 50,
                                                  min_points = 1))
  expect_match(paste(out, collapse = ""), "100%")
})

test_that("bandwidth = \"cv\" reports its choice, in a range statisticians accept", {
  fit <- kernel_regression(faithful$eruptions, faithful$waiting, c(2, 4.5))
  b <- attr(fit, "bandwidth")
  expect_identical(b, select_bandwidth(faithful$eruptions, faithful$waiting))
  expect_identical(as.vector(fit), kernel_regression(faithful$eruptions, faithful$waiting,
                                                     c(2, 4.5), bandwidth = b))
  # KernSmooth's plug-in (for local linear fits) chooses 0.197; statsmodels' cv_ls 0.261.
  if (requireNamespace("KernSmooth", quietly = TRUE)) {
    plugin <- KernSmooth::dpill(faithful$eruptions, faithful$waiting)
    expect_gt(b, plugin / 2)
    expect_lt(b, plugin * 2)
  }
  expect_identical(select_bandwidth(faithful$eruptions, faithful$waiting, cores = 2), b)
})

test_that("bad arguments are errors naming them", {
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = 1, h = 1), "not both")
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = -1), "'bandwidth'")
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = 1e-200), "'bandwidth'")
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = "silverman"), "'bandwidth'")
  expect_error(kernel_regression(1:3, 1:3, 2, h = 0), "'h' must be positive")
  expect_error(kernel_regression(1:3, 1:2, 2, bandwidth = 1), "'y' must have one value")
  expect_error(kernel_regression(cbind(1:3, 1:3), 1:3, cbind(1, 2, 3), bandwidth = 1), "'xpred'")
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = 1, kernel = "tri"), "more than one kernel")
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = 1, cores = 0), "'cores'")
  expect_error(select_bandwidth(rep(1, 4), 1:4), "no spread")
  expect_error(select_bandwidth(cbind(1:4, 2), 1:4), "no spread")
  expect_error(select_bandwidth(1, 1), "at least 2 rows")
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = 1, degree = 2), "'degree'")
  expect_error(kernel_regression(1:3, 1:3, 2, bandwidth = 1, degree = NA), "'degree'")
  expect_error(kernel_regression(cbind(1:3, 1:3), 1:3, c(1, 2), bandwidth = c(1, 2, 3)),
               "'bandwidth' must be a positive number, one per predictor \\(2\\)")
  expect_error(kernel_regression(cbind(1:3, 1:3), 1:3, c(1, 2), bandwidth = c(1, -2)), "'bandwidth'")
})
