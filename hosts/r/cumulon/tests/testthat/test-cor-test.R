# cor_test() against cor.test(): the same htest, component by component, for every method,
# alternative, choice of exact and continuity, on small samples (the exact null
# distributions), R's datasets with ties, and through the formula method.

# The parts of an htest that carry numbers or names, compared with their names.
expect_htest <- function(ours, theirs, label) {
  expect_s3_class(ours, "htest")
  n <- length(theirs)
  expect_identical(names(ours)[seq_len(n)], names(theirs), label = label)
  for (field in c("alternative", "method", "data.name")) {
    expect_identical(ours[[field]], theirs[[field]], label = paste(label, field))
  }
  for (field in c("statistic", "estimate", "null.value", "parameter")) {
    expect_identical(names(ours[[field]]), names(theirs[[field]]), label = paste(label, field))
  }
  expect_identical(ours$parameter, theirs$parameter, label = paste(label, "parameter"))
  expect_rel(unname(ours$estimate), unname(theirs$estimate), 1e-12, paste(label, "estimate"))
  expect_rel(unname(ours$statistic), unname(theirs$statistic), 1e-9, paste(label, "statistic"))
  expect_rel(ours$p.value, theirs$p.value, 1e-9, paste(label, "p-value"))
  if (is.null(theirs$conf.int)) {
    expect_null(ours$conf.int, label = paste(label, "conf.int"))
  } else {
    expect_rel(as.vector(ours$conf.int), as.vector(theirs$conf.int), 1e-12,
               paste(label, "conf.int"))
    expect_identical(attr(ours$conf.int, "conf.level"), attr(theirs$conf.int, "conf.level"))
  }
}

# Every option against cor.test(), warnings included.
compare_options <- function(x, y, label, methods = c("kendall", "spearman", "pearson")) {
  for (method in methods) {
    for (alternative in c("two.sided", "less", "greater")) {
      for (exact in list(NULL, TRUE, FALSE)) {
        for (continuity in c(FALSE, TRUE)) {
          what <- sprintf("%s: %s %s exact=%s continuity=%s", label, method, alternative,
                          format(exact), continuity)
          run <- function(f) {
            warned <- character()
            value <- withCallingHandlers(
              f(x, y, alternative = alternative, method = method, exact = exact,
                continuity = continuity),
              warning = function(w) {
                warned <<- c(warned, conditionMessage(w))
                invokeRestart("muffleWarning")
              })
            list(value = value, warned = sort(warned))
          }
          ours <- run(cor_test)
          theirs <- run(cor.test)
          theirs$value$data.name <- ours$value$data.name <- "x and y"
          expect_htest(ours$value, theirs$value, what)
          expect_identical(ours$warned, theirs$warned, label = paste(what, "warnings"))
        }
      }
    }
  }
}

test_that("small samples give cor.test()'s exact and approximate tests", {
  # cor.test()'s own example (Hollander and Wolfe), no ties.
  x <- c(44.4, 45.9, 41.9, 53.3, 44.7, 44.1, 50.7, 45.2, 60.1)
  y <- c(2.6, 3.1, 2.5, 5.0, 3.6, 4.0, 5.2, 2.8, 3.8)
  compare_options(x, y, "Hollander-Wolfe")
  # Sizes on both sides of the exact methods' limits and of AS 89's enumeration; a weak
  # association, since R takes an upper tail as 1 less the lower one and loses the digits of
  # a p-value far below 1e-9 (the golden cases hold such p-values exactly).
  set.seed(2)
  for (n in c(3, 4, 9, 10, 49, 50, 60)) {
    x <- rnorm(n)
    compare_options(x, x + 2 * rnorm(n), paste("n =", n))
  }
  # Ties: the exact forms do not apply, with cor.test()'s warning.
  compare_options(c(1, 2, 2, 3, 4, 5, 5, 6), c(2, 1, 3, 3, 5, 4, 6, 7), "ties")
})

test_that("R's datasets give cor.test()'s results", {
  for (d in list(mtcars[, c("cyl", "mpg")], faithful, quakes[, c("mag", "stations")])) {
    for (method in c("kendall", "spearman", "pearson")) {
      for (alternative in c("two.sided", "greater")) {
        ours <- suppressWarnings(cor_test(d[[1]], d[[2]], alternative, method))
        theirs <- suppressWarnings(cor.test(d[[1]], d[[2]], alternative, method))
        expect_htest(ours, theirs, paste(names(d)[1:2], method, alternative))
      }
    }
  }
})

test_that("print shows cor.test's lines; the extra components come after cor.test's", {
  ours <- cor_test(faithful$eruptions, faithful$waiting)
  theirs <- cor.test(faithful$eruptions, faithful$waiting, method = "kendall")
  expect_identical(capture.output(print(ours)), capture.output(print(theirs)))
  expect_identical(names(ours), c(names(theirs), "computed", "tied_pairs"))
  expect_identical(ours$computed, "library")
  expect_identical(ours$tied_pairs, 1212)
  p <- cor_test(faithful$eruptions, faithful$waiting, method = "pearson")
  expect_identical(capture.output(print(p)),
                   capture.output(print(cor.test(faithful$eruptions, faithful$waiting))))
})

