# R front end to the cumulon (empirical copula) and smoothel (kernel regression) libraries.
#
#   source("hosts/r/cumulon.R")
#   spearman_rho(faithful$eruptions, faithful$waiting)
#
# The libraries speak R's .C() convention as they are: every argument is a pointer to a
# vector, every result goes into an output vector. They validate nothing, so every wrapper
# below checks and coerces its arguments first, builds the layouts the libraries rely on
# itself (ranks, sentinels, column-major matrices), and pre-fills each output element a
# library may leave unwritten. Whatever an R caller passes, the libraries are only ever
# handed vectors whose lengths match the sizes passed with them.
#
# Ties. The rank-based wrappers (spearman_rho, kendall_tau, ecop_counts, ecop_interp) break
# ties by order of appearance, rank(ties.method = "first"), and warn when they do: the
# libraries work on rank permutations, and no tie correction is made. On tie-free data
# spearman_rho and kendall_tau agree with cor(method = "spearman" / "kendall").
#
# Diagnostic lines. cumulon prints one line on standard output for ecdf_counts,
# cumulative_counts, ecop_counts, spearman_rho and kendall_tau; smoothel prints its failure
# message on standard error. They are informational and change no result.

.cs <- new.env(parent = emptyenv())
.cs$dll <- list()
# The directory of this file when it is source()d, to find the build tree next to it.
.cs$here <- local({
  files <- Filter(Negate(is.null), lapply(rev(sys.frames()), function(f) f$ofile))
  if (length(files)) dirname(normalizePath(files[[1]])) else NULL
})

# ---- loading ------------------------------------------------------------------------------

.cs_file_name <- function(lib) {
  if (.Platform$OS.type == "windows") paste0(lib, .Platform$dynlib.ext)
  else paste0("lib", lib, .Platform$dynlib.ext)
}

# A library built with a sanitizer loads only into a process started with its runtime.
.cs_needs_sanitizer <- function(path) {
  bytes <- readBin(path, "raw", file.size(path))
  any(vapply(c("__asan_init", "__tsan_init", "__msan_init", "__hwasan_init"),
             function(hook) length(grepRaw(hook, bytes, fixed = TRUE)) > 0L, NA))
}

# Where a library is looked for, first match wins: the argument of cs_load(), the
# environment variable <LIB>_LIB, the option <lib>.lib, the build tree this file sits in
# (the most recently built build/<preset>/<lib>/), and the installed locations.
.cs_find <- function(lib, path = NULL) {
  if (!is.null(path)) return(path)
  env <- Sys.getenv(paste0(toupper(lib), "_LIB"), "")
  if (nzchar(env)) return(env)
  opt <- getOption(paste0(lib, ".lib"))
  if (!is.null(opt)) return(opt)
  file <- .cs_file_name(lib)
  if (!is.null(.cs$here)) {
    # In the build tree, the most recently built of the presets' libraries that a plain R
    # can load.
    build <- file.path(.cs$here, "..", "..", "build")
    built <- file.path(build, list.files(build), lib, file)
    built <- built[file.exists(built)]
    built <- built[!vapply(built, .cs_needs_sanitizer, NA)]
    if (length(built)) return(normalizePath(built[which.max(file.mtime(built))]))
  }
  installed <- file.path(c("/usr/local/lib", "/usr/lib"), file)
  installed <- installed[file.exists(installed)]
  if (length(installed)) installed[1] else NULL
}

#' Load the libraries
#'
#' Loads cumulon and smoothel (with the host engine library sqpe that smoothel imports) with
#' dyn.load(). The wrappers call it on first use; call it yourself to name the files.
#'
#' @param cumulon,smoothel,sqpe paths of the shared libraries, or NULL to search for them
#'   (environment variables CUMULON_LIB, SMOOTHEL_LIB, SQPE_LIB; options cumulon.lib,
#'   smoothel.lib, sqpe.lib; the build tree; /usr/local/lib, /usr/lib).
#' @return invisibly, the paths loaded, by library name.
cs_load <- function(cumulon = NULL, smoothel = NULL, sqpe = NULL) {
  paths <- list()
  p <- .cs_find("cumulon", cumulon)
  if (!is.null(p)) paths$cumulon <- .cs_dyn_load("cumulon", p)
  p <- .cs_find("smoothel", smoothel)
  if (!is.null(p)) paths <- c(paths, .cs_load_smoothel(p, sqpe))
  invisible(paths)
}

