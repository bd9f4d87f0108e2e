/* Correlation tests as R's cor.test() and scipy's kendalltau / spearmanr / pearsonr give
 * them, and the correlation matrix over the columns of a table: the host core's C interface
 * (hosts/native). Not part of the libraries' exports: depreport links this code, the Python
 * package loads it through libcumulon_host, and the R package compiles it and calls it from
 * its registered .Call routines.
 *
 * Every host keeps only argument checking, conversion and presentation: the statistics,
 * the null distributions, the tails, the p-values, missing-value filtering and the matrix
 * live here once. Nothing here prints; every outcome a host turns into a warning or an
 * error is a flag or a status.
 *
 * Sizes are 64-bit here (host vectors may be long), but a test needs its sample in the
 * libraries' 32-bit sizes: n > 2^31 - 1 is CUMULON_HOST_BAD_ARGUMENT. */
#ifndef CUMULON_CORRELATION_TESTS_H
#define CUMULON_CORRELATION_TESTS_H

#include <stddef.h>
#include <stdint.h>

#include "rank_layout.h" /* CUMULON_HOST_API */

#ifdef __cplusplus
extern "C" {
#endif

/* Return values of every function below. */
enum {
  CUMULON_HOST_OK = 0,
  CUMULON_HOST_BAD_ARGUMENT = 1, /* a NULL pointer, an option out of its set, n too large */
  CUMULON_HOST_NO_MEMORY = 2,    /* an allocation or a thread could not be had */
  CUMULON_HOST_INTERRUPTED = 3,  /* the interrupt callback asked to stop */
  CUMULON_HOST_MISSING = 4       /* a missing value under CUMULON_MISSING_RAISE */
};

/* A column of a sample. A missing value is a NaN (doubles) or an element whose flag in
 * `missing` is nonzero (either type). Integers are ranked as integers: two int64 values
 * that one double would round alike stay apart. Pearson's r takes int64 values as the
 * nearest doubles. Infinite doubles are values (they rank beyond every finite one). */
enum { CUMULON_COLUMN_DOUBLE = 0, CUMULON_COLUMN_INT64 = 1 };
typedef struct cumulon_column {
  const void *values;     /* n doubles or n int64_t */
  const uint8_t *missing; /* NULL, or n flags */
  int32_t type;           /* CUMULON_COLUMN_DOUBLE or CUMULON_COLUMN_INT64 */
} cumulon_column;

enum { CUMULON_KENDALL = 0, CUMULON_SPEARMAN = 1, CUMULON_PEARSON = 2 };
enum { CUMULON_TWO_SIDED = 0, CUMULON_LESS = 1, CUMULON_GREATER = 2 };

/* Which p-value. AUTO_R is cor.test()'s default (Kendall: exact when n < 50; Spearman: the
 * AS 89 computation when n <= 1290), AUTO_SCIPY scipy's (Kendall method='auto': exact when
 * n <= 33 or when the score is one step from its extreme; Spearman: never). With ties the
 * exact forms do not apply: the asymptotic p-value is given and CUMULON_FLAG_TIES_NOT_EXACT
 * raised whenever an exact one was asked for or chosen. Pearson's p-value is always the t
 * test's. */
enum {
  CUMULON_EXACT_NO = 0,
  CUMULON_EXACT_YES = 1,
  CUMULON_EXACT_AUTO_R = 2,
  CUMULON_EXACT_AUTO_SCIPY = 3
};

enum { CUMULON_TAU_B = 0, CUMULON_TAU_C = 1 };

/* Missing values. PROPAGATE: a pair with a missing value in its columns gives NaN (R's
 * use = "everything", scipy's nan_policy = 'propagate'); RAISE: status CUMULON_HOST_MISSING
 * (use = "all.obs", 'raise'); COMPLETE: only the rows complete in every column of the call
 * (use = "complete.obs"; for one pair, na.omit / 'omit'); PAIRWISE: for each pair the rows
 * complete in its two columns (use = "pairwise.complete.obs", the CLI's --all-pairs). */
enum {
  CUMULON_MISSING_PROPAGATE = 0,
  CUMULON_MISSING_RAISE = 1,
  CUMULON_MISSING_COMPLETE = 2,
  CUMULON_MISSING_PAIRWISE = 3
};

/* Asked now and then between the phases of a long computation (between the passes of the
 * rank layout's sorts and every few million rows of each, between the pairs of a matrix,
 * every few million rows of a count, and every few milliseconds while a second thread
 * finishes its share), always on the thread that made the call, a fraction of a second
 * apart at 5e7 rows; a nonzero return ends the call with CUMULON_HOST_INTERRUPTED, every
 * helper thread stopped and joined first. */
typedef int32_t (*cumulon_interrupt_fn)(void *context);

/* The library's tau_EC (cumulon.h), when the host hands it in: Kendall's S is then taken
 * from it on n <= 10^7 (host_rules.json, ranks.kendall) and CUMULON_FLAG_LIBRARY is set;
 * NULL, or a larger n, has the core count S itself. The same S either way. The matrix calls
 * it on whichever of its threads runs a pair: a host whose tau_EC prints through a console
 * only one thread may use (R's) hands in a silenced one, or threads = 1. */
typedef void (*cumulon_tau_ec_fn)(const void *unused1, const void *unused2, const int32_t *ranks,
                                  const int32_t *n, double *tau);

typedef struct cumulon_test_options {
  int32_t method;      /* CUMULON_KENDALL, _SPEARMAN, _PEARSON */
  int32_t alternative; /* CUMULON_TWO_SIDED, _LESS, _GREATER */
  int32_t exact;       /* CUMULON_EXACT_* */
  int32_t variant;     /* Kendall: CUMULON_TAU_B or CUMULON_TAU_C */
  int32_t continuity;  /* 1: cor.test(continuity = TRUE) when the p-value is not exact */
  int32_t missing;     /* CUMULON_MISSING_* */
  double conf_level;   /* Pearson's Fisher-z interval, in (0, 1) */
  int32_t threads;     /* >= 1; 1 runs everything on the calling thread; a test of one pair
                          uses at most 2 (its two sorts, its count of S) */
  cumulon_tau_ec_fn tau_ec;
  cumulon_interrupt_fn interrupt; /* NULL: never interrupted */
  void *interrupt_context;
} cumulon_test_options;

/* Kendall, two-sided, CUMULON_EXACT_AUTO_R, tau-b, no continuity, PROPAGATE, 0.95, one
 * thread, no callbacks. */
CUMULON_HOST_API void cumulon_test_options_init(cumulon_test_options *options);

/* What `statistic` holds (as cor.test() names it). */
enum {
  CUMULON_STATISTIC_NONE = 0,
  CUMULON_STATISTIC_Z = 1,         /* Kendall, asymptotic: S (continuity-corrected) / sd */
  CUMULON_STATISTIC_T_KENDALL = 2, /* Kendall, exact: T, the concordant pairs */
  CUMULON_STATISTIC_S = 3,         /* Spearman: S = (n^3 - n) (1 - rho) / 6 */
  CUMULON_STATISTIC_T = 4          /* Pearson: Student's t with df = n - 2 */
};

/* The statistic's name as cor.test() gives it: "z", "T", "S" or "t"; NULL for
 * CUMULON_STATISTIC_NONE and any other value. A static string; callable from any thread. */
CUMULON_HOST_API const char *cumulon_statistic_name(int32_t kind);

/* Flags of a result; a host turns them into its own warnings. */
enum {
  CUMULON_FLAG_CONSTANT = 1,        /* a constant column: estimate and p-value NaN
                                       ("the standard deviation is zero") */
  CUMULON_FLAG_EXACT = 2,           /* the p-value is the exact (or AS 89) one */
  CUMULON_FLAG_TIES_NOT_EXACT = 4,  /* an exact p-value was asked for or chosen, but the
                                       sample has ties ("Cannot compute exact p-value with ties") */
  CUMULON_FLAG_LIBRARY = 8,         /* S came from the library's tau_EC */
  CUMULON_FLAG_MISSING = 16,        /* PROPAGATE met a missing value: everything NaN */
  CUMULON_FLAG_TOO_FEW = 32,        /* fewer than 2 pairs (3 for an asymptotic p-value,
                                       4 for an interval) were left: the missing values
                                       are NaN (an exact p-value exists from 2 pairs on) */
  CUMULON_FLAG_MISSING_IN_X = 64,   /* which columns hold a missing value (both may be
                                       set; so that the order of the rows cannot matter) */
  CUMULON_FLAG_MISSING_IN_Y = 128,
  CUMULON_FLAG_EXACT_TOO_LARGE = 256 /* an exact p-value was asked for (or chosen by
                                        AUTO_SCIPY) beyond the n its distribution is
                                        computed for: the asymptotic one is given */
};

typedef struct cumulon_test_result {
  double estimate;       /* tau-b (or tau-c), rho, r; within [-1, 1] */
  double statistic;      /* see statistic_kind */
  double df;             /* Pearson: n - 2; NaN otherwise */
  double p_value;
  double conf_low;       /* Pearson, n >= 4: the interval at conf_level (one-sided ones
                            open at -1 or 1); NaN otherwise */
  double conf_high;
  int64_t n;             /* the pairs used */
  int64_t score;         /* Kendall: S, concordant less discordant pairs; 0 otherwise */
  uint64_t tied_pairs;   /* pairs tied in x or in y (or both) */
  int32_t statistic_kind;
  int32_t flags;
} cumulon_test_result;

/* One test of x against y, n rows each. The result is fully written on every status (NaNs
 * and zeros on an error; on CUMULON_HOST_MISSING the flags CUMULON_FLAG_MISSING_IN_X / _Y
 * say which column holds one). */
CUMULON_HOST_API int cumulon_cor_test(const cumulon_column *x, const cumulon_column *y, int64_t n,
                                      const cumulon_test_options *options,
                                      cumulon_test_result *result);

/* The tests of every column of a (na columns) against every column of b (nb columns), n
 * rows each; b == NULL tests a against itself (the symmetric matrix, 1 on the diagonal of a
 * column that is not constant; under PROPAGATE a column holding a missing value has NaN
 * there too, as scipy's, where R's cor() puts 1). The pairs run on options->threads threads; every value is
 * the same for any thread count. Each output is NULL (not written) or holds na * nb
 * elements, column-major: the test of a[i] against b[j] at i + na * j.
 * estimate, p_value, statistic: as in cumulon_test_result; n_used: the pairs each used;
 * flags: each pair's result flags. On CUMULON_HOST_MISSING, *bad_column (when not NULL) is
 * the first column holding a missing value: 0 .. na - 1 in a, na .. na + nb - 1 in b. */
CUMULON_HOST_API int cumulon_cor_matrix(const cumulon_column *a, int32_t na,
                                        const cumulon_column *b, int32_t nb, int64_t n,
                                        const cumulon_test_options *options, double *estimate,
                                        double *p_value, double *statistic, int64_t *n_used,
                                        int32_t *flags, int32_t *bad_column);

#ifdef __cplusplus
}
#endif

#endif
