# The cumulon wrappers inside a real R process, against R's own statistics on R's data sets.
source(file.path(dirname(normalizePath(sub("^--file=", "",
  grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))), "harness.R"))

seed <- 20261221L
cat("seed", seed, "\n")
set.seed(seed)

# Tie-free bivariate samples: columns of R's data sets without ties, and jittered ones.
samples <- list(
  LifeCycleSavings = list(x = LifeCycleSavings$pop15, y = LifeCycleSavings$dpi),
  state = list(x = state.x77[, "Income"], y = state.x77[, "Area"]),
  longley = list(x = longley$GNP, y = longley$Unemployed),
  faithful = list(x = jitter(faithful$eruptions), y = jitter(faithful$waiting)),
  quakes = list(x = jitter(quakes$depth), y = jitter(quakes$mag)),
  two = list(x = c(1, 2), y = c(2, 1))
)
stopifnot(all(vapply(samples, function(s) !anyDuplicated(s$x) && !anyDuplicated(s$y), NA)))

test("ecdf_counts: ecdf and findInterval on quakes$mag, values on and between grid points", {
  s <- sort(quakes$mag)  # ties in the sample are fine for counts
  grid <- sort(c(seq(3.5, 7, by = 0.05), unique(s), -Inf, Inf))
  got <- ecdf_counts(s, grid)
  expect_true(is.integer(got))
  expect_equal(got, findInterval(grid, s))
  expect_equal(got, round(ecdf(s)(grid) * length(s)))
  # Grid points at or above the largest value are left to the wrapper's pre-fill.
  expect_equal(ecdf_counts(s, c(max(s), 10, 100)), rep(length(s), 3))
  expect_equal(ecdf_counts(s, c(-1, 0)), c(0L, 0L))
  expect_equal(ecdf_counts(numeric(0), c(1, 2)), c(0L, 0L))
  expect_equal(ecdf_counts(s, numeric(0)), integer(0))
})

test("cumulative_counts: sums over the upper-left block", {
  cells <- matrix(rpois(49, 3), 7, 7)
  want <- outer(1:7, 1:7, Vectorize(function(r, c) sum(cells[1:r, 1:c])))
  expect_equal(cumulative_counts(cells), want)
  expect_equal(cumulative_counts(matrix(5, 1, 1)), 5L)
})

test("ecop_counts: n times the empirical copula at the grid nodes", {
  for (s in samples) {
    n <- length(s$x)
    got <- ecop_counts(s$x, s$y)
    rx <- rank(s$x)
    ry <- rank(s$y)
    r <- sample(n, min(n, 20))
    c <- sample(n, min(n, 20))
    want <- outer(r, c, Vectorize(function(a, b) sum(rx <= a & ry <= b)))
    expect_equal(got[r, c, drop = FALSE], want)
    expect_equal(got[n, ], 1:n)
    expect_equal(got[, n], 1:n)
  }
})

test("spearman_rho and kendall_tau agree with cor() on tie-free data", {
  for (nm in names(samples)) {
    s <- samples[[nm]]
    expect_equal(spearman_rho(s$x, s$y), cor(s$x, s$y, method = "spearman"), tol = 1e-12,
                 label = paste("rho", nm))
    expect_equal(kendall_tau(s$x, s$y), cor(s$x, s$y, method = "kendall"), tol = 1e-13,
                 label = paste("tau", nm))
  }
  # A larger sample: the rank matrix of rho would hold 2.5e7 cells.
  x <- rnorm(5000)
  y <- x + rnorm(5000)
  expect_equal(spearman_rho(x, y), cor(x, y, method = "spearman"), tol = 1e-10)
  expect_equal(spearman_rho(1:10, 10:1), -1, tol = 1e-12)
  expect_equal(kendall_tau(1:10, 10:1), -1)
})

test("rank wrappers break ties by order of appearance and say so", {
  # With the ties broken as (1, 2, 3) the two samples are perfectly concordant.
  expect_equal(expect_warning(kendall_tau(c(1, 1, 2), c(5, 6, 7)), "ties in 'x'"), 1)
  expect_equal(expect_warning(spearman_rho(c(1, 2, 3), c(4, 4, 4)), "ties in 'y'"), 1,
               tol = 1e-12)
  expect_silent(kendall_tau(c(3, 1, 2), c(1, 2, 3)))
})

