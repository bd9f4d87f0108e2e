# Rank dependence as R's cor() and cor.test(exact = FALSE) give it, ties included, with the
# library doing the part it can (host_rules.json, "ranks"): tau_EC's score on a rank vector
# with a known tie handling, rho_EC on tie-free data. Every result is independent of the
# order of the rows: the rows are put in a canonical order before anything is summed.

.cs_rank_input <- function(x, y, call = sys.call(-1)) {
  for (name in c("x", "y")) {
    v <- get(name)
    if (is.data.frame(v) || is.factor(v) || !(is.numeric(v) || is.logical(v))) {
      .cs_fail(call, "'%s' must be a numeric vector", name)
    }
    if (any(!is.finite(v))) .cs_fail(call, "'%s' must not contain NA, NaN or infinite values", name)
  }
  .cs_same_length(x, y, "x", "y", call = call)
  if (length(x) > .cs_max_len) .cs_fail(call, "'x' has more than 2^31 - 1 elements")
  if (length(x) < .rules$ranks$min_n) {
    .cs_fail(call, "'x' and 'y' must hold at least %d values", .rules$ranks$min_n)
  }
  list(x = as.double(x), y = as.double(y))
}

.cs_clamp <- function(r) if (is.nan(r)) r else max(-1, min(1, r))

.cs_warn_constant <- function() warning("the standard deviation is zero", call. = FALSE)

# Kendall's tau-b, its score S, the tie counts and the p-value.
.cs_kendall <- function(x, y) {
  n <- length(x)
  # x ascending, within ties of x y descending, y as dense ranks (src/kendall_layout.cpp):
  # every pair tied in x or in y then has equal or falling ranks and tau_EC scores it -1;
  # every other pair scores its true sign.
  lay <- .C(C_cumulon_kendall_layout, x = x, y = y, n = n, ranks = integer(n),
            stats = double(9), NAOK = TRUE)
  st <- lay$stats
  if (is.nan(st[1])) stop("not enough memory for the ranks of 'x' and 'y'", call. = FALSE)
  n1 <- st[1]
  n2 <- st[2]
  tied <- n1 + n2 - st[3]
  n0 <- n * (n - 1) / 2
  if (n <= .rules$ranks$kendall$library_max_n) {
    # The library's own printed value is the score of this layout, not tau-b: silenced.
    tau <- .cs_quietly(.C(C_tau_EC, 0L, 0L, ranks = lay$ranks, n = n, tau = NA_real_,
                          NAOK = TRUE)$tau)
    # All counts are whole numbers below 2^53 here, so the doubles hold them exactly.
    S <- round(tau * n0) + tied
    computed <- "library"
  } else {
    S <- .cs_kendall_score(lay$ranks, n0, n1, n2, tied)
    computed <- "host"
  }
  constant <- n1 == n0 || n2 == n0
  tau_b <- if (constant) NaN else .cs_clamp(S / sqrt((n0 - n1) * (n0 - n2)))
  p <- NaN
  z <- NaN
  if (!constant && n >= 3) {
    # cor.test(method = "kendall", exact = FALSE): the variance of S under independence,
    # corrected for the ties of x and y (sums over their tie groups).
    v0 <- n * (n - 1) * (2 * n + 5)
    v1 <- st[6] * st[7]
    v2 <- st[8] * st[9]
    var_S <- (v0 - st[4] - st[5]) / 18 + v1 / (2 * n * (n - 1)) + v2 / (9 * n * (n - 1) * (n - 2))
    z <- S / sqrt(var_S)
    p <- 2 * stats::pnorm(-abs(z))
  }
  list(estimate = tau_b, statistic = z, p = p, n = n, tied_pairs = tied, constant = constant,
       computed = computed)
}

# S counted by the host above the library's exact range: with the rows in the order above,
# the falls of the y ranks (pairs i < j with ry[i] > ry[j]) are the discordant pairs plus
# the pairs tied in x alone, and the pairs tied in y are the equal ranks.
.cs_kendall_score <- function(ry, n0, n1, n2, tied) {
  falls <- .C(C_cumulon_falls, ranks = ry, n = length(ry), falls = 0)$falls
  n12 <- n1 + n2 - tied
  (n0 - n2 - falls) - (falls - (n1 - n12))
}

