# The fit object and its methods, local linear fits against lm() with weights, bandwidths per
# predictor, the order independence of the cross-validated choice, the subnormal weights.

gauss <- function(u) exp(-u^2 / 2)
epan <- function(u) ifelse(u < 1, 1 - u^2, 0)

test_that("kernel_fit keeps its data, bandwidth and call, and its methods apply", {
  fit <- kernel_fit(waiting ~ eruptions, data = faithful)
  expect_s3_class(fit, "kernel_fit")
  b <- select_bandwidth(faithful$eruptions, faithful$waiting)
  expect_identical(fit$bandwidth, b)
  expect_identical(fit$bandwidth_from, "cross-validation")
  expect_identical(unname(fitted(fit)),
                   kernel_regression(faithful$eruptions, faithful$waiting, bandwidth = b))
  expect_identical(residuals(fit), faithful$waiting - fitted(fit))
  new <- data.frame(eruptions = c(2, 3, 4.5), row.names = c("short", "middle", "long"))
  p <- predict(fit, new)
  expect_identical(names(p), c("short", "middle", "long"))
  expect_identical(unname(p), kernel_regression(faithful$eruptions, faithful$waiting,
                                                new$eruptions, bandwidth = b))
  expect_null(names(predict(fit, data.frame(eruptions = c(2, 3)))))
  expect_identical(predict(fit), fitted(fit))
  # The x/y form gives the same fit; names of a vector are kept.
  xy <- kernel_fit(faithful$eruptions, faithful$waiting)
  expect_identical(unname(fitted(xy)), unname(fitted(fit)))
  expect_identical(names(predict(xy, c(a = 2, b = 3))), c("a", "b"))
  # print and summary say what was fitted and how the bandwidth was chosen.
  shown <- capture.output(print(fit))
  expect_match(shown, "Kernel: gaussian", all = FALSE)
  expect_match(shown, "cross-validation", all = FALSE)
  s <- summary(fit)
  expect_s3_class(s, "summary.kernel_fit")
  expect_equal(s$residual_scale, sqrt(mean(residuals(fit)^2)))
  expect_identical(s$n, nrow(faithful))
  out <- capture.output(print(s))
  expect_match(out, "Residual scale", all = FALSE)
  expect_match(out, "leave-one-out", all = FALSE)
  given <- kernel_fit(faithful$eruptions, faithful$waiting, bandwidth = 0.3, kernel = "epan",
                      degree = 1)
  expect_identical(c(given$bandwidth_from, given$kernel), c("given", "epanechnikov"))
  expect_match(capture.output(print(given)), "local linear", all = FALSE)
  # plot draws the data and the curve of one predictor.
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(plot(fit))
  # The labels and the points' looks are the user's to choose, as in plot().
  expect_invisible(plot(fit, xlab = "eruption (min)", ylab = "wait (min)", pch = 16))
  two <- kernel_fit(mpg ~ wt + hp, data = mtcars)
  expect_error(plot(two), "2 predictors")
  expect_named(two$bandwidth, c("wt", "hp"))
  expect_named(predict(two, mtcars[1:3, ]), rownames(mtcars)[1:3])
})

test_that("the formula form takes subset and na.action as lm() does", {
  aq <- airquality
  fit <- kernel_fit(Ozone ~ Temp, data = aq, subset = Month > 5, bandwidth = 3)
  keep <- aq$Month > 5 & !is.na(aq$Ozone)
  expect_identical(fit$n, sum(keep))
  expect_identical(unname(fitted(fit)),
                   kernel_regression(aq$Temp[keep], aq$Ozone[keep], bandwidth = 3))
  expect_error(kernel_fit(Ozone ~ Temp, data = aq, na.action = na.fail), "missing values")
  expect_error(kernel_fit(Ozone ~ factor(Month), data = aq), "'formula' must name numeric")
  expect_error(kernel_fit(1:3, 1:2), "'y' must have one value")
  expect_error(kernel_fit(1:3, 1:3, degree = 3), "'degree'")
  expect_error(kernel_fit(1:3, 1:3, kernel = "box"), "'kernel'")
  expect_error(predict(kernel_fit(1:5, 1:5, bandwidth = 1), cbind(1, 2)), "'xpred' must have 1")
})