test("hist2d: table(cut(), cut()) on faithful, with points on the edges", {
  x <- faithful$eruptions
  y <- faithful$waiting  # whole minutes: many points lie exactly on the edges below
  bx <- c(1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5)
  by <- seq(40, 96, by = 8)
  got <- hist2d(x, y, bx, by)
  want <- table(cut(x, c(bx, Inf)), cut(y, c(by, Inf)))
  expect_equal(got, unclass(want))
  # A positive shift moves every edge down: a value on an edge joins the bin above it.
  got <- hist2d(x, y, bx, by, shift_x = 0.01, shift_y = 0.5)
  want <- table(cut(x, c(bx - 0.01, Inf)), cut(y, c(by - 0.5, Inf)))
  expect_equal(got, unclass(want))
  expect_equal(hist2d(c(0.25, 0.5, 1.0), c(0.75, 0.5, 0.1), c(0, 0.5)), c(1, 1, 1, 0))
  expect_equal(hist2d(numeric(0), numeric(0), c(0, 1)), matrix(0, 2, 2))
})

test("two_largest: per-group maxima of quakes by depth", {
  q <- quakes[order(quakes$depth), ]
  keys <- q$depth / 100
  got <- two_largest(keys, q$mag)
  top <- tapply(q$mag, floor(keys), function(v) sort(v, decreasing = TRUE)[1:2])
  expect_equal(got$group, as.numeric(names(top)))
  expect_equal(got$top1, vapply(top, `[`, 0, 1))
  expect_equal(got$top2, vapply(top, `[`, 0, 2))
  expect_true(!attr(got, "gap"))
})

test("two_largest: empty slots, single values, gaps, NA values", {
  got <- two_largest(c(0.1, 0.5, 0.9, 1.2, 1.7, 3.4), c(2, 5, 5, 1, 4, 7), ngroups = 4)
  expect_equal(got$group, c(0, 1, 3, NA))
  expect_equal(got$top1, c(5, 4, 7, NA))
  expect_equal(got$top2, c(5, 1, NA, NA))
  expect_true(attr(got, "gap"))
  # A fresh flag on every call: the gap of the call above does not carry over.
  got <- two_largest(c(0.5, 1.5), c(3, NA))
  expect_equal(got$top1, c(3, NA))
  expect_equal(got$top2, c(NA, NA))
  expect_true(!attr(got, "gap"))
  got <- two_largest(numeric(0), numeric(0), ngroups = 2)
  expect_equal(got$top1, c(NA_real_, NA_real_))
  expect_equal(nrow(two_largest(c(0.5, 1.5), c(1, 2), ngroups = 0)), 0L)
})

# The empirical copula interpolated bilinearly between the grid nodes, written out in R;
# beyond 1 it is continued by its margins.
ecop_reference <- function(x, y, u, v) {
  n <- length(x)
  rx <- rank(x)
  ry <- rank(y)
  node <- function(p, q) sum(rx <= min(p, n) & ry <= min(q, n)) / n
  vapply(seq_along(u), function(k) {
    i <- floor(u[k] * n)
    j <- floor(v[k] * n)
    a <- u[k] * n - i
    b <- v[k] * n - j
    (1 - a) * (1 - b) * node(i, j) + a * (1 - b) * node(i + 1, j) +
      (1 - a) * b * node(i, j + 1) + a * b * node(i + 1, j + 1)
  }, 0)
}

test("ecop_interp: the bilinear interpolation of the empirical copula", {
  for (nm in names(samples)) {
    s <- samples[[nm]]
    n <- length(s$x)
    u <- c(runif(200), 0, 1, 1, 0.5, (1:n) / n)
    v <- c(runif(200), 0, 1, 0.3, 1, rev(1:n) / n)
    expect_equal(ecop_interp(s$x, s$y, u, v), ecop_reference(s$x, s$y, u, v), tol = 1e-12,
                 label = nm)
  }
  s <- samples$LifeCycleSavings
  n <- length(s$x)
  # At the grid nodes it is the count matrix over n.
  cnt <- ecop_counts(s$x, s$y)
  expect_equal(ecop_interp(s$x, s$y, c(7, 20, 50) / n, c(31, 2, 50) / n),
               c(cnt[7, 31], cnt[20, 2], cnt[50, 50]) / n, tol = 1e-12)
  # Just beyond 1 the copula continues by its margins; the corner of that strip is 1.
  w <- c(0.1, 0.37, 0.8)
  edge <- 1 + 1.5 / n
  expect_equal(ecop_interp(s$x, s$y, rep(edge, 3), w), ecop_reference(s$x, s$y, rep(1, 3), w),
               tol = 1e-12)
  expect_equal(ecop_interp(s$x, s$y, w, rep(edge, 3)), ecop_reference(s$x, s$y, w, rep(1, 3)),
               tol = 1e-12)
  expect_equal(ecop_interp(s$x, s$y, edge, edge), 1)
  # The two-point sample of the library's documentation.
  expect_equal(ecop_interp(c(0.3, 0.6), c(0.7, 0.2), c(0.25, 0.75, 0.9, 1), c(0.75, 0.25, 0.9, 1)),
               c(0.125, 0.125, 0.8, 1), tol = 1e-14)
})

