# kendall_tau() and spearman_rho() against cor(): R's datasets with ties, every use=, the
# shapes cor() gives, the edge cases and the errors.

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

test_that("the matrices of R's datasets are cor()'s", {
  for (name in names(datasets_pairs())) {
    d <- datasets_pairs()[[name]]
    expect_cor(kendall_tau(d), cor(d, method = "kendall"), 1e-12, paste(name, "tau"))
    expect_cor(spearman_rho(d), cor(d, method = "spearman"), 1e-12, paste(name, "rho"))
  }
})

# airquality with its missing values, a constant column and a column missing but for one
# row: every case where cor()'s use= choices differ.
awkward <- function() {
  d <- airquality[1:40, c("Ozone", "Solar.R", "Wind", "Temp")]
  d$flat <- 3
  d$rare <- c(5, rep(NA, 39))
  d
}

test_that("every use= gives cor()'s matrix, NA and diagonal included", {
  d <- awkward()
  uses <- c("everything", "complete.obs", "na.or.complete", "pairwise.complete.obs")
  for (use in uses) {
    for (method in c("kendall", "spearman")) {
      f <- if (method == "kendall") kendall_tau else spearman_rho
      label <- paste(method, use)
      x <- d[, 1:4]
      expected <- suppressWarnings(cor(x, method = method, use = use))
      expect_cor(suppressWarnings(f(x, use = use)), expected, 1e-12, label)
      # (cor() of Kendall or Spearman drops the names when a single row is complete.)
      expected <- suppressWarnings(cor(d, method = method, use = use))
      expect_identical(unname(is.na(suppressWarnings(f(d, use = use)))), unname(is.na(expected)),
                       label = label)
      # Against a second table, and a vector against a table.
      y <- d[, c("Temp", "flat")]
      expect_cor(suppressWarnings(f(x, y, use = use)),
                 suppressWarnings(cor(x, y, method = method, use = use)), 1e-12, label)
      expect_cor(suppressWarnings(f(d$Ozone, x, use = use)),
                 suppressWarnings(cor(d$Ozone, x, method = method, use = use)), 1e-12, label)
    }
  }
  expect_warning(kendall_tau(d$flat, d$Wind), "the standard deviation is zero")
  expect_identical(suppressWarnings(kendall_tau(d$flat, d$Wind)), NA_real_)
  expect_identical(kendall_tau(d$Ozone, d$Wind), NA_real_)
  expect_rel(kendall_tau(d$Ozone, d$Wind, use = "complete.obs"),
             cor(d$Ozone, d$Wind, method = "kendall", use = "complete.obs"), 1e-12, "complete")
  # No complete row: an error for complete.obs, NA for na.or.complete, as cor().
  none <- d[-1, c("rare", "Ozone")]
  expect_error(kendall_tau(none, use = "complete.obs"), "no complete element pairs")
  expect_identical(unname(spearman_rho(none, use = "na.or.complete")), matrix(NA_real_, 2, 2))
  expect_identical(unname(cor(none, method = "spearman", use = "na.or.complete")),
                   matrix(NA_real_, 2, 2))
  expect_error(kendall_tau(d, use = "all.obs"), "missing observations in 'x' \\(column 1\\)")
  expect_error(spearman_rho(d$Wind, d$Ozone, use = "all"), "missing observations in 'y'")
  expect_identical(kendall_tau(d$Wind, d$Temp, use = "all.obs"),
                   cor(d$Wind, d$Temp, method = "kendall"))
})

test_that("two vectors give a number; a table with a vector a one-column matrix, as cor()", {
  m <- as.matrix(mtcars[, 1:3])
  expect_identical(dim(kendall_tau(m, mtcars$wt)), c(3L, 1L))
  expect_identical(dimnames(kendall_tau(m, mtcars$wt)), list(colnames(m), NULL))
  expect_identical(dimnames(spearman_rho(mtcars$wt, m)), list(NULL, colnames(m)))
  expect_null(dimnames(kendall_tau(unname(m))))
  expect_identical(dim(kendall_tau(m[, 1, drop = FALSE])), c(1L, 1L))
  expect_length(kendall_tau(mtcars$wt, mtcars$mpg), 1L)
  expect_null(dim(kendall_tau(mtcars$wt, mtcars$mpg)))
  # Integers and logicals are numbers; NA_integer_ is missing.
  expect_identical(kendall_tau(mtcars$am == 1, mtcars$gear),
                   cor(mtcars$am == 1, mtcars$gear, method = "kendall"))
  expect_identical(spearman_rho(c(1L, NA, 3L, 2L), c(4, 1, 2, 3), use = "complete.obs"),
                   cor(c(1L, NA, 3L, 2L), c(4, 1, 2, 3), method = "spearman", use = "complete.obs"))
})

test_that("cores give the bits of one thread", {
  d <- awkward()
  for (use in c("everything", "pairwise.complete.obs")) {
    one <- suppressWarnings(kendall_tau(d, use = use))
    for (cores in core_counts()) {
      expect_identical(suppressWarnings(kendall_tau(d, use = use, cores = cores)), one)
      expect_identical(suppressWarnings(spearman_rho(d, d[, 2:3], use = use, cores = cores)),
                       suppressWarnings(spearman_rho(d, d[, 2:3], use = use)))
    }
  }
})

test_that("results do not depend on the order of the rows", {
  set.seed(7)
  d <- awkward()
  o <- sample(nrow(d))
  for (use in c("everything", "complete.obs", "pairwise.complete.obs")) {
    expect_identical(suppressWarnings(kendall_tau(d[o, ], use = use)),
                     suppressWarnings(kendall_tau(d, use = use)), label = use)
    expect_identical(suppressWarnings(spearman_rho(d[o, ], use = use)),
                     suppressWarnings(spearman_rho(d, use = use)), label = use)
  }
})

test_that("-0 and 0 are one value, a tie", {
  x <- c(-0, 0, 1, 2, -1)
  y <- c(3, 1, 2, 5, 4)
  expect_rel(kendall_tau(x, y), cor(x, y, method = "kendall"), 1e-12, "tau")
  expect_rel(spearman_rho(x, y), cor(x, y, method = "spearman"), 1e-12, "rho")
})

test_that("statistics stay within [-1, 1]", {
  expect_identical(spearman_rho(1:3000, 1:3000), 1)
  reversed <- spearman_rho(1:1500, 1500:1)
  expect_gte(reversed, -1)
  expect_lt(reversed + 1, 1e-12)
  expect_identical(kendall_tau(1:3000, 1:3000), 1)
})

test_that("bad arguments are errors naming them", {
  cases <- list(
    list(quote(kendall_tau(1:3)), "supply both 'x' and 'y' or a matrix-like 'x'"),
    list(quote(kendall_tau(iris)), "'x' must be numeric: column 'Species'"),
    list(quote(spearman_rho(1:3, letters[1:3])), "'y' must be numeric"),
    list(quote(kendall_tau(factor(1:3), 1:3)), "'x' must be numeric"),
    list(quote(kendall_tau(1:3, 1:4)), "'x' \\(3 rows\\) and 'y' \\(4 rows\\)"),
    list(quote(kendall_tau(matrix(1:6, 3), matrix(1:8, 4))), "same number of rows"),
    list(quote(kendall_tau(array(1:8, c(2, 2, 2)))), "'x' must be a vector, a matrix"),
    list(quote(kendall_tau(1:3, 3:1, use = "some")), "'use' must be one of"),
    list(quote(spearman_rho(1:3, 3:1, cores = 0)), "'cores'")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})
