# A minimal test harness for Rscript (base R only): test blocks, a few expectations, and an
# exit status for CTest. Each block runs on its own; a failure reports the block and the
# expectation and the run goes on, so one broken export shows up as one failed block.

.h <- new.env()
.h$failed <- character(0)
.h$count <- 0L

# Source the wrappers from beside this directory; the libraries come from the environment
# (CUMULON_LIB, SMOOTHEL_LIB, SQPE_LIB), set by CTest.
source(file.path(dirname(normalizePath(sub("^--file=", "",
  grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))), "..", "cumulon.R"))

test <- function(name, code) {
  .h$count <- .h$count + 1L
  ok <- tryCatch({
    force(code)
    TRUE
  }, error = function(e) {
    cat(sprintf("FAIL %s: %s\n", name, conditionMessage(e)))
    FALSE
  })
  if (ok) cat(sprintf("ok   %s\n", name)) else .h$failed <- c(.h$failed, name)
  invisible(ok)
}

.show <- function(x) paste(format(utils::head(x, 6), digits = 17), collapse = " ")

expect_equal <- function(actual, expected, tol = 0, label = deparse(substitute(actual))) {
  if (!identical(length(actual), length(expected))) {
    stop(sprintf("%s: length %d, expected %d", label, length(actual), length(expected)))
  }
  a <- as.vector(actual)
  e <- as.vector(expected)
  same_na <- identical(is.na(a), is.na(e)) && identical(is.nan(a), is.nan(e))
  diff <- abs(a - e)
  scale <- pmax(1, abs(e))
  if (!same_na || any(diff[!is.na(e)] > tol * scale[!is.na(e)])) {
    bad <- which(!(is.na(a) == is.na(e)) | (!is.na(e) & !is.na(a) & diff > tol * scale))
    stop(sprintf("%s differs at %s: got %s, expected %s", label, .show(bad), .show(a[bad]),
                 .show(e[bad])))
  }
  invisible(TRUE)
}

expect_true <- function(cond, label = deparse(substitute(cond))) {
  if (!isTRUE(cond)) stop(sprintf("not true: %s", paste(label, collapse = " ")))
  invisible(TRUE)
}

# The expression must fail with an error whose message matches `pattern`.
expect_error <- function(expr, pattern, label = deparse(substitute(expr))) {
  msg <- tryCatch({
    suppressWarnings(force(expr))
    NULL
  }, error = function(e) conditionMessage(e))
  if (is.null(msg)) stop(sprintf("no error from %s", paste(label, collapse = " ")))
  if (!grepl(pattern, msg)) {
    stop(sprintf("error from %s was \"%s\", expected /%s/", paste(label, collapse = " "), msg,
                 pattern))
  }
  invisible(TRUE)
}

# The value of the expression, which must warn with a message matching `pattern`.
expect_warning <- function(expr, pattern, label = deparse(substitute(expr))) {
  seen <- character(0)
  value <- withCallingHandlers(expr, warning = function(w) {
    seen <<- c(seen, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  if (!any(grepl(pattern, seen))) {
    stop(sprintf("%s: expected a warning /%s/, got: %s", paste(label, collapse = " "),
                 pattern, if (length(seen)) paste(seen, collapse = " | ") else "none"))
  }
  value
}

# The value of the expression, which must not warn.
expect_silent <- function(expr, label = deparse(substitute(expr))) {
  withCallingHandlers(expr, warning = function(w) {
    stop(sprintf("%s warned: %s", paste(label, collapse = " "), conditionMessage(w)))
  })
}

done <- function() {
  cat(sprintf("\n%d blocks, %d failed%s\n", .h$count, length(.h$failed),
              if (length(.h$failed)) paste0(": ", paste(.h$failed, collapse = ", ")) else ""))
  quit(status = if (length(.h$failed)) 1L else 0L, save = "no")
}