# smoothel binds sqpe at load time: sqpe is loaded first, from beside smoothel (its build
# directory's sibling sqpe/, or the same directory) unless named.
.cs_load_smoothel <- function(path, sqpe = NULL) {
  paths <- list()
  q <- sqpe
  if (is.null(q) && nzchar(Sys.getenv("SQPE_LIB"))) q <- Sys.getenv("SQPE_LIB")
  if (is.null(q)) q <- getOption("sqpe.lib")
  if (is.null(q)) {
    q <- file.path(dirname(path), "..", "sqpe", .cs_file_name("sqpe"))
    if (!file.exists(q)) q <- file.path(dirname(path), .cs_file_name("sqpe"))
  }
  if (file.exists(q)) paths$sqpe <- .cs_dyn_load("sqpe", q)
  paths$smoothel <- .cs_dyn_load("smoothel", path)
  paths
}

.cs_dyn_load <- function(lib, path) {
  if (!file.exists(path)) stop(sprintf("library '%s' not found at '%s'", lib, path), call. = FALSE)
  path <- normalizePath(path)
  if (!is.null(.cs$dll[[lib]])) {
    if (identical(.cs$dll[[lib]][["path"]], path)) return(path)
    dyn.unload(.cs$dll[[lib]][["path"]])
  }
  .cs$dll[[lib]] <- dyn.load(path)
  path
}

# The native symbol of an export, loading its library on first use.
.cs_sym <- function(lib, name) {
  if (is.null(.cs$dll[[lib]])) {
    p <- .cs_find(lib)
    if (is.null(p)) {
      stop(sprintf("the %s library was not found: set %s_LIB to its path or call cs_load()",
                   lib, toupper(lib)), call. = FALSE)
    }
    if (lib == "smoothel") .cs_load_smoothel(p) else .cs_dyn_load(lib, p)
  }
  getNativeSymbolInfo(name, .cs$dll[[lib]])
}

# ---- argument checks ----------------------------------------------------------------------
# Each names the argument it rejects; `call` is the wrapper's call, for the error's context.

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

.cs_warn_ties <- function(x, name) {
  if (anyDuplicated(x)) {
    warning(sprintf("ties in '%s' are broken by order of appearance", name), call. = FALSE)
  }
}

# The 0-based rank permutation of a bivariate sample: element i is the rank of the second
# coordinate of the observation whose first coordinate has rank i. Ties are broken by order
# of appearance, so the result is always a permutation of 0..n-1.
.cs_rank_permutation <- function(x, y) {
  .cs_warn_ties(x, "x")
  .cs_warn_ties(y, "y")
  perm <- integer(length(x))
  perm[rank(x, ties.method = "first")] <- rank(y, ties.method = "first") - 1L
  # A permutation is what both rank exports rely on (rho_EC indexes its scratch with it).
  stopifnot(identical(sort(perm), seq_along(perm) - 1L))
  perm
}

.cs_pair <- function(x, y, min_len, call = sys.call(-1)) {
  x <- .cs_num(x, "x", call = call)
  y <- .cs_num(y, "y", call = call)
  .cs_same_length(x, y, "x", "y", call = call)
  if (length(x) < min_len) .cs_fail(call, "'x' and 'y' must hold at least %d values", min_len)
  list(x = x, y = y)
}

# ---- cumulon ------------------------------------------------------------------------------

