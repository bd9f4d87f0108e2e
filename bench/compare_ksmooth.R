# kreg's uniform kernel against R's ksmooth(kernel = "box") on the same problem, side by side
# in one R process, the two taking turns: n = 1e5 training points and 1e4 prediction points
# on [0, 1], for a few narrow bandwidths. Prints each one's best time, the ratio (ksmooth's
# time over kreg's) and the largest difference of the estimates on the scale of the responses
# (the two add the same terms in different orders: ksmooth in order of x, kreg in order of the
# training point, so an estimate near 0 that is a sum of terms of both signs differs
# relatively more).
#
#   Rscript bench/compare_ksmooth.R build/bench
#
# ksmooth's bandwidth puts the box's quartiles at +-0.25 * bandwidth, so the box reaches
# +-0.5 * bandwidth: kreg's support radius sqrt(h), so h = (0.5 * bandwidth)^2. ksmooth counts
# a point at exactly that distance, kreg's uniform kernel (t < 1) does not; on continuous data
# no point falls there. Both call through R's own interface (.C copies kreg's arguments, as
# ksmooth's .Call handles its own), kreg through the shared library the build made.
args <- commandArgs(trailingOnly = TRUE)
build <- if (length(args) >= 1) args[1] else "build/bench"
lib <- file.path(build, "smoothel", paste0("libsmoothel", .Platform$dynlib.ext))
# The engine library smoothel prints through lies beside it in an installed tree, elsewhere in a
# build tree: loaded first, so that the loader finds it.
sqpe <- file.path(build, "sqpe", paste0("libsqpe", .Platform$dynlib.ext))
if (file.exists(sqpe)) dyn.load(sqpe)
dyn.load(lib)

set.seed(20261231)
n <- 1e5
npred <- 1e4
x <- runif(n)
y <- rnorm(n)
# Prediction points inside the data, sorted: ksmooth returns its estimates at the sorted points.
xp <- sort(runif(npred, 0.01, 0.99))

kreg <- function(x, y, xp, h) {
  .C("kreg", as.double(x), as.double(y), as.double(xp), ypred = double(length(xp)),
     as.integer(length(x)), 1L, as.integer(length(xp)), 1L, as.double(h))$ypred
}

best <- function(times) min(times)
cat(sprintf("%-10s %12s %12s %8s %14s\n", "bandwidth", "kreg (ms)", "ksmooth (ms)", "ratio",
            "diff / max|y|"))
for (bw in c(0.002, 0.01, 0.05)) {
  h <- (0.5 * bw)^2
  tk <- ts <- numeric(0)
  for (turn in 1:7) {
    tk <- c(tk, system.time(ours <- kreg(x, y, xp, h))[["elapsed"]])
    ts <- c(ts, system.time(peer <- ksmooth(x, y, "box", bandwidth = bw, x.points = xp)$y)[["elapsed"]])
  }
  rel <- max(abs(ours - peer)) / max(abs(y))
  cat(sprintf("%-10g %12.1f %12.1f %8.2f %14.3g\n", bw, 1000 * best(tk), 1000 * best(ts),
              best(ts) / best(tk), rel))
}
cat(sprintf("load average: %s\n", paste(readLines("/proc/loadavg"), collapse = " ")))
