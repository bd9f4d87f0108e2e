#' Show or silence the libraries' own lines
#'
#' The compiled libraries print a few lines of their own: the count functions
#' ([ecdf_counts()], [cumulative_counts()], [ecop_counts()]) one line per call, and kernel
#' regression a message when the weights of a prediction point sum to zero. They appear on
#' R's console, its output and message streams, so [utils::capture.output()] and [sink()]
#' catch them as they catch R's own output. `set_library_output("silent")` drops them for
#' the rest of the session (or until `"console"` shows them again); the functions' results,
#' warnings and errors are the same either way. The rank statistics and bandwidth selection
#' keep their library calls silent whatever the choice: the lines there are not about the
#' value the user gets.
#'
#' @param mode `"console"` (the state the package loads in) or `"silent"`.
#' @return `set_library_output()`: the previous mode, invisibly, to restore it with.
#'   `library_output()`: the current mode.
#' @examples
#' ecdf_counts(c(1, 2, 3), 2.5)                  # prints "Total length of the array  3"
#' old <- set_library_output("silent")
#' ecdf_counts(c(1, 2, 3), 2.5)                  # prints nothing, gives the same counts
#' set_library_output(old)
#' library_output()
#' @export
set_library_output <- function(mode) {
  if (missing(mode) || !is.character(mode) || length(mode) != 1L || is.na(mode) ||
      !mode %in% c("console", "silent")) {
    stop("'mode' must be \"console\" or \"silent\"", call. = FALSE)
  }
  previous <- .C(C_cumulon_set_quiet, value = as.integer(mode == "silent"))$value
  invisible(if (previous != 0L) "silent" else "console")
}

#' @rdname set_library_output
#' @export
library_output <- function() {
  # The switch only reports its setting by being set: set it to what it was.
  previous <- .C(C_cumulon_set_quiet, value = 1L)$value
  .C(C_cumulon_set_quiet, value = previous)
  if (previous != 0L) "silent" else "console"
}
