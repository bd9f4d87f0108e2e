/* The .Call entries of the rank statistics and their tests: R's vectors and matrices handed
 * to the host core every host shares (native/include/correlation_tests.h), its results handed
 * back as R values. The options arrive as the core's codes, which R/ranks.R looks up from
 * R's spellings in the rules file (host_rules.json, ranks), so that neither a spelling nor a
 * code is written here; the core refuses a code outside its set.
 *
 * What R holds stays R's: doubles are read in place, a converted copy lives in R_alloc's
 * memory, which R releases when the call ends, by return or by error. The library's tau_EC
 * prints its value on every call, which is the score of a rank layout and not the statistic a
 * user gets: its lines are silenced for the length of a core call and the previous setting
 * restored before anything is raised. Silenced, they never reach R's console from the core's
 * worker threads either, on which the matrix may call tau_EC; nothing else the core does on
 * them touches R, and only the calling thread runs the interrupt check below. */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>
#include <string.h>

#include "correlation_tests.h"
#include "cumulon.h"
#include "r_interrupt.h"

void cumulon_set_quiet(int *value);

/* The interrupt the check above took from R, given back: the package's .cs_interrupt()
 * signals it as R does (an "interrupt" condition) and returns to the top level. */
static void raiseInterrupt(void) {
  SEXP name = PROTECT(Rf_mkString("cumulon"));
  SEXP ns = PROTECT(R_FindNamespace(name));
  SEXP call = PROTECT(Rf_lang1(Rf_install(".cs_interrupt")));
  Rf_eval(call, ns);
  UNPROTECT(3);
  Rf_error("interrupted");
}

/* Runs after the core returned and the console is restored; holds nothing of its own. */
static void raiseStatus(int status) {
  switch (status) {
    case CUMULON_HOST_OK:
      return;
    case CUMULON_HOST_INTERRUPTED:
      raiseInterrupt();
      return;
    case CUMULON_HOST_NO_MEMORY:
      Rf_error("not enough memory (or threads) for the ranks of 'x' and 'y'");
      return;
    default:
      Rf_error("the correlation could not be computed (status %d)", status);
  }
}

/* An option as the core's code (an integer from R/ranks.R's .cs_code()). */
static int32_t optionCode(SEXP s, const char *what) {
  if (!Rf_isInteger(s) || XLENGTH(s) != 1 || INTEGER(s)[0] == NA_INTEGER) {
    Rf_error("'%s' must be one of the host core's codes", what);
  }
  return INTEGER(s)[0];
}

static int flag(SEXP s, const char *what) {
  if (!Rf_isLogical(s) || XLENGTH(s) != 1 || LOGICAL(s)[0] == NA_LOGICAL) {
    Rf_error("'%s' must be TRUE or FALSE", what);
  }
  return LOGICAL(s)[0];
}

static int32_t threadCount(SEXP s) {
  if (!Rf_isInteger(s) || XLENGTH(s) != 1 || INTEGER(s)[0] == NA_INTEGER || INTEGER(s)[0] < 1) {
    Rf_error("'cores' must be a whole number >= 1");
  }
  return INTEGER(s)[0];
}

static R_xlen_t rowsOf(SEXP m) {
  SEXP dim = Rf_getAttrib(m, R_DimSymbol);
  return Rf_length(dim) == 2 ? INTEGER(dim)[0] : XLENGTH(m);
}

static int32_t colsOf(SEXP m) {
  SEXP dim = Rf_getAttrib(m, R_DimSymbol);
  return Rf_length(dim) == 2 ? INTEGER(dim)[1] : 1;
}

/* The columns of a vector (one column) or a column-major matrix of `rows` rows. Doubles are
 * read in place: NA_real_ and NaN are both NaN, the core's missing value. Integers and
 * logicals become doubles, NA_integer_ a NaN. */
static void columnsOf(SEXP m, const char *what, R_xlen_t rows, int32_t cols, cumulon_column *out) {
  const double *values;
  const R_xlen_t len = XLENGTH(m);
  if (TYPEOF(m) == REALSXP) {
    values = REAL(m);
  } else if (TYPEOF(m) == INTSXP || TYPEOF(m) == LGLSXP) {
    const int *v = TYPEOF(m) == INTSXP ? INTEGER(m) : LOGICAL(m);
    double *d = (double *)R_alloc(len > 0 ? (size_t)len : 1, sizeof(double));
    for (R_xlen_t i = 0; i < len; i++) d[i] = v[i] == NA_INTEGER ? NA_REAL : (double)v[i];
    values = d;
  } else {
    Rf_error("'%s' must be numeric", what);
    return;
  }
  for (int32_t c = 0; c < cols; c++) {
    out[c].values = values + (size_t)rows * (size_t)c;
    out[c].missing = NULL;
    out[c].type = CUMULON_COLUMN_DOUBLE;
  }
}

