# The count exports against base R: findInterval, table(cut()), cumsum; the two largest
# values per group as the library defines them; the interpolated copula at its nodes.

test_that("ecdf_counts is findInterval", {
  sample <- sort(faithful$waiting)
  grid <- c(-Inf, 40, 43, 60.5, 70, 96, 97, Inf)
  expect_identical(quietly(ecdf_counts(sample, grid)), findInterval(grid, sample))
  expect_identical(quietly(ecdf_counts(numeric(), 1:3)), c(0L, 0L, 0L))
  expect_error(ecdf_counts(c(2, 1), 1), "'sample' must be sorted")
})

test_that("the library's lines reach R's console", {
  expect_output(ecdf_counts(1:3, 2), "Total length of the array  3")
  expect_silent(kendall_tau(1:5, c(2, 1, 4, 3, 5)))
})

test_that("cumulative_counts and ecop_counts are cumulative sums of the cells", {
  cells <- unclass(table(cut(faithful$eruptions, 4), cut(faithful$waiting, 4)))
  expected <- t(apply(apply(cells, 2, cumsum), 1, cumsum))
  storage.mode(expected) <- "integer"
  expect_identical(unname(quietly(cumulative_counts(cells))), unname(expected))
  m <- quietly(ecop_counts(c(3, 1, 2), c(1, 3, 2)))
  # Ranks (3, 1), (1, 3), (2, 2): row r counts the observations of x rank <= r.
  expect_identical(m, matrix(c(0L, 0L, 1L, 0L, 1L, 2L, 1L, 2L, 3L), 3))
  expect_error(cumulative_counts(matrix(1, 2, 3)), "square")
})

test_that("hist2d is table(cut()), on every number of cores", {
  set.seed(5)
  x <- runif(5000, 0, 10)
  y <- rnorm(5000, 5, 2)
  bx <- c(-1, 2, 4.5, 7, 9)
  by <- c(-10, 3, 5, 6, 8)
  expected <- unclass(table(cut(x, c(bx, Inf)), cut(y, c(by, Inf))))
  one <- hist2d(x, y, bx, by)
  expect_equal(one, unname(expected), ignore_attr = TRUE)
  for (cores in core_counts()) expect_identical(hist2d(x, y, bx, by, cores = cores), one)
  # A shift moves a value on an edge into the bin that starts there.
  expect_identical(hist2d(c(2, 3), c(2, 3), c(1, 2), shift_x = 1e-9)[, 2], c(0, 1))
  expect_error(hist2d(0, 1, c(0, 1)), "'x' has values at or below")
})

test_that("two_largest gives each group's two largest values and the library's gap flag", {
  cases <- list(
    list(keys = c(0.1, 0.5, 0.9, 1.2, 1.7, 3.4), vals = c(2, 5, 5, 1, 4, 7), ngroups = 4,
         top1 = c(5, 4, 7, NA), top2 = c(5, 1, NA, NA), gap = TRUE),
    # Groups from 1: the first group's number is never compared, the second's is.
    list(keys = c(1.2, 1.5, 2.5), vals = c(1, 2, 3), ngroups = 3,
         top1 = c(2, 3, NA), top2 = c(1, NA, NA), gap = TRUE),
    list(keys = c(1.2, 1.5), vals = c(1, 2), ngroups = NULL, top1 = 2, top2 = 1, gap = FALSE),
    # More groups than slots: the last group finds no slot and raises nothing.
    list(keys = c(0.2, 0.7, 1.3, 2.5), vals = c(1, 2, 3, 4), ngroups = 2,
         top1 = c(2, 3), top2 = c(1, NA), gap = FALSE),
    list(keys = numeric(), vals = numeric(), ngroups = 3, top1 = rep(NA_real_, 3),
         top2 = rep(NA_real_, 3), gap = FALSE)
  )
  for (case in cases) {
    res <- two_largest(case$keys, case$vals, case$ngroups)
    expect_identical(res$top1, as.double(case$top1))
    expect_identical(res$top2, as.double(case$top2))
    expect_identical(attr(res, "gap"), case$gap)
  }
  # By default one slot per group present: memory follows the data, not the largest key.
  res <- two_largest(c(5, 3e8), c(1, 2))
  expect_identical(res$group, c(5, 3e8))
  expect_identical(res$top1, c(1, 2))
  expect_error(two_largest(c(5, 3e8), c(1, 2), ngroups = 3e8 + 1),
               "asks for more than 16777216 slots beyond the 2 group")
  expect_error(two_largest(c(2, 1), 1:2), "'keys' must be sorted")
})

test_that("ecop_interp equals the empirical copula at the nodes, on every number of cores", {
  set.seed(2)
  x <- rnorm(40)
  y <- x + rnorm(40)
  counts <- quietly(ecop_counts(x, y))
  nodes <- expand.grid(i = 1:40, j = 1:40)
  at <- ecop_interp(x, y, nodes$i / 40, nodes$j / 40)
  expect_equal(at, counts[cbind(nodes$i, nodes$j)] / 40, tolerance = 1e-14)
  for (cores in core_counts()) {
    expect_identical(ecop_interp(x, y, nodes$i / 40, nodes$j / 40, cores = cores), at)
  }
  expect_warning(v <- quietly(ecop_interp(x, y, c(-0.5, NA), c(0.5, 0.5))), "outside")
  expect_identical(v, c(NaN, NA))
})