#' Empirical distribution counts at a grid
#'
#' For each grid point, the number of sample values not above it: length(sample) times the
#' empirical distribution function, ecdf(sample)(grid) * length(sample), found in one merge
#' pass. Same as findInterval(grid, sample, rightmost.closed = FALSE) for a sorted sample.
#'
#' @param sample numeric, sorted ascending, no NA (infinities allowed).
#' @param grid numeric, sorted ascending, no NA (infinities allowed).
#' @return integer vector, one count per grid point.
ecdf_counts <- function(sample, grid) {
  sample <- .cs_num(sample, "sample")
  grid <- .cs_num(grid, "grid")
  .cs_ascending(sample, "sample")
  .cs_ascending(grid, "grid")
  # The library writes only the grid points below the largest sample value; the others
  # count the whole sample, which is what they are pre-filled with.
  out <- .C(.cs_sym("cumulon", "cumulon"),
            grid = grid, sample = sample, nGrid = length(grid), nSample = length(sample),
            counts = rep.int(length(sample), length(grid)), NAOK = TRUE)
  out$counts
}

#' Two-dimensional cumulative sums of a square count matrix
#'
#' Element (r, c) of the result is sum(cells[1:r, 1:c]).
#'
#' @param cells square matrix of non-negative whole numbers whose total is below 2^31.
#' @return integer matrix of the same order.
cumulative_counts <- function(cells) {
  call <- sys.call()
  if (!is.matrix(cells) || !(is.numeric(cells) || is.logical(cells))) {
    .cs_fail(call, "'cells' must be a numeric matrix")
  }
  n <- nrow(cells)
  if (n < 1L || ncol(cells) != n) .cs_fail(call, "'cells' must be a square matrix of order >= 1")
  if (n > 46340L) .cs_fail(call, "'cells' may be of order at most 46340")
  v <- as.double(cells)
  if (anyNA(v) || any(v < 0) || any(v != round(v))) {
    .cs_fail(call, "'cells' must hold non-negative whole numbers")
  }
  if (sum(v) > .Machine$integer.max) .cs_fail(call, "the total of 'cells' must be below 2^31")
  out <- .C(.cs_sym("cumulon", "empircop"),
            n = n, cellCounts = as.integer(v), cumCounts = integer(n * n))
  matrix(out$cumCounts, n, n, dimnames = dimnames(cells))
}

#' Cumulative count matrix of the empirical copula of a sample
#'
#' Element (r, c) is the number of observations whose first coordinate has rank <= r and
#' whose second has rank <= c, that is n times the empirical copula at (r/n, c/n).
#'
#' @param x,y numeric vectors of the same length >= 1, no NA; ties broken by order of
#'   appearance (with a warning).
#' @return n-by-n integer matrix; the last row and column run 1..n.
ecop_counts <- function(x, y) {
  p <- .cs_pair(x, y, 1L)
  n <- length(p$x)
  if (n > 46340L) .cs_fail(sys.call(), "'x' and 'y' may hold at most 46340 values here")
  perm <- .cs_rank_permutation(p$x, p$y)
  cells <- matrix(0L, n, n)
  cells[cbind(seq_len(n), perm + 1L)] <- 1L
  cumulative_counts(cells)
}

#' Spearman's rank correlation
#'
#' Computed by the library through the empirical copula of the ranks: equal to
#' cor(x, y, method = "spearman") on tie-free data (to rounding).
#'
#' @param x,y numeric vectors of the same length, at least 2 values, no NA; ties are
#'   broken by order of appearance (with a warning). Time grows as length(x)^2.
#' @return a number in [-1, 1].
spearman_rho <- function(x, y) {
  # The library's scratch is one row of n counts, so any n is fine; time grows as n^2.
  p <- .cs_pair(x, y, 2L)
  out <- .C(.cs_sym("cumulon", "rho_EC"), 0L, 0L,
            ranks = .cs_rank_permutation(p$x, p$y), n = length(p$x), rho = NA_real_,
            NAOK = TRUE)
  out$rho
}

#' Kendall's rank correlation
#'
#' Computed by the library from the pair count: equal to cor(x, y, method = "kendall") on
#' tie-free data.
#'
#' @param x,y numeric vectors of the same length, at least 2 values, no NA; ties are
#'   broken by order of appearance (with a warning).
#' @return a number in [-1, 1].
kendall_tau <- function(x, y) {
  p <- .cs_pair(x, y, 2L)
  out <- .C(.cs_sym("cumulon", "tau_EC"), 0L, 0L,
            ranks = .cs_rank_permutation(p$x, p$y), n = length(p$x), tau = NA_real_,
            NAOK = TRUE)
  out$tau
}

