# Kendall's tau-b and Spearman's rho against base R on R's datasets with ties, the p-values
# against cor.test(exact = FALSE), both ways each statistic is computed, and the edge cases.

datasets_pairs <- function() {
  aq <- airquality[complete.cases(airquality), ]
  list(
    mtcars = mtcars,
    quakes = quakes,
    airquality = aq[, c("Ozone", "Solar.R", "Wind", "Temp", "Month")],
    faithful = faithful,
    iris = iris[, 1:4]
  )
}

test_that("every column pair of R's datasets gives cor() and cor.test(exact = FALSE)", {
  for (name in names(datasets_pairs())) {
    d <- datasets_pairs()[[name]]
    for (pair in utils::combn(names(d), 2, simplify = FALSE)) {
      x <- d[[pair[1]]]
      y <- d[[pair[2]]]
      label <- paste(name, pair[1], pair[2])
      for (method in c("kendall", "spearman")) {
        ours <- cor_test(x, y, method)
        theirs <- suppressWarnings(cor.test(x, y, method = method, exact = FALSE))
        expect_rel(unname(ours$estimate), cor(x, y, method = method), 1e-12, label)
        expect_rel(ours$p.value, theirs$p.value, 1e-9, label)
        expect_rel(unname(ours$statistic), unname(theirs$statistic), 1e-9, label)
      }
      expect_identical(kendall_tau(x, y), unname(cor_test(x, y, "kendall")$estimate))
      expect_identical(spearman_rho(x, y), unname(cor_test(x, y, "spearman")$estimate))
    }
  }
})

test_that("the htest looks like cor.test's", {
  ours <- cor_test(faithful$eruptions, faithful$waiting, "kendall")
  theirs <- cor.test(faithful$eruptions, faithful$waiting, method = "kendall", exact = FALSE)
  expect_s3_class(ours, "htest")
  for (field in c("method", "alternative", "data.name")) {
    expect_identical(ours[[field]], theirs[[field]])
  }
  expect_identical(names(ours$estimate), names(theirs$estimate))
  expect_identical(names(ours$statistic), names(theirs$statistic))
  expect_output(print(ours), "Kendall's rank correlation tau")
})

test_that("results do not depend on the order of the rows", {
  set.seed(7)
  for (d in list(mtcars[, c("cyl", "gear")], iris[, c(1, 3)], quakes[, c("mag", "stations")])) {
    x <- d[[1]]
    y <- d[[2]]
    o <- sample(length(x))
    for (method in c("kendall", "spearman")) {
      a <- cor_test(x, y, method)
      b <- cor_test(x[o], y[o], method)
      expect_identical(a$estimate, b$estimate)
      expect_identical(a$p.value, b$p.value)
    }
  }
})

test_that("each statistic says which way it was computed, and both ways agree", {
  set.seed(3)
  x <- rnorm(300)
  y <- x + rnorm(300)
  expect_identical(cor_test(x, y, "spearman")$computed, "library")
  expect_identical(cor_test(round(x, 1), y, "spearman")$computed, "host")
  expect_identical(cor_test(x, y, "kendall")$computed, "library")
  # Tie-free data above the library's limit for rho go the host's way, with cor()'s value.
  big <- rnorm(2500)
  big_y <- big + rnorm(2500)
  expect_identical(cor_test(big, big_y, "spearman")$computed, "host")
  expect_rel(spearman_rho(big, big_y), cor(big, big_y, method = "spearman"), 1e-12, "host rho")
  expect_rel(spearman_rho(x, y), cor(x, y, method = "spearman"), 1e-12, "library rho")
})

test_that("the host's own Kendall score equals the library's, ties included", {
  # Used above 10^7 observations, where the library's double can no longer carry S exactly.
  set.seed(11)
  for (n in c(2, 3, 17, 1000)) {
    x <- sample(5, n, replace = TRUE)
    y <- sample(7, n, replace = TRUE) + x
    o <- order(x, y, decreasing = c(FALSE, TRUE), method = "radix")
    ry <- match(y[o], sort(unique(y)))
    pairs <- function(t) sum(t * (t - 1) / 2)
    n0 <- n * (n - 1) / 2
    n1 <- pairs(table(x))
    n2 <- pairs(table(y))
    tied <- n1 + n2 - pairs(table(paste(x, y)))
    S <- cumulon:::.cs_kendall_score(ry, n0, n1, n2, tied)
    # S by the definition: the signs of every pair.
    sx <- sign(outer(x, x, "-"))
    sy <- sign(outer(y, y, "-"))
    expect_identical(S, sum(sx * sy) / 2, label = paste("n =", n))
  }
})

test_that("a constant column gives NaN with R's warning; bad input is an error naming it", {
  expect_warning(r <- spearman_rho(rep(1, 5), 1:5), "the standard deviation is zero")
  expect_identical(r, NaN)
  expect_warning(r <- kendall_tau(1:5, rep(2, 5)), "the standard deviation is zero")
  expect_identical(r, NaN)
  expect_error(kendall_tau(c(1, NA, 3), 1:3), "'x' must not contain NA")
  expect_error(spearman_rho(1:3, c(1, Inf, 3)), "'y' must not contain")
  expect_error(kendall_tau(1, 1), "at least 2")
  expect_error(spearman_rho(1:3, 1:4), "same length")
  expect_error(cor_test(factor(1:3), 1:3), "'x' must be a numeric vector")
  expect_error(cor_test(1:3, 1:3, method = "pearson"), "should be one of")
})

test_that("-0 and 0 are one value, a tie", {
  x <- c(-0, 0, 1, 2, -1)
  y <- c(3, 1, 2, 5, 4)
  expect_rel(kendall_tau(x, y), cor(x, y, method = "kendall"), 1e-12, "tau")
  expect_rel(cor_test(y, x, "kendall")$p.value,
             cor.test(y, x, method = "kendall", exact = FALSE)$p.value, 1e-9, "p")
})

test_that("statistics stay within [-1, 1]", {
  expect_identical(spearman_rho(1:3000, 1:3000), 1)
  reversed <- spearman_rho(1:1500, 1500:1)
  expect_gte(reversed, -1)
  expect_lt(reversed + 1, 1e-12)
  expect_identical(kendall_tau(1:3000, 1:3000), 1)
})