test_that("two_largest allows the host rule's empty slots past the groups with data", {
  rules <- get(".rules", envir = asNamespace("cumulon"))
  expect_identical(as.double(rules$max_empty_slots), 2^24)
  # The boundary on a small limit (the rule's own takes 2^24 slots): two groups hold data.
  saved <- rules$max_empty_slots
  on.exit(rules$max_empty_slots <- saved)
  rules$max_empty_slots <- 3
  expect_identical(nrow(two_largest(c(0.5, 7.5), c(1, 2), ngroups = 2 + 3)), 5L)
  expect_error(two_largest(c(0.5, 7.5), c(1, 2), ngroups = 2 + 4),
               "'ngroups' = 6 asks for more than 3 slots beyond the 2 group")
})

test_that("the copula functions break ties by order of appearance, with a warning", {
  # Three tied first coordinates and two pairs of tied second ones: broken in order of
  # appearance they are the ranks below, so each function must give what it gives on those.
  x <- c(2, 1, 2, 3, 2)
  y <- c(5, 5, 1, 5, 0)
  ranks_x <- rank(x, ties.method = "first")
  ranks_y <- rank(y, ties.method = "first")
  u <- c(0.2, 0.5, 0.7, 1, 0.35)
  v <- c(0.9, 0.5, 0.3, 1, 0.65)
  cases <- list(
    ecop_counts = function(a, b) quietly(ecop_counts(a, b)),
    ecop_interp = function(a, b) ecop_interp(a, b, u, v)
  )
  for (name in names(cases)) {
    f <- cases[[name]]
    expect_warning(expect_warning(tied <- f(x, y), "ties in 'x' are broken by order of appearance"),
                   "ties in 'y' are broken by order of appearance")
    expect_silent(untied <- f(ranks_x, ranks_y))
    expect_identical(tied, untied, label = name)
  }
  # All first coordinates tied: the observations keep the order they come in.
  m <- suppressWarnings(quietly(ecop_counts(c(1, 1, 1), c(3, 1, 2))))
  expect_identical(m, matrix(c(0L, 1L, 1L, 0L, 1L, 2L, 1L, 2L, 3L), 3))
})

test_that("ecop_interp beyond [0, 1]: the margins up to 1 + 2/n, NaN with a warning past them", {
  x <- c(0.3, 1.2, -0.4, 2.2, 0.9)
  y <- c(1.1, -0.2, 0.5, 0.8, 2.4)
  n <- 5
  # Past 1 in one coordinate the copula is the other coordinate (its margin), in both past 1
  # it is 1: up to 1 + 2/n (the library's last cell), exclusive.
  inside <- data.frame(
    u = c(1, 1 + 0.5 / n, 1 + 1.999 / n, 0.4, 0.4, 1 + 1 / n, 0, -0),
    v = c(0.4, 0.4, 0.4, 1 + 1 / n, 1 + 1.999 / n, 1 + 1.5 / n, 0.3, 0.3),
    want = c(0.4, 0.4, 0.4, 0.4, 0.4, 1, 0, 0)
  )
  expect_equal(ecop_interp(x, y, inside$u, inside$v), inside$want, tolerance = 1e-15)
  # At 1 + 2/n and below 0 there is no cell: NaN, one warning for all of them, and the
  # points between keep their values.
  u <- c(1 + 2 / n, 0.4, -1e-300, 0.4, 5, 0.4)
  v <- c(0.4, 1 + 2 / n, 0.5, -0.1, 0.5, 1 + 1 / n)
  expect_warning(got <- ecop_interp(x, y, u, v), "^5 point\\(s\\) lie outside \\[0, 1 \\+ 2/n\\)")
  expect_identical(is.nan(got), c(TRUE, TRUE, TRUE, TRUE, TRUE, FALSE))
  expect_equal(got[6], 0.4, tolerance = 1e-15)
})

test_that("two_largest: the library's -999 marks a missing value in later slots, so no value may be -999", {
  # -999 (and -9999 in slot 0) is where the library's running maxima start: a later group
  # with one value, or with NA values only, comes back with it, and two_largest shows NA.
  res <- two_largest(c(0.5, 0.6, 1.5, 2.5, 2.6), c(1, 2, 3, NA, NA))
  expect_identical(res$top1, c(2, 3, NA))
  expect_identical(res$top2, c(1, NA, NA))
  expect_identical(res$group, c(0, 1, 2))
  # Just above the marker a value is a value, in the first slot and in later ones.
  res <- two_largest(c(0.5, 1.5, 1.6), c(-998.5, -998.5, -998.75))
  expect_identical(res$top1, c(-998.5, -998.5))
  expect_identical(res$top2, c(NA, -998.75))
  # At or below it a value would pass for a missing one (or never be recorded): refused.
  for (bad in c(-999, -1000, -9999)) {
    expect_error(two_largest(c(0.5, 1.5), c(1, bad)), "'values' must be greater than -999")
  }
})
