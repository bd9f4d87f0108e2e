# Writes the golden cases that every host's tests run (rank statistics, kernel regression,
# bandwidth selection, names and ranges), with expected values from base R (cor, cor.test)
# and from a plain R transcription of the rules in ../host_rules.json. Run from this folder:
#   Rscript make_golden.R
# The files it writes are committed; the hosts never run this script.
suppressPackageStartupMessages(library(jsonlite))
rules <- fromJSON("../host_rules.json", simplifyVector = FALSE)

write_case <- function(name, case) {
  writeLines(toJSON(case, auto_unbox = TRUE, digits = NA, na = "null", pretty = TRUE),
             paste0(name, ".json"))
}

# ---- rank statistics -----------------------------------------------------------------
tied_pairs <- function(x, y) {
  pairs <- function(v) { t <- table(v); sum(t * (t - 1) / 2) }
  pairs(x) + pairs(y) - pairs(paste(x, y, sep = "\r"))
}
rank_case <- function(label, x, y) {
  n <- length(x)
  const <- length(unique(x)) == 1 || length(unique(y)) == 1
  stat <- function(method) {
    if (const) return(list(estimate = NA, p = NA))
    t <- suppressWarnings(cor.test(x, y, method = method, exact = FALSE))
    list(estimate = unname(t$estimate), p = t$p.value)
  }
  k <- stat("kendall"); s <- stat("spearman")
  list(label = label, x = x, y = y,
       expect = list(n = n, tied_pairs = tied_pairs(x, y),
                     kendall_tau_b = k$estimate, kendall_p_value = k$p,
                     spearman_rho = s$estimate, spearman_p_value = s$p,
                     constant = const))
}
aq <- airquality[complete.cases(airquality$Ozone, airquality$Temp), ]
ranks <- list(
  rank_case("mtcars am, gear (two-valued, many ties)", mtcars$am, mtcars$gear),
  rank_case("mtcars cyl, mpg", mtcars$cyl, mtcars$mpg),
  rank_case("mtcars vs, carb", mtcars$vs, mtcars$carb),
  rank_case("faithful eruptions, waiting", faithful$eruptions, faithful$waiting),
  rank_case("iris Sepal.Length, Petal.Length", iris$Sepal.Length, iris$Petal.Length),
  rank_case("quakes mag, stations", quakes$mag, quakes$stations),
  rank_case("airquality Ozone, Temp (complete cases)", aq$Ozone, aq$Temp),
  rank_case("small ties", c(1, 1, 2, 2, 3), c(1, 2, 1, 2, 3)),
  rank_case("small ties reversed", rev(c(1, 1, 2, 2, 3)), rev(c(1, 2, 1, 2, 3))),
  rank_case("no ties", c(3.5, 1, 2, 8, 5, 4.25), c(2, 1, 4, 3, 6, 5)),
  rank_case("perfect", 1:20, 1:20 * 3),
  rank_case("reversed", 1:20, 20:1),
  rank_case("two points", c(1, 2), c(2, 1)),
  rank_case("ties at the maximum", c(1, 2, 3, 4, 4, 4), c(6, 5, 4, 3, 2, 2)),
  rank_case("constant x", rep(2.5, 6), c(1, 3, 2, 5, 4, 6))
)
write_case("ranks", list(about = "Rank statistics as R's cor() and cor.test(exact = FALSE) give them; relative tolerance 1e-12 for the statistics, 1e-9 for the p-values; null is NaN.",
                         cases = ranks))

