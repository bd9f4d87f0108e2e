# empirical_copula against its formula, evaluated directly, and against ecdf() on tied data,
# in any order of the rows.

ecdf_copula <- function(x, y, u, v) {
  fx <- ecdf(x)(x)
  fy <- ecdf(y)(y)
  mapply(function(s, t) mean(fx <= s & fy <= t), u, v)
}

# The formula from the counts themselves, not from ecdf().
formula_copula <- function(x, y, u, v) {
  n <- length(x)
  fx <- vapply(x, function(a) sum(x <= a), 0) / n
  fy <- vapply(y, function(b) sum(y <= b), 0) / n
  mapply(function(s, t) sum(fx <= s & fy <= t) / n, u, v)
}

bilinear_copula <- function(x, y, u, v) {
  n <- length(x)
  mapply(function(s, t) {
    i <- min(floor(s * n), n - 1)
    j <- min(floor(t * n), n - 1)
    a <- s * n - i
    b <- t * n - j
    c <- formula_copula(x, y, c(i, i + 1, i, i + 1) / n, c(j, j, j + 1, j + 1) / n)
    (1 - a) * (1 - b) * c[1] + a * (1 - b) * c[2] + (1 - a) * b * c[3] + a * b * c[4]
  }, u, v)
}

tied <- list(pairs = list(x = c(0, 0, 1, 1), y = c(0, 0, 1, 1)),
             am_gear = list(x = mtcars$am, y = mtcars$gear),
             cyl_mpg = list(x = mtcars$cyl, y = mtcars$mpg))
pts_u <- c(0:32 / 32, 0:20 / 20, 0.4, 0.613, -1, 2, Inf)
pts_v <- c(32:0 / 32, 0:20 / 20, 0.4, 0.29, 0.5, 0.5, 3)

test_that("tied data give ecdf()'s copula and the formula, in any row order", {
  set.seed(11)
  for (name in names(tied)) {
    d <- tied[[name]]
    want <- ecdf_copula(d$x, d$y, pts_u, pts_v)
    expect_identical(want, formula_copula(d$x, d$y, pts_u, pts_v), label = name)
    inside <- pts_u >= 0 & pts_u <= 1 & pts_v >= 0 & pts_v <= 1
    for (k in 1:3) {
      o <- sample(length(d$x))
      expect_identical(quietly(empirical_copula(d$x[o], d$y[o], pts_u, pts_v)), want,
                       label = name)
      got <- quietly(empirical_copula(d$x[o], d$y[o], pts_u, pts_v, interpolate = TRUE))
      expect_equal(got[inside], bilinear_copula(d$x, d$y, pts_u[inside], pts_v[inside]),
                   tolerance = 1e-15, label = name)
      expect_true(all(is.nan(got[!inside])))
    }
  }
})

test_that("ties share their largest rank", {
  expect_identical(quietly(empirical_copula(c(0, 0, 1, 1), c(0, 0, 1, 1),
                                            c(0.25, 0.5, 1, 0.5, 1), c(0.25, 0.25, 0.25, 0.5, 1))),
                   c(0, 0, 0, 0.5, 1))
  expect_identical(quietly(empirical_copula(mtcars$am, mtcars$gear, 0.4, 0.4)), 0)
})

test_that("random tied data give the formula", {
  seed <- sample.int(1e6, 1)
  set.seed(seed)
  for (n in c(1, 2, 17, 150)) {
    x <- sample(0:(n %/% 4 + 1), n, replace = TRUE)
    y <- ifelse(runif(n) < 0.3, x, sample(0:4, n, replace = TRUE))
    u <- runif(500, -0.1, 1.1)
    v <- runif(500, -0.1, 1.1)
    expect_identical(quietly(empirical_copula(x, y, u, v)), formula_copula(x, y, u, v),
                     label = sprintf("seed %d, n %d", seed, n))
  }
})

test_that("without ties the interpolation is ecop_interp's", {
  set.seed(5)
  x <- rnorm(40)
  y <- rnorm(40)
  u <- runif(300)
  v <- runif(300)
  expect_equal(quietly(empirical_copula(x, y, u, v, interpolate = TRUE)),
               quietly(ecop_interp(x, y, u, v)), tolerance = 1e-13)
})

test_that("the library's line stays off the console, whatever the output mode", {
  old <- set_library_output("console")
  on.exit(set_library_output(old))
  expect_silent(empirical_copula(c(0, 0, 1), c(1, 0, 1), 0.5, 0.5))
})

test_that("missing values, lengths and NA points", {
  expect_error(empirical_copula(c(1, NA), 1:2, 0.5, 0.5), "'x' must not contain NA")
  expect_error(empirical_copula(1:2, c(NaN, 1), 0.5, 0.5), "'y' must not contain NA")
  expect_error(empirical_copula(1:2, 1:2, 0.5, c(0.5, 1)), "'u'")
  expect_error(empirical_copula(1:2, 1:2, 0.5, 0.5, interpolate = NA), "'interpolate'")
  expect_error(empirical_copula(1:2, 1:2, 0.5), "'u' and 'v' are both needed")
  expect_identical(quietly(empirical_copula(1:2, 1:2, c(NA, NaN, 1), c(1, 1, 1))),
                   c(NA, NaN, 1))
  expect_identical(empirical_copula(1:2, 1:2, numeric(), numeric()), numeric())
})