# Spearman's rho and its p-value.
.cs_spearman <- function(x, y) {
  n <- length(x)
  constant <- all(x == x[1]) || all(y == y[1])
  rho <- NaN
  computed <- "host"
  if (!constant) {
    if (n <= .rules$ranks$spearman$library_max_n && !anyDuplicated(x) && !anyDuplicated(y)) {
      perm <- integer(n)
      perm[rank(x)] <- as.integer(rank(y)) - 1L
      rho <- .cs_quietly(.C(C_rho_EC, 0L, 0L, ranks = perm, n = n, rho = NA_real_, NAOK = TRUE)$rho)
      computed <- "library"
    } else {
      # The Pearson correlation of the mid-ranks, centred first; the rows sorted so that the
      # sums run in the same order whatever the order of the rows.
      o <- order(x, y, method = "radix")
      rx <- rank(x[o])
      ry <- rank(y[o])
      dx <- rx - (n + 1) / 2
      dy <- ry - (n + 1) / 2
      rho <- sum(dx * dy) / sqrt(sum(dx * dx) * sum(dy * dy))
    }
    rho <- .cs_clamp(rho)
  }
  p <- NaN
  if (!constant && n >= 3) {
    # cor.test(method = "spearman", exact = FALSE): Student's t with n - 2 degrees of freedom
    # (|rho| = 1 gives an infinite t and p = 0).
    t <- rho * sqrt((n - 2) / (1 - rho^2))
    p <- 2 * stats::pt(-abs(t), n - 2)
  }
  list(estimate = rho, statistic = (n^3 - n) * (1 - rho) / 6, p = p, n = n,
       constant = constant, computed = computed)
}

#' Rank correlations as cor() gives them, ties included
#'
#' `kendall_tau()` is Kendall's tau-b, `spearman_rho()` Spearman's rho on mid-ranks: the
#' values of `cor(x, y, method = "kendall")` and `cor(x, y, method = "spearman")`, for data
#' with ties as well, and the same whatever the order of the rows. Kendall's tau comes from
#' the library's pair count (`tau_EC`) on ranks laid out so that its tie handling is known
#' (up to 10^7 observations; above, the package counts the pairs itself in O(n log n));
#' Spearman's rho from the library's empirical-copula form (`rho_EC`) on data without ties
#' up to 2000 observations, otherwise from the mid-ranks in O(n log n). [cor_test()] says
#' which way was taken. (The library's own printed line is silenced: it shows the value of
#' the rank layout, not the statistic.)
#'
#' A constant `x` or `y` gives NaN with the warning "the standard deviation is zero", as
#' [cor()] does.
#'
#' @param x,y numeric vectors of the same length, at least 2 values, all finite (a missing or
#'   infinite value is an error naming the argument).
#' @return A number in \[-1, 1\] (or NaN).
#' @examples
#' kendall_tau(faithful$eruptions, faithful$waiting)
#' cor(faithful$eruptions, faithful$waiting, method = "kendall")
#' spearman_rho(mtcars$cyl, mtcars$mpg)
#' @export
kendall_tau <- function(x, y) {
  p <- .cs_rank_input(x, y)
  k <- .cs_kendall(p$x, p$y)
  if (k$constant) .cs_warn_constant()
  k$estimate
}

#' @rdname kendall_tau
#' @export
spearman_rho <- function(x, y) {
  p <- .cs_rank_input(x, y)
  s <- .cs_spearman(p$x, p$y)
  if (s$constant) .cs_warn_constant()
  s$estimate
}

#' Test of independence by Kendall's tau or Spearman's rho
#'
#' The two-sided test of [cor.test()] with `exact = FALSE`: for Kendall the normal
#' approximation with the variance of the score S corrected for ties (statistic z), for
#' Spearman the t approximation with n - 2 degrees of freedom (statistic S, the sum of the
#' squared rank differences R reports). The estimate is [kendall_tau()] or
#' [spearman_rho()]. The p-value is NaN for fewer than 3 observations or a constant column.
#'
#' @inheritParams kendall_tau
#' @param method "kendall" or "spearman".
#' @return A list of class "htest", as [cor.test()] returns, with two more elements:
#'   `computed`, "library" when the library computed the estimate and "host" when the
#'   package did, and `tied_pairs` (Kendall), the number of pairs tied in x or in y.
#' @examples
#' cor_test(faithful$eruptions, faithful$waiting, method = "kendall")
#' cor_test(faithful$eruptions, faithful$waiting, method = "spearman")$p.value
#' @export
cor_test <- function(x, y, method = c("kendall", "spearman")) {
  method <- match.arg(method)
  data_name <- paste(deparse1(substitute(x)), "and", deparse1(substitute(y)))
  p <- .cs_rank_input(x, y)
  if (method == "kendall") {
    r <- .cs_kendall(p$x, p$y)
    res <- list(statistic = c(z = r$statistic), p.value = r$p, estimate = c(tau = r$estimate),
                null.value = c(tau = 0), alternative = "two.sided",
                method = "Kendall's rank correlation tau", data.name = data_name,
                computed = r$computed, tied_pairs = r$tied_pairs)
  } else {
    r <- .cs_spearman(p$x, p$y)
    res <- list(statistic = c(S = r$statistic), p.value = r$p, estimate = c(rho = r$estimate),
                null.value = c(rho = 0), alternative = "two.sided",
                method = "Spearman's rank correlation rho", data.name = data_name,
                computed = r$computed)
  }
  if (r$constant) .cs_warn_constant()
  structure(res, class = "htest")
}