test("ecop_interp: points without a cell give NaN with a warning, NA gives NA", {
  s <- samples$longley
  got <- expect_warning(ecop_interp(s$x, s$y, c(0.5, -0.01, 2, Inf, NA, 0.5), c(0.5, 0.5, 0.5, 0.5, 0.5, NA)),
                        "^3 point")
  expect_equal(got[c(2, 3, 4)], c(NaN, NaN, NaN))
  expect_true(is.na(got[5]) && !is.nan(got[5]) && is.na(got[6]) && !is.nan(got[6]))
  expect_equal(got[1], ecop_reference(s$x, s$y, 0.5, 0.5), tol = 1e-12)
  expect_equal(ecop_interp(s$x, s$y, numeric(0), numeric(0)), numeric(0))
})

# phi'(t) of each family, written from the generator by the chain rule.
dphi <- list(
  BB1 = function(t, d, th) d * (t^-th - 1)^(d - 1) * (-th * t^(-th - 1)),
  BB2 = function(t, d, th) exp(d * (t^-th - 1)) * d * (-th * t^(-th - 1)),
  BB3 = function(t, d, th) exp(d * (-log(t))^th) * d * th * (-log(t))^(th - 1) * (-1 / t),
  BB6 = function(t, d, th) {
    w <- (1 - t)^th
    -d * (-log(1 - w))^(d - 1) * th * (1 - t)^(th - 1) / (1 - w)
  },
  BB7 = function(t, d, th) -d * (1 - (1 - t)^th)^(-d - 1) * th * (1 - t)^(th - 1)
)

test("bb_inverse_dphi: solutions of phi'(t) = y for every family", {
  params <- list(BB1 = c(2, 1), BB2 = c(0.5, 1.5), BB3 = c(1, 2), BB6 = c(2, 2), BB7 = c(2, 2))
  t0 <- c(0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9)
  for (fam in names(params)) {
    d <- params[[fam]][1]
    th <- params[[fam]][2]
    y <- dphi[[fam]](t0, d, th)
    got <- bb_inverse_dphi(y, fam, delta = d, theta = th, tol_step = 1e-12, tol_resid = 1e-9)
    expect_equal(got$solution, t0, tol = 1e-8, label = fam)
    # Any stopping test but the iteration limit.
    expect_true(all(got$status %in% 1:3), label = fam)
  }
  got <- bb_inverse_dphi(c(-15200, -8), 1, delta = 2, theta = 1)
  expect_equal(got$solution, c(0.05, 0.5), tol = 1e-12)
  expect_equal(got$status, c(2L, 1L))
  # No solution for a positive target: the iterate creeps towards 1.
  got <- bb_inverse_dphi(100, "bb1", delta = 2, theta = 1)
  expect_equal(got$solution, 1 - 2^-34)
  expect_equal(got$status, 2L)
  expect_equal(bb_inverse_dphi(-8, "BB1", 2, 1, max_iter = 0)$status, 0L)
  expect_equal(nrow(bb_inverse_dphi(numeric(0), "BB7", 2, 2)), 0L)
})