test_that("incomplete pairs are dropped, as cor.test() drops them", {
  aq <- airquality
  for (method in c("kendall", "spearman", "pearson")) {
    ours <- suppressWarnings(cor_test(aq$Ozone, aq$Solar.R, method = method))
    theirs <- suppressWarnings(cor.test(aq$Ozone, aq$Solar.R, method = method))
    expect_htest(ours, theirs, method)
  }
  expect_identical(cor_test(c(1, NaN, 3, 4, 2), c(2, 1, NA, 4, 3))$estimate,
                   cor_test(c(1, 4, 2), c(2, 4, 3))$estimate)
})

test_that("the formula method takes data, subset and na.action as cor.test()'s", {
  expect_warning(
    ours <- cor_test(~ Ozone + Temp, data = airquality, subset = Month > 6, method = "spearman"),
    "Cannot compute exact p-value with ties")
  theirs <- suppressWarnings(cor.test(~ Ozone + Temp, data = airquality, subset = Month > 6,
                                      method = "spearman"))
  expect_htest(ours, theirs, "subset")
  expect_identical(ours$data.name, "Ozone and Temp")
  expect_error(cor_test(~ Ozone + Temp, data = airquality, na.action = na.fail), "missing values")
  m <- as.matrix(mtcars[, c("mpg", "wt")])
  expect_htest(cor_test(~ mpg + wt, data = m, method = "pearson"),
               cor.test(~ mpg + wt, data = m), "matrix data")
  wt <- mtcars$wt
  # A variable the data lack comes from the formula's environment.
  fields <- c("statistic", "p.value", "estimate")
  expect_identical(cor_test(~ wt + mpg, data = mtcars[, "mpg", drop = FALSE], exact = FALSE)[fields],
                   cor_test(wt, mtcars$mpg, exact = FALSE)[fields])
  expect_error(cor_test(mpg ~ wt, data = mtcars), "'formula' must be a one-sided formula")
  expect_error(cor_test(~ mpg + wt + cyl, data = mtcars), "must name two variables")
})

test_that("results do not depend on the order of the rows", {
  set.seed(7)
  for (d in list(mtcars[, c("cyl", "gear")], iris[, c(1, 3)], airquality[, c(1, 4)])) {
    o <- sample(nrow(d))
    for (method in c("kendall", "spearman", "pearson")) {
      a <- suppressWarnings(cor_test(d[[1]], d[[2]], method = method))
      b <- suppressWarnings(cor_test(d[[1]][o], d[[2]][o], method = method))
      for (field in c("statistic", "p.value", "estimate", "conf.int", "tied_pairs")) {
        expect_identical(a[[field]], b[[field]], label = paste(method, field))
      }
    }
  }
})

test_that("a constant column gives NaN with cor()'s warning", {
  for (method in c("kendall", "spearman", "pearson")) {
    expect_warning(r <- cor_test(rep(1, 6), 1:6, method = method),
                   "the standard deviation is zero")
    expect_identical(unname(r$estimate), NaN)
    expect_identical(r$p.value, NaN)
  }
})

test_that("bad arguments are errors naming them", {
  cases <- list(
    list(quote(cor_test(factor(1:3), 1:3)), "'x' must be a numeric vector"),
    list(quote(cor_test(1:3, letters[1:3])), "'y' must be a numeric vector"),
    list(quote(cor_test(mtcars[, 1:2], 1:32)), "'x' must be a numeric vector"),
    list(quote(cor_test(1:3, 1:4)), "'x' \\(3 values\\) and 'y' \\(4 values\\)"),
    list(quote(cor_test(c(1, NA, 3), c(1, 2, NA))), "not enough finite observations"),
    list(quote(cor_test(1:2, 2:1, method = "pearson")), "not enough finite observations"),
    list(quote(cor_test(1:3, 1:3, method = "pearsonn")), "'method' must be one of"),
    list(quote(cor_test(1:3, 1:3, "up")), "'alternative' must be one of"),
    list(quote(cor_test(1:3, 1:3, exact = NA)), "'exact' must be TRUE or FALSE"),
    list(quote(cor_test(1:3, 1:3, continuity = "yes")), "'continuity' must be TRUE or FALSE"),
    list(quote(cor_test(1:5, 1:5, conf.level = 1)), "'conf.level' must be a single number")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("the warnings are the rules file's words, every host's", {
  messages <- jsonlite::fromJSON(system.file("rules", "host_rules.json", package = "cumulon"),
                                 simplifyVector = FALSE)$ranks$messages
  set.seed(20261231)
  y <- sample(1000)
  # Beyond the exact distributions' range (Kendall 800 pairs, Spearman 1290), asked for.
  too_large <- sub("{n}", "1000", messages$exact_too_large, fixed = TRUE)
  expect_warning(r <- quietly(cor_test(1:1000, y, exact = TRUE)), too_large, fixed = TRUE)
  expect_identical(names(r$statistic), "z")
  expect_warning(cor_test(rep(1:500, 2), y, exact = TRUE), messages$ties_not_exact, fixed = TRUE)
  expect_warning(cor_test(rep(1, 10), 1:10, method = "spearman"), messages$constant,
                 fixed = TRUE)
  expect_equal(cor_test(1:5, c(2, 1, 4, 3, 5), exact = FALSE)$p.value,
               cor.test(1:5, c(2, 1, 4, 3, 5), method = "kendall", exact = FALSE)$p.value,
               tolerance = 1e-12)
})
