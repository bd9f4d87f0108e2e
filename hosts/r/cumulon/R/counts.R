# Empirical counts, the two-dimensional histogram, the two largest values per group and the
# interpolated empirical copula, from cumulon's exports. Each wrapper builds the layouts the
# library relies on itself (ranks, sentinels, column-major matrices) and pre-fills every
# output element the library may leave unwritten.

#' Empirical distribution counts at a grid
#'
#' For each grid point, the number of sample values not above it: `length(sample)` times the
#' empirical distribution function, found in one merge pass. The same as
#' `findInterval(grid, sample)` for a sorted sample. The library prints one line
#' ("Total length of the array") on R's console.
#'
#' @param sample numeric, sorted ascending, no NA (infinities allowed).
#' @param grid numeric, sorted ascending, no NA (infinities allowed).
#' @return An integer vector, one count per grid point.
#' @examples
#' waits <- sort(faithful$waiting)
#' ecdf_counts(waits, c(60, 70, 80))
#' findInterval(c(60, 70, 80), waits)
#' @export
ecdf_counts <- function(sample, grid) {
  sample <- .cs_num(sample, "sample")
  grid <- .cs_num(grid, "grid")
  .cs_ascending(sample, "sample")
  .cs_ascending(grid, "grid")
  # The library writes only the grid points below the largest sample value; the others
  # count the whole sample, which is what they are pre-filled with.
  .C(C_cumulon, grid = grid, sample = sample, nGrid = length(grid), nSample = length(sample),
     counts = rep.int(length(sample), length(grid)), NAOK = TRUE)$counts
}

#' Two-dimensional cumulative sums of a square count matrix
#'
#' Element (r, c) of the result is `sum(cells[1:r, 1:c])`. The library prints one line on
#' R's console.
#'
#' @param cells square matrix of non-negative whole numbers whose total is below 2^31.
#' @return An integer matrix of the same order.
#' @examples
#' cells <- table(cut(faithful$eruptions, 3), cut(faithful$waiting, 3))
#' cumulative_counts(unclass(cells))
#' @export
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
  out <- .C(C_empircop, n = n, cellCounts = as.integer(v), cumCounts = integer(n * n))
  matrix(out$cumCounts, n, n, dimnames = dimnames(cells))
}

# Ties broken by order of appearance: the copula routines work on rank permutations.
.cs_warn_ties <- function(x, name) {
  if (anyDuplicated(x)) {
    warning(sprintf("ties in '%s' are broken by order of appearance", name), call. = FALSE)
  }
}

# The 0-based rank permutation of a bivariate sample: element i is the rank of the second
# coordinate of the observation whose first coordinate has rank i, ties broken by order of
# appearance.
.cs_rank_permutation <- function(x, y) {
  perm <- integer(length(x))
  perm[rank(x, ties.method = "first")] <- rank(y, ties.method = "first") - 1L
  perm
}

#' Cumulative count matrix of the empirical copula of a sample
#'
#' Element (r, c) is the number of observations whose first coordinate has rank <= r and
#' whose second has rank <= c, that is n times the empirical copula at (r/n, c/n). The
#' library prints one line on R's console.
#'
#' @param x,y numeric vectors of the same length >= 1 (at most 46340), no NA; ties are
#'   broken by order of appearance (with a warning).
#' @return An n-by-n integer matrix; the last row and column run 1..n.
#' @examples
#' m <- ecop_counts(mtcars$mpg[1:5], mtcars$wt[1:5])
#' m
#' @export
ecop_counts <- function(x, y) {
  p <- .cs_pair(x, y, 1L)
  n <- length(p$x)
  if (n > 46340L) .cs_fail(sys.call(), "'x' and 'y' may hold at most 46340 values here")
  .cs_warn_ties(p$x, "x")
  .cs_warn_ties(p$y, "y")
  cells <- matrix(0L, n, n)
  cells[cbind(seq_len(n), .cs_rank_permutation(p$x, p$y) + 1L)] <- 1L
  cumulative_counts(cells)
}