#' Two-dimensional histogram
#'
#' Counts the points (x[i], y[i]) in the cells of a grid of bins. Bin m of an axis holds
#' the values in (breaks[m] - shift, breaks[m + 1] - shift]; the last bin is open above. So
#' with shifts 0 the result equals table(cut(x, c(breaks_x, Inf)), cut(y, c(breaks_y, Inf))),
#' and a small positive shift moves a value equal to an edge into the bin that starts there.
#'
#' @param x,y numeric vectors of the same length, no NA; every point must lie strictly
#'   above the lowest shifted edge of each axis.
#' @param breaks_x,breaks_y lower bin edges, strictly ascending, the same number for both
#'   axes (the grid is square).
#' @param shift_x,shift_y finite numbers subtracted from every edge of their axis.
#' @return numeric matrix of counts, rows the bins of x, columns the bins of y.
hist2d <- function(x, y, breaks_x, breaks_y = breaks_x, shift_x = 0, shift_y = 0) {
  call <- sys.call()
  p <- .cs_pair(x, y, 0L)
  bx <- .cs_num(breaks_x, "breaks_x", min_len = 1L)
  by <- .cs_num(breaks_y, "breaks_y", min_len = 1L)
  .cs_same_length(bx, by, "breaks_x", "breaks_y")
  .cs_ascending(bx, "breaks_x", strict = TRUE)
  .cs_ascending(by, "breaks_y", strict = TRUE)
  sx <- .cs_scalar(shift_x, "shift_x")
  sy <- .cs_scalar(shift_y, "shift_y")
  # A point at or below the lowest edge has no bin; the same double subtraction as the
  # library's decides it.
  if (any(p$x <= bx[1] - sx)) .cs_fail(call, "'x' has values at or below breaks_x[1] - shift_x")
  if (any(p$y <= by[1] - sy)) .cs_fail(call, "'y' has values at or below breaks_y[1] - shift_y")
  nb <- length(bx)
  if (as.double(nb) * nb > .cs_max_len) .cs_fail(call, "too many breaks")
  out <- .C(.cs_sym("cumulon", "jointDensity"),
            x = p$x, y = p$y, n = length(p$x), breaksX = bx, breaksY = by, nBins = nb, 0L,
            binCounts = double(nb * nb), shiftX = sx, shiftY = sy, NAOK = TRUE)
  matrix(out$binCounts, nb, nb)
}

#' The two largest values in each integer group
#'
#' The data are grouped by the integer part of their keys (group g holds the keys in
#' [g, g + 1)); slot by slot the result gives the largest and second-largest value of each
#' group present, in ascending order of group.
#'
#' @param keys numeric, finite, non-negative, below 2^31 - 1, sorted ascending.
#' @param values numeric, same length; each value must be greater than -999 (the library's
#'   empty-slot marker) or NA (NA values are ignored).
#' @param ngroups number of slots; by default one per group number 0..floor(max(keys)).
#' @return data frame with one row per slot: `group` (the group closed in that slot, NA
#'   when the data ran out), `top1`, `top2` (NA where the group had fewer values). Its
#'   attribute "gap" is TRUE when some group number differs from its slot index (a group
#'   without data in between).
two_largest <- function(keys, values, ngroups = NULL) {
  call <- sys.call()
  keys <- .cs_num(keys, "keys")
  values <- .cs_num(values, "values", na_ok = TRUE)
  .cs_same_length(keys, values, "keys", "values")
  if (any(!is.finite(keys)) || any(keys < 0) || any(keys >= .Machine$integer.max)) {
    .cs_fail(call, "'keys' must be finite, non-negative and below 2^31 - 1")
  }
  .cs_ascending(keys, "keys")
  if (any(values <= -999, na.rm = TRUE)) .cs_fail(call, "'values' must be greater than -999")
  if (is.null(ngroups)) ngroups <- if (length(keys)) floor(max(keys)) + 1 else 0
  ngroups <- .cs_int(ngroups, "ngroups", 0)
  out <- .C(.cs_sym("cumulon", "get2peaks"),
            keys = keys, vals = values, top1 = double(ngroups), top2 = double(ngroups),
            ngroups = ngroups, 0L, ndata = length(keys), gapFlag = 0L, NAOK = TRUE)
  # -9999 (first slot) and -999 (later slots) mark values the group did not have; no
  # accepted value can equal either.
  empty <- function(v) replace(v, v == -999 | v == -9999, NA_real_)
  groups <- unique(floor(keys))
  group <- rep(NA_real_, ngroups)
  k <- min(ngroups, length(groups))
  group[seq_len(k)] <- groups[seq_len(k)]
  res <- data.frame(group = group, top1 = empty(out$top1), top2 = empty(out$top2))
  attr(res, "gap") <- out$gapFlag != 0L
  res
}

