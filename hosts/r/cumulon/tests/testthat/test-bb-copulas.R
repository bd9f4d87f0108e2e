# The BB families as distributions: seeded samples are the ones the Python package draws
# (the golden file) and do not depend on the cores; margins are uniform and Kendall's tau is
# the family's; fits recover the parameters and behave as R's fit objects; the
# goodness-of-fit test tells a wrong family; bad arguments are refused by name.

cases <- list(list("BB1", 1.5, 1), list("BB2", 1, 1), list("BB3", 1, 1.5), list("BB6", 1.5, 2),
              list("BB7", 1, 1.5))

test_that("a seed gives the golden sample, on any number of cores", {
  for (case in golden("bb_samples")$cases) {
    uv <- rbb(case$n, case$family, case$delta, case$theta, seed = case$seed)
    expect_identical(unname(uv[, "u"]), nums(case$u), label = case$family)
    expect_identical(unname(uv[, "v"]), nums(case$v), label = case$family)
    expect_rel(bb_tau(case$family, case$delta, case$theta), num(case$tau), 1e-14, case$family)
    expect_rel(unname(bb_tail(case$family, case$delta, case$theta)),
               c(num(case$lower), num(case$upper)), 1e-14, case$family)
  }
  a <- rbb(10000, "bb6", 1.5, 2, seed = 99)
  for (cores in core_counts()) expect_identical(rbb(10000, 6, 1.5, 2, seed = 99, cores = cores), a)
  set.seed(3)
  b <- rbb(50, "BB1", 2, 1)
  set.seed(3)
  expect_identical(rbb(50, "BB1", 2, 1), b)
  expect_false(identical(rbb(50, "BB1", 2, 1), b))
  expect_identical(dim(rbb(0, "BB1", 2, 1, seed = 1)), c(0L, 2L))
})

test_that("samples have uniform margins and the family's Kendall's tau", {
  for (case in cases) {
    uv <- do.call(rbb, c(list(20000), case, seed = 2024))
    expect_true(all(uv > 0 & uv < 1))
    expect_gt(suppressWarnings(stats::ks.test(uv[, 1], "punif"))$p.value, 1e-3)
    expect_gt(suppressWarnings(stats::ks.test(uv[, 2], "punif"))$p.value, 1e-3)
    expect_equal(kendall_tau(uv[, 1], uv[, 2]), do.call(bb_tau, case), tolerance = 0.02,
                 label = case[[1]])
  }
})

test_that("fits recover the parameters and work as fit objects", {
  for (case in cases) {
    uv <- do.call(rbb, c(list(2000), case, seed = 2024))
    fit <- bb_fit(uv[, 1], uv[, 2], family = tolower(case[[1]]))
    expect_s3_class(fit, "bb_fit")
    expect_false(fit$at_boundary)
    truth <- c(delta = case[[2]], theta = case[[3]])
    expect_true(all(abs(coef(fit) - truth) < 4 * sqrt(diag(vcov(fit)))), label = case[[1]])
    ll <- logLik(fit)
    expect_identical(attr(ll, "df"), 2L)
    expect_identical(nobs(fit), 2000L)
    expect_equal(AIC(fit), 4 - 2 * as.numeric(ll))
    expect_equal(AIC(fit), fit$aic)
    expect_equal(fit$tau, bb_tau(case[[1]], coef(fit)[["delta"]], coef(fit)[["theta"]]))
    # Only the ranks matter.
    again <- bb_fit(exp(uv[, 1]), -log1p(-uv[, 2]), family = case[[1]])
    expect_identical(coef(again), coef(fit))
  }
  fit <- bb_fit(rbb(300, "BB7", 1, 1.5, seed = 5), family = "BB7")
  expect_output(print(fit), "BB7 copula")
  expect_output(print(summary(fit)), "Std. Error")
  expect_output(print(summary(fit)), "tau-b")
})

test_that("several families give a list sorted by AIC with the best marked", {
  uv <- rbb(2000, "BB1", 1.5, 1, seed = 11)
  fits <- bb_fit(uv)
  expect_s3_class(fits, "bb_fit_list")
  expect_setequal(names(fits), c("BB1", "BB2", "BB3", "BB6", "BB7"))
  aic <- vapply(fits, AIC, 0)
  expect_false(is.unsorted(aic))
  out <- capture.output(print(fits))
  expect_length(grep("^\\* ", out), 1L)
  expect_match(out[grep("^\\* ", out)], names(fits)[1])
  for (two in list(c("bb7", "BB1", "bb1"), c(7, 1), list("BB7", 1))) {
    expect_setequal(names(bb_fit(uv, family = two)), c("BB1", "BB7"))
  }
  expect_identical(summary(fits), summary(fits[[1]]))
})

test_that("negative dependence is fitted with a warning that says what to do", {
  uv <- rbb(300, "BB1", 1.5, 1, seed = 12)
  expect_warning(fit <- bb_fit(uv[, 1], -uv[, 2], family = "BB1"), "fit x and -y")
  expect_s3_class(fit, "bb_fit")
  expect_no_warning(bb_fit(uv, family = "BB1"))
})

