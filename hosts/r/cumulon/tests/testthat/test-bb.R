# The BB generator inversion: the parameter rules (the golden cases hold the family ranges),
# the defaults, and that a solution solves.

test_that("the inversion converges on a sorted grid of targets", {
  res <- bb_inverse_dphi(-seq(0.5, 5, by = 0.5), "bb7", delta = 1.2, theta = 1.5)
  expect_identical(res$status, rep(1L, 10))
  expect_true(all(res$solution > 0 & res$solution < 1))
  # phi' is increasing on (0, 1) for these families: larger targets, larger solutions.
  expect_false(is.unsorted(-res$solution))
  expect_identical(bb_inverse_dphi(-1, 7L, 1.2, 1.5), bb_inverse_dphi(-1, "BB7", 1.2, 1.5))
})

test_that("tolerances and the iteration limit follow the rules", {
  expect_error(bb_inverse_dphi(-1, "BB1", 1, 1, tol_step = 0), "'tol_step' must be positive")
  expect_error(bb_inverse_dphi(-1, "BB1", 1, 1, tol_resid = Inf), "'tol_resid' must be finite")
  expect_error(bb_inverse_dphi(-1, "BB1", 1, 1, max_iter = 0), "'max_iter'")
  expect_identical(nrow(bb_inverse_dphi(-1, "BB1", 1, 1, max_iter = .Machine$integer.max)), 1L)
  expect_error(bb_inverse_dphi(NaN, "BB1", 1, 1), "'y'")
  expect_error(bb_inverse_dphi(-1, "BB1", Inf, 1), "'delta' must be finite")
})