#' Interpolated empirical copula
#'
#' The empirical copula of the sample (x, y), interpolated bilinearly inside the cells of
#' the n-by-n grid at the multiples of 1/n, evaluated at the points (u, v). At the grid nodes
#' it equals ecop_counts(x, y) / n. For u or v in [0, 1] this is the copula proper; a little
#' beyond 1 (below 1 + 2/n) the library extends it by its margins (C(u, v) = C(min(u, 1),
#' min(v, 1))). Points further out, or below 0, give NaN with a warning; NA gives NA.
#'
#' @param x,y the sample: numeric, same length >= 1, no NA; ties broken by order of
#'   appearance (with a warning).
#' @param u,v evaluation points, numeric, same length.
#' @return numeric vector, one value per point.
ecop_interp <- function(x, y, u, v) {
  call <- sys.call()
  p <- .cs_pair(x, y, 1L)
  u <- .cs_num(u, "u", na_ok = TRUE)
  v <- .cs_num(v, "v", na_ok = TRUE)
  .cs_same_length(u, v, "u", "v")
  n <- length(p$x)
  if (n > .cs_max_len - 2L) .cs_fail(call, "'x' and 'y' hold too many values")
  # The library's layout: index 0 and n + 1 hold sentinels below and above every sample
  # value; index j in 1..n holds the j-th smallest first coordinate, and yrank[j] the index
  # (in the equally laid-out yval) of that observation's second coordinate. With ranks as
  # values the grid line p sits exactly at rank p.
  .cs_warn_ties(p$x, "x")
  .cs_warn_ties(p$y, "y")
  ord <- order(p$x)
  xval <- as.double(0:(n + 1L))
  yval <- xval
  yrank <- c(0L, rank(p$y, ties.method = "first")[ord], n + 1L)
  nval <- n + 2L
  # Cell indices as the library forms them; only points whose cells exist are passed on.
  ncell <- as.double(n)
  ci <- floor(u * ncell)
  cj <- floor(v * ncell)
  na <- is.na(u) | is.na(v)
  ok <- !na & ci >= 0 & ci <= nval - 1 & cj >= 0 & cj <= nval - 1
  cop <- rep(NA_real_, length(u))
  cop[!na & !ok] <- NaN
  if (any(!na & !ok)) {
    warning(sprintf("%d point(s) lie outside [0, 1 + 2/n) and give NaN", sum(!na & !ok)),
            call. = FALSE)
  }
  if (any(ok)) {
    out <- .C(.cs_sym("cumulon", "interpcopR"),
              xval = xval, yval = yval, yrank = yrank, nval = nval, u = u[ok], v = v[ok],
              npts = sum(ok), cop = rep(NaN, sum(ok)), NAOK = TRUE)
    cop[ok] <- out$cop
  }
  cop
}

.cs_families <- c(BB1 = 1L, BB2 = 2L, BB3 = 3L, BB6 = 6L, BB7 = 7L)