test("every cumulon wrapper rejects bad input, naming the argument", {
  s <- samples$longley
  cases <- list(
    list(quote(ecdf_counts(c(2, 1), 1)), "'sample' must be sorted"),
    list(quote(ecdf_counts(1:3, c(1, NA))), "'grid' must not contain NA"),
    list(quote(ecdf_counts(1:3, c(3, 2))), "'grid' must be sorted"),
    list(quote(ecdf_counts("a", 1)), "'sample' must be a numeric"),
    list(quote(ecdf_counts(factor(1:3), 1)), "'sample' must be a numeric"),
    list(quote(cumulative_counts(1:4)), "'cells' must be a numeric matrix"),
    list(quote(cumulative_counts(matrix(1, 2, 3))), "'cells' must be a square"),
    list(quote(cumulative_counts(matrix(c(1, -1, 0, 0), 2))), "'cells' must hold non-negative"),
    list(quote(cumulative_counts(matrix(0.5, 2, 2))), "'cells' must hold non-negative whole"),
    list(quote(cumulative_counts(matrix(2^30, 2, 2))), "total of 'cells'"),
    list(quote(ecop_counts(1:3, 1:4)), "'x' \\(3 values\\) and 'y' \\(4 values\\)"),
    list(quote(spearman_rho(1, 1)), "at least 2"),
    list(quote(spearman_rho(c(1, NA), 1:2)), "'x' must not contain NA"),
    list(quote(kendall_tau(1:3, c(1, 2, NaN))), "'y' must not contain NA"),
    list(quote(kendall_tau(list(1, 2), 1:2)), "'x' must be a numeric"),
    list(quote(hist2d(1:3, 1:2, 0)), "'x' \\(3 values\\) and 'y'"),
    list(quote(hist2d(1:3, 1:3, c(0, 1), c(0, 1, 2))), "'breaks_x' .* and 'breaks_y'"),
    list(quote(hist2d(1:3, 1:3, numeric(0))), "'breaks_x' must have at least 1"),
    list(quote(hist2d(1:3, 1:3, c(0, 2, 1), c(0, 1, 2))), "'breaks_x' must be sorted strictly"),
    list(quote(hist2d(1:3, 1:3, c(0, 1, 2), c(0, 1, 1))), "'breaks_y' must be sorted strictly"),
    list(quote(hist2d(1:3, 1:3, c(1, 2))), "'x' has values at or below"),
    list(quote(hist2d(1:3, 1:3, c(0, 2), shift_x = -1)), "'x' has values at or below"),
    list(quote(hist2d(2:3, c(1, 1), c(0, 2), c(1, 2))), "'y' has values at or below"),
    list(quote(hist2d(1:3, 1:3, c(0, 2), shift_y = NA)), "'shift_y' must be a single"),
    list(quote(hist2d(1:3, 1:3, c(0, 2), shift_x = Inf)), "'shift_x' must be finite"),
    list(quote(two_largest(c(0.5, 0.2), 1:2)), "'keys' must be sorted"),
    list(quote(two_largest(c(-0.5, 0.2), 1:2)), "'keys' must be finite, non-negative"),
    list(quote(two_largest(c(0.5, 2^31), 1:2)), "'keys' must be finite, non-negative"),
    list(quote(two_largest(c(0.5, NaN), 1:2)), "'keys' must not contain NA"),
    list(quote(two_largest(0.5, 1:2)), "'keys' \\(1 values\\) and 'values'"),
    list(quote(two_largest(0.5, -999)), "'values' must be greater than -999"),
    list(quote(two_largest(0.5, 1, ngroups = -1)), "'ngroups' must lie in"),
    list(quote(two_largest(0.5, 1, ngroups = 1.5)), "'ngroups' must be a single whole"),
    list(quote(ecop_interp(s$x, s$y, 0.5, 1:2)), "'u' \\(1 values\\) and 'v'"),
    list(quote(ecop_interp(s$x, s$y[-1], 0.5, 0.5)), "'x' .* and 'y'"),
    list(quote(ecop_interp(numeric(0), numeric(0), 0.5, 0.5)), "at least 1"),
    list(quote(ecop_interp(s$x, s$y, "0.5", 0.5)), "'u' must be a numeric"),
    list(quote(bb_inverse_dphi(-1, "BB4", 2, 2)), "'family' must be one of"),
    list(quote(bb_inverse_dphi(-1, 5, 2, 2)), "'family' must be one of"),
    list(quote(bb_inverse_dphi(-1, c(1, 2), 2, 2)), "'family' must be one of"),
    list(quote(bb_inverse_dphi(-1, "BB1", 0.5, 1)), "'delta' must be >= 1 for BB1"),
    list(quote(bb_inverse_dphi(-1, "BB2", 0, 1)), "'delta' must be > 0 for BB2"),
    list(quote(bb_inverse_dphi(-1, "BB1", 2, 0)), "'theta' must be > 0 for BB1"),
    list(quote(bb_inverse_dphi(-1, "BB6", 2, 0.5)), "'theta' must be >= 1 for BB6"),
    list(quote(bb_inverse_dphi(-1, "BB7", NA, 2)), "'delta' must be a single"),
    list(quote(bb_inverse_dphi(NA, "BB7", 2, 2)), "'y' must not contain NA"),
    list(quote(bb_inverse_dphi(-1, "BB7", 2, 2, tol_step = -1)), "'tol_step' must be non-neg"),
    list(quote(bb_inverse_dphi(-1, "BB7", 2, 2, tol_resid = c(1, 2))), "'tol_resid' must be a single"),
    list(quote(bb_inverse_dphi(-1, "BB7", 2, 2, max_iter = -1)), "'max_iter' must lie in"),
    list(quote(bb_inverse_dphi(-1, "BB7", 2, 2, max_iter = 2^31 - 10)), "'max_iter' must lie in")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], label = deparse(cs[[1]]))
})

done()