# ---- kernel regression ---------------------------------------------------------------
kernel_weight <- function(code, t) {
  switch(code,
         ifelse(t < 1, 0.5, 0), ifelse(t < 1, cos(1.5707963267948966 * t), 0),
         ifelse(t < 1, 1 - t, 0), ifelse(t < 1, 1 - t, 0),
         ifelse(t < 1, (1 - t) * (1 - t), 0), ifelse(t < 1, (1 - t) * (1 - t) * (1 - t), 0),
         exp(-0.5 * t))
}
nw <- function(x, y, at, code, h) {
  x <- as.matrix(x); at <- as.matrix(at)
  apply(at, 1, function(p) {
    q <- rowSums(sweep(x, 2, p)^2)
    t <- if (code <= 3) sqrt(q) / sqrt(h) else q / h
    w <- kernel_weight(code, t)
    if (sum(w) == 0) NaN else sum(w * y) / sum(w)
  })
}
cv <- rules$bandwidth$cv
cv_select <- function(x, y, code) {
  x <- as.matrix(x); n <- nrow(x)
  if (n > cv$max_rows) {
    step <- ceiling(n / cv$max_rows)
    keep <- which((seq_len(n) - 1) %% step == 0)
    x <- x[keep, , drop = FALSE]; y <- y[keep]; n <- nrow(x)
  }
  r <- max(apply(x, 2, function(c) max(c) - min(c)))
  # Leave-one-out: every row is a fold of its own.
  K <- n
  fold <- seq_len(n) - 1
  ks <- cv$k_first:cv$k_last
  b <- sapply(ks, function(k) (r * cv$quarter[[k %% 4 + 1]]) * 2^-(k %/% 4))
  score <- sapply(b, function(bw) {
    est <- numeric(n)
    for (f in 0:(K - 1)) {
      out <- fold == f
      est[out] <- nw(x[!out, , drop = FALSE], y[!out], x[out, , drop = FALSE], code, bw * bw)
    }
    if (any(is.nan(est))) Inf else mean((y - est)^2)
  })
  best <- min(score)
  chosen <- max(b[score <= best * (1 + cv$tolerance)])
  list(bandwidth = chosen, candidates = b, scores = score)
}
reg_case <- function(label, x, y, at, kernel, code, bandwidth) {
  list(label = label, x = x, y = y, at = at, kernel = kernel, bandwidth = bandwidth,
       expect = list(estimates = nw(x, y, at, code, bandwidth * bandwidth)))
}
xs <- c(0, 1, 2, 3, 10, 11, 12)
ys <- c(1, 2, 4, 3, 7, 9, 8)
regs <- list(
  reg_case("epanechnikov with a point outside every support", xs, ys, c(0.5, 2.5, 6.5, 10.5, 11.9),
           "epanechnikov", 4, 1.5),
  reg_case("gaussian", xs, ys, c(-1, 0.5, 6.5, 13), "gaussian", 7, 2),
  reg_case("uniform by alias", xs, ys, c(0.5, 2.5, 11), "rectangular", 1, 1.25),
  reg_case("faithful, gaussian, bandwidth 0.3", faithful$eruptions, faithful$waiting,
           c(1.6, 2.5, 3.5, 4.5, 5.1), "gaussian", 7, 0.3)
)
write_case("kernel_regression", list(about = "Nadaraya-Watson estimates with the bandwidth in the predictors' units (h = bandwidth^2); null is NaN (a zero weight sum); relative tolerance 1e-12.",
                                     cases = regs))

sel <- function(label, x, y, kernel, code) {
  s <- cv_select(x, y, code)
  list(label = label, x = x, y = y, kernel = kernel,
       expect = list(bandwidth = s$bandwidth))
}
set.seed(7)
sx <- round(runif(60, 0, 10), 3); sy <- round(sin(sx) + rnorm(60, sd = 0.3), 3)
sels <- list(
  sel("faithful waiting on eruptions, gaussian", faithful$eruptions, faithful$waiting, "gaussian", 7),
  sel("faithful waiting on eruptions, epanechnikov", faithful$eruptions, faithful$waiting, "epanechnikov", 4),
  sel("a noisy sine, gaussian", sx, sy, "gaussian", 7)
)
write_case("bandwidth_cv", list(about = "The bandwidth that cross-validation chooses (host_rules.json, bandwidth.cv); every host must choose the same candidate: relative tolerance 1e-12.",
                                cases = sels))

# ---- names and ranges ----------------------------------------------------------------
names_case <- list(
  about = "What each name a user may type resolves to; null is an error.",
  kernels = list(
    list(input = "gaussian", code = 7), list(input = "Normal", code = 7),
    list(input = "EPAN", code = 4), list(input = "quartic", code = 5),
    list(input = "rect", code = 1), list(input = "uniform", code = 1),
    list(input = "tri", code = NA), list(input = "t", code = NA),
    list(input = "triw", code = 6), list(input = "triangular", code = 3),
    list(input = "cos", code = 2), list(input = "", code = NA),
    list(input = "parzen", code = NA)),
  bb = list(
    list(family = "BB1", delta = 1, theta = 0.5, valid = TRUE),
    list(family = "bb1", delta = 0.99, theta = 0.5, valid = FALSE),
    list(family = "BB1", delta = 2, theta = 0, valid = FALSE),
    list(family = "BB2", delta = 0.1, theta = 0.1, valid = TRUE),
    list(family = "BB2", delta = 0, theta = 1, valid = FALSE),
    list(family = "BB3", delta = 0.5, theta = 1, valid = TRUE),
    list(family = "BB3", delta = 0.5, theta = 0.9, valid = FALSE),
    list(family = "BB6", delta = 1, theta = 1, valid = TRUE),
    list(family = "BB6", delta = 0.5, theta = 2, valid = FALSE),
    list(family = "BB7", delta = 0.2, theta = 1.5, valid = TRUE),
    list(family = "BB7", delta = 2, theta = 0.5, valid = FALSE),
    list(family = "BB4", delta = 2, theta = 2, valid = FALSE)))
write_case("names", names_case)