#' Invert the first derivative of a BB-family generator
#'
#' For each target y, Newton's method (safeguarded to stay in [0, 1]) seeks the t with
#' phi'(t) = y, phi the generator of the BB1, BB2, BB3, BB6 or BB7 copula family with
#' parameters delta and theta. phi' is negative on (0, 1), so only negative targets have a
#' solution. The first target starts from t = 0.5 and every later one from the solution of
#' the target before it, so sorted targets converge fastest.
#'
#' @param y numeric targets, no NA.
#' @param family "BB1", "BB2", "BB3", "BB6" or "BB7", or the code 1, 2, 3, 6 or 7.
#' @param delta,theta the family parameters: BB1 theta > 0, delta >= 1; BB2 theta > 0,
#'   delta > 0; BB3 theta >= 1, delta > 0; BB6 theta >= 1, delta >= 1; BB7 theta >= 1,
#'   delta > 0.
#' @param tol_step,tol_resid non-negative tolerances for the step and the residual.
#' @param max_iter iteration limit per target, 0 to 2^31 - 11.
#' @return data frame with `y`, `solution` and `status`: 1 both tolerances met, 2 the step
#'   became small but the residual did not, 3 the passes ended on the residual test alone,
#'   0 the iteration limit was reached.
bb_inverse_dphi <- function(y, family, delta, theta, tol_step = 1e-10, tol_resid = 1e-10,
                            max_iter = 100L) {
  call <- sys.call()
  y <- .cs_num(y, "y")
  if (is.character(family) && length(family) == 1L && toupper(family) %in% names(.cs_families)) {
    code <- .cs_families[[toupper(family)]]
  } else if (is.numeric(family) && length(family) == 1L && family %in% .cs_families) {
    code <- as.integer(family)
  } else {
    .cs_fail(call, "'family' must be one of BB1, BB2, BB3, BB6, BB7 (or 1, 2, 3, 6, 7)")
  }
  delta <- .cs_scalar(delta, "delta")
  theta <- .cs_scalar(theta, "theta")
  theta_min <- if (code %in% c(1L, 2L)) 0 else 1
  theta_ok <- if (code %in% c(1L, 2L)) theta > 0 else theta >= 1
  delta_ok <- if (code %in% c(1L, 6L)) delta >= 1 else delta > 0
  if (!theta_ok) {
    .cs_fail(call, "'theta' must be %s %g for %s", if (theta_min == 0) ">" else ">=",
             theta_min, names(.cs_families)[.cs_families == code])
  }
  if (!delta_ok) {
    .cs_fail(call, "'delta' must be %s for %s", if (code %in% c(1L, 6L)) ">= 1" else "> 0",
             names(.cs_families)[.cs_families == code])
  }
  tol_step <- .cs_scalar(tol_step, "tol_step")
  tol_resid <- .cs_scalar(tol_resid, "tol_resid")
  if (tol_step < 0) .cs_fail(call, "'tol_step' must be non-negative")
  if (tol_resid < 0) .cs_fail(call, "'tol_resid' must be non-negative")
  # An unsupported code adds 10 to the count; the limit keeps that inside 32 bits.
  max_iter <- .cs_int(max_iter, "max_iter", 0, .Machine$integer.max - 10)
  out <- .C(.cs_sym("cumulon", "inverseDerivPhiBB"),
            target = y, ntarget = length(y), delta = delta, theta = theta,
            solution = rep(NaN, length(y)), family = code, tolStep = tol_step,
            tolResid = tol_resid, maxIter = max_iter, status = rep(NA_integer_, length(y)),
            NAOK = TRUE)
  data.frame(y = y, solution = out$solution, status = out$status)
}

# ---- smoothel -----------------------------------------------------------------------------

.cs_kernels <- c("uniform", "cosine", "triangular", "epanechnikov", "biweight", "triweight",
                 "gaussian")

.cs_matrix <- function(x, name, call = sys.call(-1)) {
  if (is.data.frame(x)) x <- as.matrix(x)
  if (is.null(dim(x))) x <- matrix(.cs_num(x, name, call = call), ncol = 1L)
  if (length(dim(x)) != 2L || !(is.numeric(x) || is.logical(x))) {
    .cs_fail(call, "'%s' must be a numeric vector or matrix", name)
  }
  storage.mode(x) <- "double"
  if (anyNA(x)) .cs_fail(call, "'%s' must not contain NA or NaN", name)
  if (any(!is.finite(x))) .cs_fail(call, "'%s' must be finite", name)
  x
}

