# Running out of memory is an R error, never the end of R: the rank layout sorts the two
# columns on two threads, and a failure on either comes back after both are done.

# Rscript running `code` under `ulimit -v limit_kb` (none when NULL): its exit status and output.
rscript_limited <- function(code, limit_kb = NULL) {
  line <- paste0(if (!is.null(limit_kb)) sprintf("ulimit -v %.0f && ", limit_kb), "exec ",
                 shQuote(file.path(R.home("bin"), "Rscript")), " --vanilla -e ", shQuote(code))
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  out <- suppressWarnings(system2("sh", c("-c", shQuote(line)), stdout = TRUE, stderr = TRUE,
                                  env = paste0("R_LIBS=", shQuote(libs))))
  status <- attr(out, "status")
  list(status = if (is.null(status)) 0L else status, out = out)
}

test_that("cor_test without room for the rank layout is an R error", {
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/statm"), "no /proc/self/statm to size the limit by")
  skip_if(system2("sh", c("-c", shQuote("ulimit -v 4000000")), stdout = FALSE,
                  stderr = FALSE) != 0, "no ulimit -v")
  setup <- "library(cumulon); set.seed(5); x <- rnorm(8e6); invisible(gc()); "
  # What the child holds once the sample is made, in KiB; then the same under a limit of that
  # plus 150 MiB: room for cor_test's own copies, not for the rank layout's scratch (some
  # 20 to 40 bytes a row: 160 to 320 MB here; it fits in 300 MiB).
  held <- rscript_limited(paste0(
    setup, "cat(as.numeric(strsplit(readLines('/proc/self/statm'), ' ')[[1]][1]) * 4)"))
  expect_equal(held$status, 0L)
  kb <- as.numeric(utils::tail(held$out, 1))
  run <- rscript_limited(paste0(
    setup, "r <- tryCatch(cor_test(x, x), error = conditionMessage); ",
    "cat('RESULT', if (is.character(r)) r else 'no error', '\\n')"), kb + 150 * 1024)
  expect_equal(run$status, 0L)
  expect_match(paste(run$out, collapse = "\n"), "RESULT [^\n]*memory")
})
