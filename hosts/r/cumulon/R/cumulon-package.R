#' cumulon: empirical copulas, rank dependence and kernel regression
#'
#' The package compiles the `cumulon` library (empirical-copula counts, rank dependence, the
#' two-dimensional histogram, the interpolated empirical copula, BB-family generator
#' inversion) and the `smoothel` library (Nadaraya-Watson kernel regression) and wraps their
#' exports in functions that check every argument first. The rules the wrappers follow
#' (kernel names, bandwidth selection, BB parameter ranges, the tie rules of the rank
#' statistics) are the ones every host of the libraries follows; they are read from
#' `system.file("rules", "host_rules.json", package = "cumulon")`.
#'
#' The libraries print some informational lines (the count exports one line per
#' call, kernel regression when a prediction point has no weight); they appear on R's
#' console, so [utils::capture.output()] catches them, and [set_library_output()]
#' (`"silent"`) drops them.
#'
#' @keywords internal
#' @useDynLib cumulon, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