#' Nadaraya-Watson kernel regression
#'
#' The kernel-weighted mean of the responses y at each prediction point, the weight of a
#' training point being the kernel of its Euclidean distance d from the prediction point:
#' for "uniform", "cosine", "triangular", "epanechnikov", "biweight", "triweight" the
#' shapes 1/2, cos(pi u / 2), 1 - u, 1 - u^2, (1 - u^2)^2, (1 - u^2)^3 of u = d / sqrt(h)
#' for u < 1 (0 beyond), and for "gaussian" exp(-u^2 / 2).
#'
#' h is on the scale of a squared distance: sqrt(h) is the support radius of the kernels
#' with a cut-off and the standard deviation of the Gaussian. A prediction point whose
#' weights all vanish (no training point within sqrt(h), or Gaussian weights that
#' underflow) stops the library there: that estimate and all later ones are NaN, with a
#' warning.
#'
#' @param x training points: numeric vector (one coordinate) or matrix / data frame, one
#'   row per point; finite.
#' @param y responses, one per training point; finite.
#' @param xpred prediction points, with as many columns as x (a vector is one column when
#'   x has one, else a single point); finite.
#' @param h bandwidth, a positive finite number (see above for its scale).
#' @param kernel kernel name, see above (unique abbreviations allowed).
#' @return numeric vector of estimates, one per prediction point.
kernel_regression <- function(x, y, xpred, h, kernel = "gaussian") {
  call <- sys.call()
  x <- .cs_matrix(x, "x")
  y <- .cs_num(y, "y")
  if (any(!is.finite(y))) .cs_fail(call, "'y' must be finite")
  n <- nrow(x)
  ndim <- ncol(x)
  if (n < 1L) .cs_fail(call, "'x' must hold at least one training point")
  if (ndim < 1L) .cs_fail(call, "'x' must have at least one column")
  if (length(y) != n) .cs_fail(call, "'y' must have one value per row of 'x' (%d)", n)
  if (is.null(dim(xpred)) && !is.data.frame(xpred) && ndim > 1L) {
    xpred <- matrix(.cs_num(xpred, "xpred", call = call), nrow = 1L)
  }
  xpred <- .cs_matrix(xpred, "xpred")
  if (ncol(xpred) != ndim) .cs_fail(call, "'xpred' must have %d column(s), as 'x' has", ndim)
  h <- .cs_scalar(h, "h")
  if (h <= 0) .cs_fail(call, "'h' must be positive")
  if (!is.character(kernel) || length(kernel) != 1L || is.na(kernel)) {
    .cs_fail(call, "'kernel' must be one of %s", paste(.cs_kernels, collapse = ", "))
  }
  code <- pmatch(tolower(kernel), .cs_kernels)
  if (is.na(code)) .cs_fail(call, "'kernel' must be one of %s", paste(.cs_kernels, collapse = ", "))
  npred <- nrow(xpred)
  # A zero weight sum stops the library at that point and leaves the later estimates
  # unwritten: they are NaN then, not whatever memory held.
  out <- .C(.cs_sym("smoothel", "kreg"),
            x = as.double(x), y = y, xpred = as.double(xpred), ypred = rep(NaN, npred),
            n = n, ndim = ndim, npred = npred, kernel = as.integer(code), h = h, NAOK = TRUE)
  est <- out$ypred
  bad <- which(is.nan(est))
  if (length(bad)) {
    why <- if (code == 7L) "the Gaussian weights of every training point underflow to 0"
           else sprintf("no training point lies closer than sqrt(h) = %g", sqrt(h))
    warning(sprintf("kernel weights sum to zero at prediction point %d (%s); estimates %d to %d are NaN",
                    bad[1], why, bad[1], npred), call. = FALSE)
  }
  est
}
