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
# Whether the kernel of this code takes the distance (t = d / sqrt(h)) rather than its square
# (t = d^2 / h), as the rules' kernel table says.
takes_distance <- function(code) {
  k <- Filter(function(k) k$code == code, rules$kernels$table)[[1]]
  k$argument == "distance"
}
nw <- function(x, y, at, code, h) {
  x <- as.matrix(x); at <- as.matrix(at)
  apply(at, 1, function(p) {
    q <- rowSums(sweep(x, 2, p)^2)
    t <- if (takes_distance(code)) sqrt(q) / sqrt(h) else q / h
    w <- kernel_weight(code, t)
    if (sum(w) == 0) NaN else sum(w * y) / sum(w)
  })
}
cv <- rules$bandwidth$cv$core
# Leave-one-out by brute force: each row estimated by nw() from all the other rows.
loo_score <- function(z, y, code, b) {
  est <- vapply(seq_len(nrow(z)), function(i)
    nw(z[-i, , drop = FALSE], y[-i], z[i, , drop = FALSE], code, b * b), 0)
  if (any(is.nan(est))) Inf else mean((y - est)^2)
}
# The rule bandwidth.cv.core of host_rules.json, transcribed step by step (n <= max_rows).
cv_select <- function(x, y, code) {
  x <- as.matrix(x); d <- ncol(x)
  stopifnot(nrow(x) <= cv$max_rows)
  # The standard deviations as the rule sums them: plain double sums (R's sum() and sd()
  # accumulate in long double) along the rows sorted by value. The grid's neighbours are
  # exact halvings, so a golden-section step from the grid's best compares two equal spans
  # whose last bits come from these: they must be the same bits as the hosts'.
  ord <- do.call(order, c(unname(as.data.frame(x)), list(y)))
  plain_sum <- function(v) Reduce(`+`, v, accumulate = FALSE)
  sds <- apply(x[ord, , drop = FALSE], 2, function(col) {
    m <- plain_sum(col) / length(col)
    sqrt(plain_sum((col - m) * (col - m)) / (length(col) - 1))
  })
  z <- if (d == 1) x else sweep(x, 2, sds, "/")
  base <- if (d == 1) sds[1] else 1
  seen <- data.frame(b = numeric(0), score = numeric(0))
  add <- function(bs) {
    for (b in bs) seen[nrow(seen) + 1, ] <<- c(b, loo_score(z, y, code, b))
    seen <<- seen[order(seen$b), ]
  }
  best <- function() { s <- seen$score; max(which(s == min(s))) }
  add(base * 2^(1 - 0:10))
  if (is.finite(seen$score[best()])) {
    at <- best(); lo <- max(1, at - 1); hi <- min(nrow(seen), at + 1)
    a <- log(seen$b[lo]); fa <- seen$score[lo]
    b <- log(seen$b[at]); fb <- seen$score[at]
    c <- log(seen$b[hi]); fc <- seen$score[hi]
    step <- log(1.005)
    for (pass in 1:16) {
      if (!(c - a > log(1.03))) break
      u <- NaN
      if (a < b && b < c && is.finite(fa) && is.finite(fc)) {
        left <- (b - a) * (fb - fc); right <- (b - c) * (fb - fa)
        den <- 2 * (left - right)
        if (den != 0) u <- b - ((b - a) * left - (b - c) * right) / den
      }
      inside <- is.finite(u) && u > a + step && u < c - step
      if (inside && abs(u - b) < step) break
      if (!inside || abs(u - b) < step) {
        u <- if (c - b > b - a) b + 0.3819660112501051 * (c - b) else b - 0.3819660112501051 * (b - a)
      }
      v <- exp(u); add(v); fv <- seen$score[seen$b == v][1]
      better <- fv < fb || (fv == fb && u > b)
      if (better && u > b) { a <- b; fa <- fb; b <- u; fb <- fv }
      else if (better) { c <- b; fc <- fb; b <- u; fb <- fv }
      else if (u > b) { c <- u; fc <- fv }
      else { a <- u; fa <- fv }
    }
  }
  chosen <- seen$b[best()]
  list(factor = chosen / base, bandwidth = if (d == 1) chosen else chosen * unname(sds))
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
       expect = list(bandwidth = s$bandwidth, factor = s$factor))
}
set.seed(7)
sx <- round(runif(60, 0, 10), 3); sy <- round(sin(sx) + rnorm(60, sd = 0.3), 3)
sels <- list(
  sel("faithful waiting on eruptions, gaussian", faithful$eruptions, faithful$waiting, "gaussian", 7),
  sel("faithful waiting on eruptions, epanechnikov", faithful$eruptions, faithful$waiting, "epanechnikov", 4),
  sel("faithful eruptions on waiting, gaussian", faithful$waiting, faithful$eruptions, "gaussian", 7),
  sel("a noisy sine, gaussian", sx, sy, "gaussian", 7),
  sel("a noisy sine, biweight", sx, sy, "biweight", 5),
  sel("mtcars mpg on wt and hp, gaussian", as.matrix(mtcars[, c("wt", "hp")]), mtcars$mpg, "gaussian", 7)
)
write_case("bandwidth_cv", list(about = "The bandwidth that cross-validation chooses (host_rules.json, bandwidth.cv.core), from a plain R transcription of the rule with brute-force leave-one-out scores: one number for one predictor, one per predictor (factor times the column's standard deviation) for several, with the common factor; x is a list of rows for several predictors. Relative tolerance 1e-9 (the hosts sum the scores in another order, which moves a parabolic step in its last bits).",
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