test_that("the goodness-of-fit test rejects a wrong family, the same on any cores", {
  uv <- rbb(500, "BB6", 2, 2, seed = 3)
  wrong <- bb_gof(bb_fit(uv, family = "BB2"), nboot = 99, seed = 1, cores = 2)
  expect_s3_class(wrong, "htest")
  expect_identical(wrong$data.name, "uv")  # as cor.test() names its data
  expect_identical(bb_gof(bb_fit(uv[, 1], uv[, 2], family = "BB6"), nboot = 2)$data.name,
                   "uv[, 1] and uv[, 2]")
  expect_lt(wrong$p.value, 0.05)
  expect_gt(bb_gof(bb_fit(uv), nboot = 99, seed = 1, cores = 2)$p.value, 0.05)
  one <- bb_gof(bb_fit(uv, family = "BB2"), nboot = 99, seed = 1, cores = 1)
  expect_identical(one$p.value, wrong$p.value)
  expect_identical(one$statistic, wrong$statistic)
  expect_match(one$method, "BB2")
})

test_that("the copula and its density recycle and respect the bounds", {
  u <- seq(0.05, 0.95, length.out = 12)
  v <- rev(u)
  c7 <- pbb(u, v, "BB7", 1, 1.5)
  expect_true(all(c7 >= pmax(u + v - 1, 0) & c7 <= pmin(u, v)))
  expect_equal(pbb(u, 1, "bb7", 1, 1.5), u, tolerance = 1e-14)
  expect_equal(dbb(u, v, 7, 1, 1.5, log = TRUE), log(dbb(u, v, 7, 1, 1.5)), tolerance = 1e-12)
  thetas <- c(1, 2, 1)
  expect_identical(pbb(0.4, u[1:3], "bb1", 1.5, thetas),
                   vapply(1:3, function(k) pbb(0.4, u[k], "bb1", 1.5, thetas[k]), 0))
  expect_true(is.nan(pbb(1.5, 0.5, "BB1", 1.5, 1)))
  expect_equal(bb_tau("BB1", c(1, 2), 1), c(1 - 2 / 3, 1 - 2 / 6), tolerance = 1e-14)
  expect_equal(unname(bb_tail("BB1", 2, 0.5)), c(2^-1, 2 - sqrt(2)), tolerance = 1e-14)
  expect_identical(dim(bb_tail("BB1", c(1, 2), 1)), c(2L, 2L))
})

test_that("bad arguments are refused by name", {
  uv <- rbb(100, "BB1", 1.5, 1, seed = 1)
  fit <- bb_fit(uv, family = "BB1")
  expect_error(rbb(10, "BB4", 1, 1), "'family'")
  expect_error(rbb(10, "BB1", 0.5, 1), "'delta'")
  expect_error(rbb(10, "BB6", 1, 0.5), "'theta'")
  expect_error(rbb(10, "BB2", 1, Inf), "'theta'")
  expect_error(rbb(-1, "BB1", 1.5, 1), "'n'")
  expect_error(rbb(10, "BB1", 1.5, 1, seed = -1), "'seed'")
  expect_error(rbb(10, "BB1", 1.5, 1, seed = 1.5), "'seed'")
  expect_error(rbb(10, "BB1", 1.5, 1, cores = 0), "'cores'")
  expect_error(pbb("a", 0.5, "BB1", 1.5, 1), "'u'")
  expect_error(dbb(1:3 / 4, 1:2 / 4, "BB1", 1.5, 1), "lengths")
  expect_error(dbb(0.5, 0.5, "BB1", 1.5, 1, log = NA), "'log'")
  expect_error(bb_tau("BB3", 0, 1), "'delta'")
  expect_error(bb_fit(c(1, 2, NaN), 1:3), "'x'")
  expect_error(bb_fit(1:3, c(1, 2, Inf)), "'y'")
  expect_error(bb_fit(1:3, 1:2), "same length")
  expect_error(bb_fit(1, 1), "at least 2")
  expect_error(bb_fit(uv, family = "gauss"), "'family'")
  expect_error(bb_fit(matrix(1, 4, 3)), "'x'")
  expect_error(bb_fit(rep(1, 5), 1:5), "'x' is constant")
  expect_error(bb_fit(1:5, rep(2, 5), family = "BB7"), "'y' is constant")
  flat <- fit
  flat$y <- rep(0.5, length(flat$y))
  expect_error(bb_gof(flat, nboot = 9, seed = 1), "'y' is constant")
  expect_error(bb_gof(fit, nboot = 0), "'nboot'")
  expect_error(bb_gof(list()), "'fit'")
  expect_error(bb_gof(fit, seed = "a"), "'seed'")
})

test_that("bb_gof checks the fit's data again: a fit object is a list one may change", {
  f <- bb_fit(rbb(200, "BB1", 1.5, 1, seed = 1), family = "BB1")
  f$y <- f$y[1:3]
  expect_error(bb_gof(f, nboot = 2, seed = 1), "'y' \\(3 values\\) must have the same length")
})