static int hasNaN(const cumulon_column *c, R_xlen_t n) {
  const double *v = (const double *)c->values;
  for (R_xlen_t i = 0; i < n; i++) {
    if (ISNAN(v[i])) return 1;
  }
  return 0;
}

static cumulon_test_options optionsFor(int32_t method, int32_t threads) {
  cumulon_test_options o;
  cumulon_test_options_init(&o);
  o.method = method;
  o.threads = threads;
  o.tau_ec = tau_EC;
  o.interrupt = cumulon_r_interrupted;
  o.interrupt_context = NULL;
  return o;
}

static SEXP named(SEXP list, const char *const *names, int count) {
  SEXP n = PROTECT(Rf_allocVector(STRSXP, count));
  for (int i = 0; i < count; i++) SET_STRING_ELT(n, i, Rf_mkChar(names[i]));
  Rf_setAttrib(list, R_NamesSymbol, n);
  UNPROTECT(1);
  return list;
}

static const char *statisticName(int32_t kind) {
  const char *name = cumulon_statistic_name(kind);
  return name != NULL ? name : "";
}

/* One test of x against y. method, alternative, exact (CUMULON_EXACT_AUTO_R for
 * cor.test()'s exact = NULL) and use (the missing-value policy: CUMULON_MISSING_COMPLETE
 * drops the incomplete pairs, as cor.test() does) are the core's codes. Returns a list:
 * estimate, statistic and its name ("" when there is none), df, p_value, conf_int (two
 * numbers), n (pairs used), tied_pairs, and the logicals library, constant, ties_not_exact,
 * exact_too_large. */
SEXP cumulon_cor_test_r(SEXP x, SEXP y, SEXP method, SEXP alternative, SEXP exact, SEXP continuity,
                        SEXP confLevel, SEXP use, SEXP threads) {
  if (XLENGTH(x) != XLENGTH(y)) Rf_error("'x' and 'y' must have the same length");
  const R_xlen_t n = XLENGTH(x);
  cumulon_test_options o = optionsFor(optionCode(method, "method"), threadCount(threads));
  o.alternative = optionCode(alternative, "alternative");
  o.exact = optionCode(exact, "exact");
  o.continuity = flag(continuity, "continuity");
  o.missing = optionCode(use, "use");
  if (!Rf_isReal(confLevel) || XLENGTH(confLevel) != 1) Rf_error("'conf.level' must be a number");
  o.conf_level = REAL(confLevel)[0];
  cumulon_column cx, cy;
  columnsOf(x, "x", n, 1, &cx);
  columnsOf(y, "y", n, 1, &cy);

  cumulon_test_result r;
  int quiet = 1;
  cumulon_set_quiet(&quiet);
  const int status = cumulon_cor_test(&cx, &cy, (int64_t)n, &o, &r);
  cumulon_set_quiet(&quiet);
  if (status == CUMULON_HOST_MISSING) {
    Rf_error("missing observations in '%s' and use = \"all.obs\"", hasNaN(&cx, n) ? "x" : "y");
  }
  raiseStatus(status);

  static const char *const names[] = {
      "estimate", "statistic",  "statistic_name", "df",       "p_value",        "conf_int",
      "n",        "tied_pairs", "library",        "constant", "ties_not_exact", "exact_too_large"};
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 12));
  SET_VECTOR_ELT(out, 0, Rf_ScalarReal(r.estimate));
  SET_VECTOR_ELT(out, 1, Rf_ScalarReal(r.statistic));
  SET_VECTOR_ELT(out, 2, Rf_mkString(statisticName(r.statistic_kind)));
  SET_VECTOR_ELT(out, 3, Rf_ScalarReal(r.df));
  SET_VECTOR_ELT(out, 4, Rf_ScalarReal(r.p_value));
  SEXP ci = PROTECT(Rf_allocVector(REALSXP, 2));
  REAL(ci)[0] = r.conf_low;
  REAL(ci)[1] = r.conf_high;
  SET_VECTOR_ELT(out, 5, ci);
  SET_VECTOR_ELT(out, 6, Rf_ScalarReal((double)r.n));
  /* Exact below 2^53 pairs; rounded once above. */
  SET_VECTOR_ELT(out, 7, Rf_ScalarReal((double)r.tied_pairs));
  SET_VECTOR_ELT(out, 8, Rf_ScalarLogical((r.flags & CUMULON_FLAG_LIBRARY) != 0));
  SET_VECTOR_ELT(out, 9, Rf_ScalarLogical((r.flags & CUMULON_FLAG_CONSTANT) != 0));
  SET_VECTOR_ELT(out, 10, Rf_ScalarLogical((r.flags & CUMULON_FLAG_TIES_NOT_EXACT) != 0));
  SET_VECTOR_ELT(out, 11, Rf_ScalarLogical((r.flags & CUMULON_FLAG_EXACT_TOO_LARGE) != 0));
  named(out, names, 12);
  UNPROTECT(2);
  return out;
}