#' Two-dimensional histogram
#'
#' Counts the points (x\[i\], y\[i\]) in the cells of a grid of bins. Bin m of an axis holds
#' the values in (breaks\[m\] - shift, breaks\[m + 1\] - shift\]; the last bin is open
#' above. So with shifts 0 the result equals
#' `table(cut(x, c(breaks_x, Inf)), cut(y, c(breaks_y, Inf)))`, and a small positive shift
#' moves a value equal to an edge into the bin that starts there.
#'
#' @param x,y numeric vectors of the same length, no NA; every point must lie strictly above
#'   the lowest shifted edge of each axis.
#' @param breaks_x,breaks_y lower bin edges, strictly ascending, the same number for both
#'   axes (the grid is square).
#' @param shift_x,shift_y finite numbers subtracted from every edge of their axis.
#' @param cores number of processes the sample is split over (Unix; 1 on Windows). The
#'   counts add over the parts, so the result is the same for every number.
#' @return A numeric matrix of counts, rows the bins of x, columns the bins of y.
#' @examples
#' hist2d(faithful$waiting, faithful$eruptions, breaks_x = c(40, 60, 75),
#'        breaks_y = c(1, 3, 4))
#' @export
hist2d <- function(x, y, breaks_x, breaks_y = breaks_x, shift_x = 0, shift_y = 0, cores = 1L) {
  call <- sys.call()
  p <- .cs_pair(x, y, 0L)
  bx <- .cs_num(breaks_x, "breaks_x", min_len = 1L)
  by <- .cs_num(breaks_y, "breaks_y", min_len = 1L)
  .cs_same_length(bx, by, "breaks_x", "breaks_y")
  .cs_ascending(bx, "breaks_x", strict = TRUE)
  .cs_ascending(by, "breaks_y", strict = TRUE)
  sx <- .cs_scalar(shift_x, "shift_x")
  sy <- .cs_scalar(shift_y, "shift_y")
  cores <- .cs_cores(cores)
  # A point at or below the lowest edge has no bin; the same double subtraction as the
  # library's decides it.
  if (any(p$x <= bx[1] - sx)) .cs_fail(call, "'x' has values at or below breaks_x[1] - shift_x")
  if (any(p$y <= by[1] - sy)) .cs_fail(call, "'y' has values at or below breaks_y[1] - shift_y")
  nb <- length(bx)
  if (as.double(nb) * nb > .cs_max_len) .cs_fail(call, "too many breaks")
  counts <- .cs_map(.cs_split(length(p$x), cores), function(part) {
    .C(C_jointDensity, x = p$x[part], y = p$y[part], n = length(part), breaksX = bx,
       breaksY = by, nBins = nb, 0L, binCounts = double(nb * nb), shiftX = sx, shiftY = sy,
       NAOK = TRUE)$binCounts
  }, cores)
  # Whole counts below 2^53: the sum over parts is exact.
  matrix(Reduce(`+`, counts, double(nb * nb)), nb, nb)
}

