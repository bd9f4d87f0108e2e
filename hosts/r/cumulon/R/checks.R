# Argument checks. The libraries validate nothing, so every wrapper checks and coerces its
# arguments first and hands the libraries only vectors whose lengths match the sizes passed
# with them. Each check names the argument it rejects; `call` is the wrapper's call, for the
# error's context.

.cs_fail <- function(call, fmt, ...) stop(simpleError(sprintf(fmt, ...), call))

.cs_max_len <- .Machine$integer.max

# A numeric vector as double: no factors, no NA unless na_ok, at most 2^31 - 1 elements.
.cs_num <- function(x, name, na_ok = FALSE, min_len = 0L, call = sys.call(-1)) {
  if (is.data.frame(x) || !(is.numeric(x) || is.logical(x)) || is.factor(x)) {
    .cs_fail(call, "'%s' must be a numeric vector", name)
  }
  if (length(x) > .cs_max_len) .cs_fail(call, "'%s' has more than 2^31 - 1 elements", name)
  if (length(x) < min_len) .cs_fail(call, "'%s' must have at least %d elements", name, min_len)
  x <- as.double(x)
  if (!na_ok && anyNA(x)) .cs_fail(call, "'%s' must not contain NA or NaN", name)
  x
}

.cs_scalar <- function(x, name, finite = TRUE, call = sys.call(-1)) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x)) {
    .cs_fail(call, "'%s' must be a single number", name)
  }
  if (finite && !is.finite(x)) .cs_fail(call, "'%s' must be finite", name)
  as.double(x)
}

# A whole number in lo..hi, as a 32-bit integer.
.cs_int <- function(x, name, lo, hi = .Machine$integer.max, call = sys.call(-1)) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || !is.finite(x) || x != round(x)) {
    .cs_fail(call, "'%s' must be a single whole number", name)
  }
  if (x < lo || x > hi) .cs_fail(call, "'%s' must lie in %.0f..%.0f", name, lo, hi)
  as.integer(x)
}

.cs_ascending <- function(x, name, strict = FALSE, call = sys.call(-1)) {
  if (is.unsorted(x, strictly = strict)) {
    .cs_fail(call, "'%s' must be sorted %s", name,
             if (strict) "strictly ascending" else "ascending (see sort())")
  }
}

.cs_same_length <- function(x, y, xname, yname, call = sys.call(-1)) {
  if (length(x) != length(y)) {
    .cs_fail(call, "'%s' (%d values) and '%s' (%d values) must have the same length",
             xname, length(x), yname, length(y))
  }
}

.cs_pair <- function(x, y, min_len, call = sys.call(-1)) {
  x <- .cs_num(x, "x", call = call)
  y <- .cs_num(y, "y", call = call)
  .cs_same_length(x, y, "x", "y", call = call)
  if (length(x) < min_len) .cs_fail(call, "'x' and 'y' must hold at least %d values", min_len)
  list(x = x, y = y)
}

# A numeric vector or matrix (or data frame) as a double matrix, one row per point, finite.
.cs_matrix <- function(x, name, call = sys.call(-1)) {
  if (is.data.frame(x)) x <- as.matrix(x)
  if (is.null(dim(x))) x <- matrix(.cs_num(x, name, call = call), ncol = 1L)
  if (length(dim(x)) != 2L || !(is.numeric(x) || is.logical(x))) {
    .cs_fail(call, "'%s' must be a numeric vector or matrix", name)
  }
  storage.mode(x) <- "double"
  if (anyNA(x)) .cs_fail(call, "'%s' must not contain NA or NaN", name)
  if (any(!is.finite(x))) .cs_fail(call, "'%s' must be finite", name)
  if (length(x) > .cs_max_len) .cs_fail(call, "'%s' has more than 2^31 - 1 elements", name)
  x
}

# Evaluates expr with the libraries' printed lines silenced (see src/r_console.cpp).
.cs_quietly <- function(expr) {
  previous <- .C(C_cumulon_set_quiet, value = 1L)$value
  on.exit(.C(C_cumulon_set_quiet, value = previous))
  expr
}
