# R's cor() matrices of mtcars and airquality, and cor.test()'s default p-value of each pair,
# for cli/tests/test_all_pairs.py: cd cli/tests/data && Rscript cor_matrices.R
library(jsonlite)
m <- function(d, use) {
  ms <- c("kendall", "spearman", "pearson")
  est <- lapply(ms, function(k) unname(cor(d, method = k, use = use)))
  names(est) <- ms
  p <- lapply(ms, function(k) {
    out <- matrix(NA_real_, ncol(d), ncol(d))
    for (i in seq_len(ncol(d))) for (j in seq_len(ncol(d))) {
      ok <- if (use == "complete.obs") complete.cases(d) else complete.cases(d[, c(i, j)])
      out[i, j] <- suppressWarnings(cor.test(d[ok, i], d[ok, j], method = k)$p.value)
    }
    out
  })
  names(p) <- ms
  ok <- !is.na(d)
  n <- if (use == "complete.obs") matrix(sum(complete.cases(d)), ncol(d), ncol(d)) else unname(crossprod(ok))
  list(columns = names(d), use = use, estimate = est, p_value = p, n = n)
}
out <- list(
  about = paste("R's cor() matrices of mtcars and airquality and cor.test()'s default p-values for",
                "each pair, written by Rscript cli/tests/data/cor_matrices.R (R 4.2, Debian 12)"),
  mtcars = m(mtcars, "everything"),
  airquality_pairwise = m(airquality, "pairwise.complete.obs"),
  airquality_complete = m(airquality, "complete.obs"))
writeLines(toJSON(out, digits = NA, auto_unbox = TRUE, matrix = "rowmajor"), "cor_matrices.json")
