# The host rules, read once when the package loads from the file every host of the libraries
# reads (installed from hosts/rules/host_rules.json).
.rules <- new.env(parent = emptyenv())

.onLoad <- function(libname, pkgname) {
  file <- system.file("rules", "host_rules.json", package = pkgname, lib.loc = libname)
  rules <- jsonlite::fromJSON(file, simplifyVector = FALSE)
  .rules$kernels <- rules$kernels
  .rules$bandwidth <- rules$bandwidth
  .rules$zero_weight_sum <- rules$zero_weight_sum
  .rules$bb <- rules$bb_families
  .rules$ranks <- rules$ranks
  .rules$max_length <- rules$limits$max_length
  .rules$max_empty_slots <- rules$limits$two_largest_empty_slots
}

# Kernel names and aliases with their codes, lower case.
.kernel_table <- function() {
  tab <- .rules$kernels$table
  spelled <- lapply(tab, function(k) tolower(c(k$name, unlist(k$aliases))))
  list(name = vapply(tab, function(k) k$name, ""),
       spelling = unlist(spelled),
       code = rep(vapply(tab, function(k) as.integer(k$code), 0L), lengths(spelled)))
}

# The kernel code of a name: in full (a name or an alias), or a prefix that names one kernel
# only, case-insensitive.
.kernel_code <- function(kernel, call = sys.call(-1)) {
  tab <- .kernel_table()
  choices <- paste(tab$name, collapse = ", ")
  if (!is.character(kernel) || length(kernel) != 1L || is.na(kernel) || !nzchar(kernel)) {
    .cs_fail(call, "'kernel' must be one of %s", choices)
  }
  k <- tolower(kernel)
  code <- unique(tab$code[tab$spelling == k])
  if (!length(code)) code <- unique(tab$code[startsWith(tab$spelling, k)])
  if (length(code) == 1L) return(code)
  if (length(code) > 1L) {
    .cs_fail(call, "'kernel' = \"%s\" names more than one kernel (%s)", kernel,
             paste(tab$name[sort(code)], collapse = ", "))
  }
  .cs_fail(call, "'kernel' must be one of %s (or an alias: %s)", choices,
           paste(setdiff(tab$spelling, tolower(tab$name)), collapse = ", "))
}

# The BB family entry of a name (case-insensitive) or an integer code.
.bb_family <- function(family, call = sys.call(-1)) {
  tab <- .rules$bb$table
  names <- vapply(tab, function(f) f$name, "")
  codes <- vapply(tab, function(f) as.integer(f$code), 0L)
  hit <- integer()
  if (is.character(family) && length(family) == 1L && !is.na(family)) {
    hit <- which(toupper(family) == names)
  } else if (is.numeric(family) && length(family) == 1L && !is.na(family)) {
    hit <- which(family == codes)
  }
  if (length(hit) != 1L) {
    .cs_fail(call, "'family' must be one of %s (or the codes %s)", paste(names, collapse = ", "),
             paste(codes, collapse = ", "))
  }
  tab[[hit]]
}

# A family parameter against its rule c(op, bound): c(">", 0) or c(">=", 1).
.bb_parameter <- function(value, name, family, call = sys.call(-1)) {
  value <- .cs_scalar(value, name, call = call)
  rule <- family[[name]]
  op <- rule[[1]]
  bound <- as.double(rule[[2]])
  ok <- switch(op, ">" = value > bound, ">=" = value >= bound)
  if (!ok) .cs_fail(call, "'%s' must be %s %g for %s", name, op, bound, family$name)
  value
}
