# set_library_output(): the libraries' lines on R's console, or dropped; the results alike.

# What kreg itself prints on R's message stream at a point without weight (the package's
# kernel_regression never hands it such a point).
zero_weight_lines <- function() {
  lines <- utils::capture.output(
    .C(cumulon:::C_kreg, x = 0, y = 1, xpred = 5, ypred = NA_real_, n = 1L, ndim = 1L,
       npred = 1L, kernel = 4L, h = 1, NAOK = TRUE),
    type = "message")
  paste(lines, collapse = "\n")
}

test_that("each mode shows or drops the libraries' lines and keeps the results", {
  on.exit(set_library_output("console"))
  expect_identical(library_output(), "console")
  shown <- expect_output(ecdf_counts(1:3, 2.5), "^Total length of the array  3$")
  expect_match(zero_weight_lines(), "Division by zero in the kernel computation")

  expect_identical(set_library_output("silent"), "console")
  expect_identical(library_output(), "silent")
  expect_silent(expect_identical(ecdf_counts(1:3, 2.5), shown))
  expect_identical(zero_weight_lines(), "")
  # A call that silences itself for a while (the rank statistics) leaves the choice as it was.
  kendall_tau(1:5, c(2, 1, 4, 3, 5))
  expect_identical(library_output(), "silent")

  expect_identical(set_library_output("console"), "silent")
  expect_output(ecdf_counts(1:3, 2.5), "Total length")
})

test_that("a mode other than the two is refused and changes nothing", {
  for (bad in list("quiet", NA_character_, c("console", "silent"), 1, NULL)) {
    expect_error(set_library_output(bad), "'mode' must be \"console\" or \"silent\"")
  }
  expect_error(set_library_output(), "'mode' must be")
  expect_identical(library_output(), "console")
})
