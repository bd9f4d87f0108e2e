#' Empirical copula of the data, ties included
#'
#' The copula of the data's empirical distribution functions: with
#' \eqn{F_n(x_i) = \#\{j : x_j \le x_i\} / n}{F(x[i]) = #{j : x[j] <= x[i]} / n} (tied values
#' share the largest of their ranks) and \eqn{G_n} likewise,
#' \deqn{C_n(u, v) = \frac{1}{n} \#\{i : F_n(x_i) \le u, G_n(y_i) \le v\},}{C(u, v) = (1/n) #{i : F(x[i]) <= u, G(y[i]) <= v},}
#' which is `mean(ecdf(x)(x) <= u & ecdf(y)(y) <= v)`. The order of the rows never changes
#' a value. The counts come from the library's `empircop` over the cells of the tie groups,
#' with its line silenced (it is about the cells, not the copula the user gets).
#'
#' `ecop_counts()` and `ecop_interp()` work on a rank permutation and break ties by order of
#' appearance; with ties their values depend on the order of the rows, and they are not
#' this copula. With `interpolate = TRUE` this function gives the interpolation that
#' `ecop_interp()` gives on data without ties (up to rounding), with the tie rule above.
#'
#' For a grid of points, pass its coordinates in pairs, e.g.
#' `g <- expand.grid(u = s, v = s); matrix(empirical_copula(x, y, g$u, g$v), length(s))`.
#'
#' @param x,y the data: numeric vectors of the same length >= 1, no NA or NaN.
#' @param u,v the points: numeric vectors of the same length. Any value is allowed (C is 0
#'   below the smallest level and, from 1 on, the other margin's share); NA or NaN gives NA
#'   or NaN.
#' @param interpolate `FALSE` (the default): \eqn{C_n} itself, a step function. `TRUE`: its
#'   bilinear interpolation between the nodes \eqn{i/n} of the n-by-n grid, \eqn{C_n} at each
#'   node; a point outside \[0, 1\] x \[0, 1\] gives NaN.
#' @return A numeric vector, one value per point.
#' @examples
#' empirical_copula(c(0, 0, 1, 1), c(0, 0, 1, 1), u = c(0.25, 0.5, 1), v = c(0.25, 0.5, 1))
#' empirical_copula(mtcars$am, mtcars$gear, 0.4, 0.4)
#' @export
empirical_copula <- function(x, y, u, v, interpolate = FALSE) {
  call <- sys.call()
  if (missing(u) || missing(v)) .cs_fail(call, "'u' and 'v' are both needed: the points (u, v)")
  p <- .cs_pair(x, y, 1L)
  u <- .cs_num(u, "u", na_ok = TRUE)
  v <- .cs_num(v, "v", na_ok = TRUE)
  .cs_same_length(u, v, "u", "v")
  if (!is.logical(interpolate) || length(interpolate) != 1L || is.na(interpolate)) {
    .cs_fail(call, "'interpolate' must be TRUE or FALSE")
  }
  out <- .cs_quietly(.C(C_cumulon_empirical_copula_c, x = p$x, y = p$y, n = length(p$x), u = u, v = v,
            m = length(u), interpolate = as.integer(interpolate),
            copula = rep(NaN, length(u)), status = 0L, NAOK = TRUE))
  if (out$status == 2L) .cs_fail(call, "not enough memory for the empirical copula")
  if (out$status != 0L) .cs_fail(call, "the empirical copula failed (status %d)", out$status)
  cop <- out$copula
  cop[is.na(u) | is.na(v)] <- NA_real_
  cop[is.nan(u) | is.nan(v)] <- NaN
  cop
}
