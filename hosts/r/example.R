# Old Faithful end to end: how long an eruption lasts against how long the geyser was
# waited for. Rank dependence with its test, a 2-D histogram and the empirical copula from
# cumulon, the regression curve from smoothel, and one picture of it all.
#
#   R CMD INSTALL cumulon_<version>.tar.gz     (hosts/r/build-package makes it)
#   Rscript hosts/r/example.R [output directory]   (writes faithful.png, or .pdf)
library(cumulon)
args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else "."
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

wait <- faithful$waiting
dur <- faithful$eruptions
n <- length(wait)

cat(sprintf("n = %d eruptions\n", n))
# Both columns hold ties (whole minutes, three decimals): tau-b and mid-rank rho, as cor().
print(cor_test(wait, dur, method = "kendall"))
print(cor_test(wait, dur, method = "spearman"))

# How many eruptions follow a wait of at most 60, 70, 80 minutes.
cat("waits of at most 60/70/80 min:", ecdf_counts(sort(wait), c(60, 70, 80)), "\n")

# The two clusters show in a coarse histogram: short waits with short eruptions, long with long.
counts <- hist2d(wait, dur, breaks_x = c(40, 60, 75), breaks_y = c(1, 3, 4))
dimnames(counts) <- list(wait = c("<=60", "60-75", ">75"), duration = c("<=3", "3-4", ">4"))
print(counts)

# Longest eruptions per decade of waiting (40s, 50s, ...): keys are waits in tens of minutes.
o <- order(wait)
peaks <- two_largest(wait[o] / 10, dur[o])
print(peaks[!is.na(peaks$group), ])

# Regression of duration on waiting: a Gaussian kernel with its bandwidth (standard
# deviation, minutes) chosen by cross-validation and an Epanechnikov kernel of radius 8.
grid <- seq(min(wait), max(wait), length.out = 200)
gauss <- kernel_fit(dur ~ wait, data = data.frame(wait, dur), kernel = "gaussian")
fit_gauss <- predict(gauss, data.frame(wait = grid))
bw <- gauss$bandwidth
fit_epan <- kernel_regression(wait, dur, grid, bandwidth = 8, kernel = "epanechnikov")

# The empirical copula on a 101 x 101 grid of the unit square. It works on a rank
# permutation, so a jitter far below the recording precision breaks the ties (a fixed seed
# keeps the picture the same from run to run).
set.seed(1)
wait_j <- wait + runif(n, -0.01, 0.01)
dur_j <- dur + runif(n, -1e-4, 1e-4)
g <- seq(0, 1, length.out = 101)
cop <- matrix(ecop_interp(wait_j, dur_j, rep(g, times = 101), rep(g, each = 101)), 101, 101)

file <- file.path(out_dir, "faithful.png")
if (capabilities("png")) {
  png(file, width = 1400, height = 640, res = 110, type = if (capabilities("cairo")) "cairo" else "Xlib")
} else {
  file <- sub("png$", "pdf", file)
  pdf(file, width = 12.7, height = 5.8)
}
op <- par(mfrow = c(1, 2), mar = c(4.5, 4.5, 3, 1))
plot(wait, dur, pch = 16, col = "#3050a080", cex = 0.8,
     xlab = "waiting time before the eruption (min)", ylab = "eruption duration (min)",
     main = "Old Faithful: Nadaraya-Watson regression")
lines(grid, fit_gauss, lwd = 2.5, col = "#c03020")
lines(grid, fit_epan, lwd = 2, lty = 2, col = "#208040")
legend("topleft", bty = "n", lwd = c(2.5, 2), lty = c(1, 2), col = c("#c03020", "#208040"),
       legend = c(sprintf("Gaussian, sd %.2f min (cv)", bw), "Epanechnikov, radius 8 min"))
par(pty = "s")
image(g, g, cop, col = hcl.colors(64, "YlGnBu", rev = TRUE),
      xlab = "u (rank of waiting time / n)", ylab = "v (rank of duration / n)",
      main = sprintf("Empirical copula (rho %.2f, tau %.2f)", spearman_rho(wait, dur),
                     kendall_tau(wait, dur)))
contour(g, g, cop, levels = seq(0.1, 0.9, by = 0.1), add = TRUE, col = "grey20", labcex = 0.7)
contour(g, g, outer(g, g), levels = seq(0.1, 0.9, by = 0.1), add = TRUE, lty = 3,
        col = "grey50", drawlabels = FALSE)
legend("topleft", inset = 0.02, lty = c(1, 3), col = c("grey20", "grey50"), bg = "white",
       legend = c("C(u, v)", "independence uv"), cex = 0.85)
par(op)
invisible(dev.off())
cat("wrote", file, "\n")
