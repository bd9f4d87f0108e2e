# The golden cases every host of the libraries runs (installed from hosts/rules/golden).
golden <- function(name) {
  jsonlite::fromJSON(system.file("rules", "golden", paste0(name, ".json"), package = "cumulon"),
                     simplifyVector = FALSE)
}

# A golden number: JSON null stands for NaN.
num <- function(v) if (is.null(v)) NaN else as.double(v)
nums <- function(v) vapply(v, num, 0)

# The libraries' informational lines (R's output and error streams) are not what these
# tests look at.
quietly <- function(expr) {
  utils::capture.output(invisible(utils::capture.output(value <- expr)), type = "message")
  value
}

# A relative difference, NaN == NaN.
expect_rel <- function(actual, expected, tol, label = "") {
  expect_identical(is.nan(actual), is.nan(expected), label = label)
  ok <- !is.nan(expected)
  scale <- pmax(abs(expected[ok]), .Machine$double.xmin)
  worst <- max(c(0, abs(actual[ok] - expected[ok]) / scale))
  expect_lte(worst, tol, label = sprintf("%s: worst relative difference", label))
}

# Core counts to compare with one call; R CMD check --as-cran allows 2 processes.
core_counts <- function() {
  if (isTRUE(as.logical(Sys.getenv("_R_CHECK_LIMIT_CORES_", "FALSE")))) 2L else 2:4
}

# A result of cor(): the same shape and names, NA in the same places, the numbers within a
# relative tol.
expect_cor <- function(actual, expected, tol, label = "") {
  expect_identical(dim(actual), dim(expected), label = label)
  expect_identical(dimnames(actual), dimnames(expected), label = label)
  expect_identical(is.na(unname(actual)), is.na(unname(expected)), label = label)
  ok <- !is.na(expected) & !is.na(actual)
  scale <- pmax(abs(expected[ok]), .Machine$double.xmin)
  worst <- max(c(0, abs(actual[ok] - expected[ok]) / scale))
  expect_lte(worst, tol, label = sprintf("%s: worst relative difference", label))
}
