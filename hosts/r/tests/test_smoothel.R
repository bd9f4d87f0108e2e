# The smoothel wrapper inside a real R process, against a direct R evaluation of the
# Nadaraya-Watson estimate on R's data sets.
source(file.path(dirname(normalizePath(sub("^--file=", "",
  grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))), "harness.R"))

seed <- 20261222L
cat("seed", seed, "\n")
set.seed(seed)

# Weights as shapes of the scaled distance u = d / sqrt(h).
shapes <- list(
  uniform = function(u) ifelse(u < 1, 0.5, 0),
  cosine = function(u) ifelse(u < 1, cos(pi * u / 2), 0),
  triangular = function(u) ifelse(u < 1, 1 - u, 0),
  epanechnikov = function(u) ifelse(u < 1, 1 - u^2, 0),
  biweight = function(u) ifelse(u < 1, (1 - u^2)^2, 0),
  triweight = function(u) ifelse(u < 1, (1 - u^2)^3, 0),
  gaussian = function(u) exp(-u^2 / 2)
)

nadaraya_watson <- function(x, y, xpred, h, kernel) {
  x <- as.matrix(x)
  xpred <- as.matrix(xpred)
  apply(xpred, 1, function(p) {
    d <- sqrt(colSums((t(x) - p)^2))
    w <- shapes[[kernel]](d / sqrt(h))
    sum(w * y) / sum(w)
  })
}

test("kernel_regression: faithful eruptions on waiting time, all seven kernels", {
  x <- faithful$waiting
  y <- faithful$eruptions
  grid <- seq(45, 95, by = 0.5)
  for (k in names(shapes)) {
    got <- kernel_regression(x, y, grid, h = 25, kernel = k)
    expect_equal(got, nadaraya_watson(x, y, grid, 25, k), tol = 1e-12, label = k)
  }
  # Codes 3 and 4 share a formula but not an argument: their estimates differ.
  expect_true(!isTRUE(all.equal(kernel_regression(x, y, grid, 25, "triangular"),
                                kernel_regression(x, y, grid, 25, "epanechnikov"))))
})

test("kernel_regression: quakes magnitude on position, two and three coordinates", {
  x <- as.matrix(quakes[, c("long", "lat")])
  # Near recorded quakes, so that every prediction point has neighbours within the radius.
  xpred <- x[sample(nrow(x), 40), ] + runif(80, -1, 1)
  for (k in c("gaussian", "biweight", "cosine")) {
    got <- expect_silent(kernel_regression(x, quakes$mag, xpred, h = 4, kernel = k))
    expect_equal(got, nadaraya_watson(x, quakes$mag, xpred, 4, k), tol = 1e-12, label = k)
  }
  x3 <- quakes[, c("long", "lat", "depth")]  # a data frame is taken as a matrix
  got <- kernel_regression(x3, quakes$stations, x3[1:30, ], h = 400, kernel = "gauss")
  expect_equal(got, nadaraya_watson(x3, quakes$stations, x3[1:30, ], 400, "gaussian"),
               tol = 1e-12)
  # A single point of two coordinates may be given as a plain vector.
  expect_equal(kernel_regression(x, quakes$mag, c(180, -20), h = 4),
               nadaraya_watson(x, quakes$mag, matrix(c(180, -20), 1), 4, "gaussian"), tol = 1e-12)
})

test("kernel_regression: a zero weight sum leaves NaN from that point on, with a warning", {
  x <- airquality$Temp
  y <- airquality$Wind
  xpred <- c(60, 70, 200, 80)  # nothing within sqrt(h) = 3 of 200
  got <- expect_warning(kernel_regression(x, y, xpred, h = 9, kernel = "epanechnikov"),
                        "point 3 \\(no training point lies closer than sqrt\\(h\\) = 3\\); estimates 3 to 4 are NaN")
  expect_equal(got[1:2], nadaraya_watson(x, y, xpred[1:2], 9, "epanechnikov"), tol = 1e-12)
  expect_equal(got[3:4], c(NaN, NaN))
  expect_warning(kernel_regression(x, y, 1e6, h = 1), "Gaussian weights .* underflow")
  # The cut-off is strict: a point exactly sqrt(h) from the only training point has weight 0.
  expect_warning(kernel_regression(0, 1, 2, h = 4, kernel = "uniform"), "point 1")
  expect_equal(expect_silent(kernel_regression(c(0, 1.5), c(1, 7), 2, h = 4, kernel = "uniform")), 7)
  expect_equal(kernel_regression(1:3, 1:3, numeric(0), h = 1), numeric(0))
})

test("kernel_regression rejects bad input, naming the argument", {
  x <- matrix(1:6, 3)
  cases <- list(
    list(quote(kernel_regression(x, 1:3, x, h = 1, kernel = "epan")), NA),
    list(quote(kernel_regression(x, 1:3, x, h = 1, kernel = "box")), "'kernel' must be one of"),
    list(quote(kernel_regression(x, 1:3, x, h = 1, kernel = 3)), "'kernel' must be one of"),
    list(quote(kernel_regression(x, 1:3, x, h = 1, kernel = c("uniform", "cosine"))), "'kernel' must"),
    list(quote(kernel_regression(x, 1:3, x, h = 0)), "'h' must be positive"),
    list(quote(kernel_regression(x, 1:3, x, h = -1)), "'h' must be positive"),
    list(quote(kernel_regression(x, 1:3, x, h = Inf)), "'h' must be finite"),
    list(quote(kernel_regression(x, 1:3, x, h = c(1, 2))), "'h' must be a single"),
    list(quote(kernel_regression(x, 1:2, x, h = 1)), "'y' must have one value per row"),
    list(quote(kernel_regression(x, c(1, NA, 3), x, h = 1)), "'y' must not contain NA"),
    list(quote(kernel_regression(x, c(1, Inf, 3), x, h = 1)), "'y' must be finite"),
    list(quote(kernel_regression(x, 1:3, matrix(1:9, 3), h = 1)), "'xpred' must have 2 column"),
    list(quote(kernel_regression(x, 1:3, 1:3, h = 1)), "'xpred' must have 2 column"),
    list(quote(kernel_regression(x, 1:3, c(1, NA), h = 1)), "'xpred' must not contain NA"),
    list(quote(kernel_regression(x, 1:3, "a", h = 1)), "'xpred' must be a numeric"),
    list(quote(kernel_regression(cbind(1:3, c(1, NaN, 2)), 1:3, x, h = 1)), "'x' must not contain NA"),
    list(quote(kernel_regression(matrix(numeric(0), 0, 2), numeric(0), x, h = 1)), "'x' must hold at least one"),
    list(quote(kernel_regression(matrix(numeric(0), 3, 0), 1:3, x, h = 1)), "'x' must have at least one column"),
    list(quote(kernel_regression(matrix(letters[1:6], 3), 1:3, x, h = 1)), "'x' must be a numeric")
  )
  for (cs in cases) {
    if (is.na(cs[[2]])) eval(cs[[1]]) else expect_error(eval(cs[[1]]), cs[[2]], label = deparse(cs[[1]]))
  }
})

done()