#' The two largest values in each integer group
#'
#' The data are grouped by the integer part of their keys (group g holds the keys in
#' \[g, g + 1)); slot by slot the result gives the largest and second-largest value of each
#' group present, in ascending order of group.
#'
#' @param keys numeric, finite, non-negative, below 2^31 - 1, sorted ascending.
#' @param values numeric, same length; each value must be greater than -999 (the library's
#'   empty-slot marker) or NA (NA values are ignored).
#' @param ngroups number of slots. By default one per group present in the data, so the
#'   result is never larger than the data. More may be asked for (the slots past the last
#'   group are empty), up to the number of groups present plus 2^24 (16777216, the host
#'   rules' `two_largest_empty_slots`).
#' @return A data frame with one row per slot: `group` (the group closed in that slot, NA
#'   when the data ran out), `top1`, `top2` (NA where the group had fewer values). Its
#'   attribute "gap" is the library's gap flag: TRUE when a group after the first lands in a
#'   slot whose index (counted from 0) differs from its group number. The first group's
#'   number is never compared (keys that start at group 1 raise the flag only when the
#'   second group opens slot 1), nor is a group that finds no slot left.
#' @examples
#' o <- order(faithful$waiting)
#' two_largest(faithful$waiting[o] / 10, faithful$eruptions[o])
#' @export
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
  # Sorted keys: the groups present are the runs the library walks, one slot each.
  groups <- unique(floor(keys))
  if (is.null(ngroups)) {
    ngroups <- length(groups)
  } else {
    extra <- .rules$max_empty_slots
    if (is.numeric(ngroups) && length(ngroups) == 1L && !is.na(ngroups) &&
        ngroups > length(groups) + extra) {
      .cs_fail(call, "'ngroups' = %.0f asks for more than %.0f slots beyond the %d group(s) that hold data",
               ngroups, extra, length(groups))
    }
    ngroups <- .cs_int(ngroups, "ngroups", 0)
  }
  out <- .C(C_get2peaks, keys = keys, vals = values, top1 = double(ngroups),
            top2 = double(ngroups), ngroups = ngroups, 0L, ndata = length(keys), gapFlag = 0L,
            NAOK = TRUE)
  # -9999 (first slot) and -999 (later slots) mark values the group did not have; no
  # accepted value can equal either.
  empty <- function(v) replace(v, v == -999 | v == -9999, NA_real_)
  group <- rep(NA_real_, ngroups)
  k <- min(ngroups, length(groups))
  group[seq_len(k)] <- groups[seq_len(k)]
  res <- data.frame(group = group, top1 = empty(out$top1), top2 = empty(out$top2))
  attr(res, "gap") <- out$gapFlag != 0L
  res
}

#' Interpolated empirical copula
#'
#' The empirical copula of the sample (x, y), interpolated bilinearly inside the cells of the
#' n-by-n grid at the multiples of 1/n, evaluated at the points (u, v). At the grid nodes it
#' equals `ecop_counts(x, y) / n`. For u or v in \[0, 1\] this is the copula proper; a
#' little beyond 1 (below 1 + 2/n) the library extends it by its margins. Points further
#' out, or below 0, give NaN with a warning; NA gives NA.
#'
#' @param x,y the sample: numeric, same length >= 1, no NA; ties are broken by order of
#'   appearance (with a warning).
#' @param u,v evaluation points, numeric, same length.
#' @param cores number of processes the points are split over (Unix; 1 on Windows); the
#'   result is the same for every number.
#' @return A numeric vector, one value per point.
#' @examples
#' ecop_interp(faithful$eruptions, faithful$waiting, u = c(0.25, 0.5, 0.75),
#'             v = c(0.25, 0.5, 0.75))
#' @export
ecop_interp <- function(x, y, u, v, cores = 1L) {
  call <- sys.call()
  p <- .cs_pair(x, y, 1L)
  u <- .cs_num(u, "u", na_ok = TRUE)
  v <- .cs_num(v, "v", na_ok = TRUE)
  .cs_same_length(u, v, "u", "v")
  cores <- .cs_cores(cores)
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
  yrank <- c(0L, rank(p$y, ties.method = "first")[ord], n + 1L)
  nval <- n + 2L
  # Cell indices as the library forms them; only points whose cells exist are passed on.
  ci <- floor(u * n)
  cj <- floor(v * n)
  na <- is.na(u) | is.na(v)
  ok <- !na & ci >= 0 & ci <= nval - 1 & cj >= 0 & cj <= nval - 1
  cop <- rep(NA_real_, length(u))
  cop[!na & !ok] <- NaN
  if (any(!na & !ok)) {
    warning(sprintf("%d point(s) lie outside [0, 1 + 2/n) and give NaN", sum(!na & !ok)),
            call. = FALSE)
  }
  inside <- which(ok)
  if (length(inside)) {
    parts <- .cs_map(.cs_split(length(inside), cores), function(part) {
      at <- inside[part]
      .C(C_interpcopR, xval = xval, yval = xval, yrank = yrank, nval = nval, u = u[at],
         v = v[at], npts = length(at), cop = rep(NaN, length(at)), NAOK = TRUE)$cop
    }, cores)
    cop[inside] <- unlist(parts)
  }
  cop
}
