# Base R as a peer for make_correlation_tests.py: reads a JSON list of requests (the file
# named by the first argument), evaluates each with cor.test() or cor(), and writes a JSON
# list of results (numbers with 17 significant digits; NA/NaN as null; infinities as the
# strings "Inf" / "-Inf") to the file named by the second argument.
#   Rscript peer_r.R requests.json results.json
suppressPackageStartupMessages(library(jsonlite))
args <- commandArgs(trailingOnly = TRUE)
requests <- fromJSON(args[1], simplifyVector = FALSE)

num <- function(v) {
  vapply(v, function(e) {
    if (is.null(e)) NA_real_
    else if (is.character(e)) switch(e, "Inf" = Inf, "-Inf" = -Inf, stop("bad value ", e))
    else as.numeric(e)
  }, numeric(1))
}
out <- function(v) {
  if (is.null(v)) return(NULL)
  v <- unname(v)
  lapply(v, function(e) {
    if (is.na(e)) NULL
    else if (is.infinite(e)) if (e > 0) "Inf" else "-Inf"
    else sprintf("%.17g", e)
  })
}
# Runs expr, collecting its warnings; an error is returned as its message.
catching <- function(expr) {
  warnings <- character(0)
  value <- tryCatch(withCallingHandlers(expr, warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w)); invokeRestart("muffleWarning")
  }), error = function(e) structure(conditionMessage(e), class = "failure"))
  list(value = value, warnings = as.list(warnings))
}
frame <- function(cols) {
  d <- as.data.frame(lapply(cols$columns, num))
  names(d) <- unlist(cols$names)
  d
}

evaluate <- function(r) {
  if (r$op == "data") {
    v <- eval(parse(text = r$expr))
    return(list(values = out(as.numeric(v))))
  }
  if (r$op == "test") {
    x <- num(r$x); y <- num(r$y)
    a <- list(method = r$method, alternative = r$alternative,
              exact = r$exact, continuity = r$continuity, conf.level = r$conf_level)
    if (is.null(a$exact)) a["exact"] <- list(NULL)
    res <- if (is.null(r$na_action)) {
      catching(do.call(cor.test, c(list(x, y), a)))
    } else {
      d <- data.frame(x = x, y = y)
      catching(do.call(cor.test, c(list(~ x + y, data = d, na.action = get(r$na_action)), a)))
    }
    v <- res$value
    if (inherits(v, "failure")) return(list(error = unclass(v), warnings = res$warnings))
    return(list(estimate = out(v$estimate), statistic = out(v$statistic),
                statistic_name = names(v$statistic), parameter = out(v$parameter),
                p_value = out(v$p.value), conf_int = out(v$conf.int),
                warnings = res$warnings))
  }
  if (r$op == "cor") {
    a <- frame(r$a)
    b <- if (is.null(r$b)) NULL else frame(r$b)
    res <- catching(cor(a, b, method = r$method, use = r$use))
    v <- res$value
    if (inherits(v, "failure")) return(list(error = unclass(v), warnings = res$warnings))
    v <- as.matrix(v)
    return(list(estimate = lapply(seq_len(nrow(v)), function(i) out(v[i, ])),
                warnings = res$warnings))
  }
  stop("unknown op ", r$op)
}
results <- lapply(requests, evaluate)
writeLines(toJSON(results, auto_unbox = TRUE, null = "null", na = "null"), args[2])