/* The estimates of every column of a against every column of b (b NULL: of a against
 * itself), as cor(a, b, method, use) computes them: a and b are numeric vectors (one
 * column) or matrices with the same number of rows. Returns a list: estimate (na * nb
 * doubles, column-major, NaN where there is no value), n_used (the rows each pair used) and
 * constant (TRUE when any pair met a constant column). */
SEXP cumulon_cor_matrix_r(SEXP a, SEXP b, SEXP method, SEXP use, SEXP threads) {
  const R_xlen_t n = rowsOf(a);
  if (!Rf_isNull(b) && rowsOf(b) != n) Rf_error("'x' and 'y' must have the same number of rows");
  const int32_t na = colsOf(a);
  const int32_t nb = Rf_isNull(b) ? na : colsOf(b);
  cumulon_test_options o = optionsFor(optionCode(method, "method"), threadCount(threads));
  o.missing = optionCode(use, "use");
  o.exact = CUMULON_EXACT_NO;
  cumulon_column *ca = (cumulon_column *)R_alloc(na > 0 ? (size_t)na : 1, sizeof *ca);
  cumulon_column *cb = NULL;
  columnsOf(a, "x", n, na, ca);
  if (!Rf_isNull(b)) {
    cb = (cumulon_column *)R_alloc(nb > 0 ? (size_t)nb : 1, sizeof *cb);
    columnsOf(b, "y", n, nb, cb);
  }

  const R_xlen_t cells = (R_xlen_t)na * (R_xlen_t)nb;
  SEXP estimate = PROTECT(Rf_allocVector(REALSXP, cells));
  int64_t *used = (int64_t *)R_alloc(cells > 0 ? (size_t)cells : 1, sizeof(int64_t));
  int32_t *flags = (int32_t *)R_alloc(cells > 0 ? (size_t)cells : 1, sizeof(int32_t));
  int32_t bad = -1;
  int quiet = 1;
  cumulon_set_quiet(&quiet);
  const int status = cumulon_cor_matrix(ca, na, cb, nb, (int64_t)n, &o, REAL(estimate), NULL, NULL,
                                        used, flags, &bad);
  cumulon_set_quiet(&quiet);
  if (status == CUMULON_HOST_MISSING) {
    const int inY = bad >= na;
    const int32_t column = inY ? bad - na : bad;
    if ((inY ? nb : na) > 1) {
      Rf_error("missing observations in '%s' (column %d) and use = \"all.obs\"", inY ? "y" : "x",
               column + 1);
    }
    Rf_error("missing observations in '%s' and use = \"all.obs\"", inY ? "y" : "x");
  }
  raiseStatus(status);

  SEXP nUsed = PROTECT(Rf_allocVector(REALSXP, cells));
  int constant = 0;
  for (R_xlen_t i = 0; i < cells; i++) {
    REAL(nUsed)[i] = (double)used[i];
    if (flags[i] & CUMULON_FLAG_CONSTANT) constant = 1;
  }
  static const char *const names[] = {"estimate", "n_used", "constant"};
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(out, 0, estimate);
  SET_VECTOR_ELT(out, 1, nUsed);
  SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(constant));
  named(out, names, 3);
  UNPROTECT(3);
  return out;
}