test_that("a local linear fit is lm() with the kernel weights at each point", {
  set.seed(11)
  x <- cbind(a = runif(150, 0, 4), b = runif(150, -1, 1))
  y <- sin(x[, 1]) + x[, 2]^2 + rnorm(150, sd = 0.2)
  at <- cbind(seq(0.2, 3.8, length.out = 9), seq(-0.9, 0.9, length.out = 9))
  for (k in list(list("gaussian", gauss, 0.6), list("epanechnikov", epan, 1.4))) {
    for (cols in list(1L, 1:2)) {
      got <- kernel_regression(x[, cols], y, at[, cols, drop = FALSE], bandwidth = k[[3]],
                               kernel = k[[1]], degree = 1)
      want <- apply(at[, cols, drop = FALSE], 1, function(p) {
        d <- sqrt(colSums((t(x[, cols, drop = FALSE]) - p)^2))
        off <- sweep(x[, cols, drop = FALSE], 2, p)
        unname(coef(lm(y ~ off, weights = k[[2]](d / k[[3]])))[1])
      })
      expect_rel(got, want, 1e-9, paste(k[[1]], length(cols)))
    }
  }
})

test_that("a bandwidth per predictor is the same as dividing the columns by them", {
  set.seed(12)
  x <- cbind(runif(200, 0, 10), runif(200, 0, 1000))
  y <- x[, 1] + x[, 2] / 100 + rnorm(200)
  at <- cbind(c(2, 5, 8), c(100, 500, 900))
  per <- c(1.5, 150)
  for (degree in 0:1) {
    got <- kernel_regression(x, y, at, bandwidth = per, degree = degree)
    want <- kernel_regression(sweep(x, 2, per, "/"), y, sweep(at, 2, per, "/"), bandwidth = 1,
                              degree = degree)
    expect_rel(got, want, 1e-12, paste("degree", degree))
  }
  fit <- kernel_fit(x, y, bandwidth = per)
  expect_identical(predict(fit, at), kernel_regression(x, y, at, bandwidth = per))
})

test_that("the cross-validated bandwidth does not depend on the order of the rows", {
  set.seed(13)
  x <- cbind(runif(300), runif(300))
  y <- sin(6 * x[, 1]) + x[, 2] + rnorm(300, sd = 0.3)
  for (kernel in c("gaussian", "epanechnikov")) {
    for (cols in list(1L, 1:2)) {
      for (degree in 0:1) {
        want <- select_bandwidth(x[, cols], y, kernel = kernel, degree = degree)
        for (i in 1:3) {
          p <- sample(300)
          expect_identical(select_bandwidth(x[p, cols], y[p], kernel = kernel, cores = 2,
                                            degree = degree), want)
        }
      }
    }
  }
  # Several predictors: one common factor on each one's standard deviation.
  b <- select_bandwidth(x, y)
  expect_equal(unname(b / apply(x, 2, sd)), rep(unname(b[1] / sd(x[, 1])), 2), tolerance = 1e-12)
})

test_that("degree = 1 with cv cross-validates the local linear fit itself", {
  x <- faithful$eruptions
  y <- faithful$waiting
  fit <- kernel_fit(waiting ~ eruptions, data = faithful, degree = 1)
  b <- select_bandwidth(x, y, degree = 1)
  expect_identical(fit$bandwidth, b)
  expect_identical(attr(kernel_regression(x, y, 3, degree = 1), "bandwidth"), b)
  # The leave-one-out score of the local linear fit, row by row with lm() and the Gaussian
  # weights of the other rows: the fit's score at its choice, and no more than at the local
  # constant fit's choice.
  loo <- function(bw) {
    mean(vapply(seq_along(x), function(i) {
      off <- x[-i] - x[i]
      y[i] - unname(coef(lm(y[-i] ~ off, weights = gauss(off / bw)))[1])
    }, 0)^2)
  }
  expect_rel(fit$cv_score, loo(b), 1e-9, "score")
  b0 <- select_bandwidth(x, y)
  expect_false(isTRUE(all.equal(b, b0)))
  expect_lt(loo(b), loo(b0))
  out <- capture.output(print(summary(fit)))
  expect_match(out, "chosen by leave-one-out cross-validation of the local linear fit", all = FALSE)
  expect_match(out, "error of the local linear fit", all = FALSE)
  expect_match(capture.output(print(kernel_fit(x, y))), "of the local constant fit", all = FALSE)
  # Too few points in reach to fit a line at every candidate: an error that says so.
  expect_error(select_bandwidth(c(0, 0, 0, 0, 0, 1e6), 1:6, kernel = "uniform", degree = 1),
               "fit a line")
})

test_that("subnormal Gaussian weights still give the training value", {
  expect_warning(got <- kernel_regression(0, 0.3, c(38.5, 38.55), bandwidth = 1), NA)
  expect_identical(got, c(0.3, 0.3))
  expect_identical(unname(predict(kernel_fit(0, 0.3, bandwidth = 1), c(38.5, 38.55))), c(0.3, 0.3))
})
