# Work split over cores. The libraries are single-threaded and keep no state; the parts of a
# call are independent (kernel regression and the interpolated copula per point, the
# histogram's counts add over parts of the sample), so forked R processes (parallel's
# mclapply, Unix only) compute them and the results are put together in order: the same
# bits as one call, whatever the number of cores.

.cs_cores <- function(cores, call = sys.call(-1)) {
  cores <- .cs_int(cores, "cores", 1L, call = call)
  # Windows has no fork.
  if (.Platform$OS.type == "windows") 1L else cores
}

# lapply(X, FUN) over `cores` processes; an error in any part stops the call.
.cs_map <- function(X, FUN, cores) {
  if (cores <= 1L || length(X) < 2L) return(lapply(X, FUN))
  res <- parallel::mclapply(X, FUN, mc.cores = min(cores, length(X)))
  failed <- vapply(res, inherits, NA, "try-error")
  if (any(failed)) stop(attr(res[[which(failed)[1]]], "condition"))
  res
}

# Index ranges 1..n cut into `parts` contiguous pieces of near-equal size.
.cs_split <- function(n, parts) {
  parts <- max(1L, min(parts, n))
  cuts <- floor(seq(0, n, length.out = parts + 1L))
  lapply(seq_len(parts), function(k) seq.int(cuts[k] + 1, length.out = cuts[k + 1L] - cuts[k]))
}
