/* A Windows host of the libraries, as the statistical host uses them: it loads cumulon.dll,
 * smoothel.dll and sqpe.dll with LoadLibrary, resolves every export with GetProcAddress by
 * its plain name, and calls each one through a cdecl function pointer with every argument a
 * pointer into its own vectors. It checks the outputs and the exact bytes the call wrote on
 * standard output and standard error against a table of cases, then runs the table again
 * from stacks misaligned by 4, 8 and 12 bytes, and calls DllMain for every reason code.
 *
 * Expected values are the Linux build's results, written as hex-float literals so that they
 * are the bits themselves; the same program built on Linux checks that they still are. Values
 * that come out of the C library's cos, exp, pow or log (kreg kernels 2 and 7, the BB
 * families) may differ by a few ulps between C libraries and are compared to kNearUlps;
 * everything else must match to the bit. */
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "host_platform.h"
#include "kernel_table.h"

/* ---- the exports, as a host declares them ----------------------------------------------- */

typedef void(HOST_CDECL *CumulonFn)(double *grid, double *sample, int32_t *nGrid,
                                    int32_t *nSample, int32_t *counts);
typedef void(HOST_CDECL *EmpircopFn)(int32_t *n, int32_t *cellCounts, int32_t *cumCounts);
typedef void(HOST_CDECL *RankMeasureFn)(void *unused1, void *unused2, int32_t *ranks,
                                        int32_t *n, double *result);
typedef void(HOST_CDECL *JointDensityFn)(double *x, double *y, int32_t *n, double *breaksX,
                                         double *breaksY, int32_t *nBins, void *unused7,
                                         double *binCounts, double *shiftX, double *shiftY);
typedef void(HOST_CDECL *Get2peaksFn)(double *keys, double *vals, double *top1, double *top2,
                                      int32_t *ngroups, void *unused6, int32_t *ndata,
                                      int32_t *gapFlag);
typedef void(HOST_CDECL *InterpcopRFn)(double *xval, double *yval, int32_t *yrank,
                                       int32_t *nval, double *u, double *v, int32_t *npts,
                                       double *cop);
typedef void(HOST_CDECL *InverseDerivPhiBBFn)(double *target, int32_t *ntarget, double *delta,
                                              double *theta, double *solution, int32_t *family,
                                              double *tolStep, double *tolResid,
                                              int32_t *maxIter, int32_t *status);
typedef void(HOST_CDECL *KregFn)(double *x, double *y, double *xpred, double *ypred,
                                 int32_t *n, int32_t *ndim, int32_t *npred, int32_t *kernel,
                                 double *h);
typedef int(HOST_STDCALL *DllMainFn)(void *module, unsigned long reason, void *reserved);
typedef int(HOST_CDECL *NewioPrintfFn)(const char *format, ...);
typedef int(HOST_CDECL *NewioFprintfFn)(void *stream, const char *format, ...);

typedef struct {
  CumulonFn cumulon;
  EmpircopFn empircop;
  RankMeasureFn rho_EC;
  RankMeasureFn tau_EC;
  JointDensityFn jointDensity;
  Get2peaksFn get2peaks;
  InterpcopRFn interpcopR;
  InverseDerivPhiBBFn inverseDerivPhiBB;
  KregFn kreg;
  DllMainFn DllMain;
  NewioPrintfFn S_newio_printf;
  NewioFprintfFn S_newio_fprintf;
  void **S_newio_stderr;
} Exports;

/* ---- checking --------------------------------------------------------------------------- */

/* The widest gap allowed where a result passes through cos, exp, pow or log. */
enum { kNearUlps = 8 };

static const char *currentCase = "";
static int currentOffset = -1;
static int failures = 0;
static int64_t worstNearUlps = 0;

static void fail(const char *format, ...) {
  va_list args;
  printf("FAIL %s (stack offset %d): ", currentCase, currentOffset);
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  printf("\n");
  ++failures;
}

static uint64_t bitsOf(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

/* Doubles in the order of their bit patterns, negative values mirrored below zero, so that
 * neighbouring doubles differ by one. */
static int64_t orderedBits(double value) {
  uint64_t bits = bitsOf(value);
  if (bits >> 63) return -(int64_t)(bits & 0x7fffffffffffffffu);
  return (int64_t)bits;
}

static void expectBits(const char *what, size_t index, double actual, double expected) {
  if (bitsOf(actual) != bitsOf(expected))
    fail("%s[%u] = %a (%.17g), expected %a (%.17g)", what, (unsigned)index, actual, actual,
         expected, expected);
}

/* Bit tests rather than isnan and isinf, whose mingw macros go through float. */
static int isNotANumber(double value) { return (bitsOf(value) << 1) > (0x7ff0000000000000u << 1); }
static int isNotFinite(double value) { return (bitsOf(value) << 1) >= (0x7ff0000000000000u << 1); }

static void expectNear(const char *what, size_t index, double actual, double expected) {
  int64_t gap;
  if (isNotANumber(actual) && isNotANumber(expected)) return;
  if (isNotFinite(actual) || isNotFinite(expected)) {
    expectBits(what, index, actual, expected);
    return;
  }
  gap = orderedBits(actual) - orderedBits(expected);
  if (gap < 0) gap = -gap;
  if (gap > worstNearUlps) worstNearUlps = gap;
  if (gap > kNearUlps)
    fail("%s[%u] = %a, expected %a within %d ulps: %lld ulps apart", what, (unsigned)index,
         actual, expected, (int)kNearUlps, (long long)gap);
}

static void expectDoubles(const char *what, const double *actual, const double *expected,
                          size_t count, int near) {
  size_t i;
  for (i = 0; i < count; ++i) {
    if (near)
      expectNear(what, i, actual[i], expected[i]);
    else
      expectBits(what, i, actual[i], expected[i]);
  }
}

static void expectInts(const char *what, const int32_t *actual, const int32_t *expected,
                       size_t count) {
  size_t i;
  for (i = 0; i < count; ++i)
    if (actual[i] != expected[i])
      fail("%s[%u] = %ld, expected %ld", what, (unsigned)i, (long)actual[i], (long)expected[i]);
}

static void printEscaped(const char *text, size_t length) {
  size_t i;
  putchar('"');
  for (i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\n')
      printf("\\n");
    else if (c == '\r')
      printf("\\r");
    else if (c < 32 || c > 126)
      printf("\\x%02x", c);
    else
      putchar(c);
  }
  putchar('"');
}

static void expectText(const char *stream, const char *actual, size_t length,
                       const char *expected) {
  if (length != strlen(expected) || memcmp(actual, expected, length) != 0) {
    fail("%s differs", stream);
    printf("    got      ");
    printEscaped(actual, length);
    printf("\n    expected ");
    printEscaped(expected, strlen(expected));
    printf("\n");
  }
}

static void expectStreams(const HostStreams *streams, const char *out, const char *err) {
  expectText("stdout", streams->out, streams->outLength, out);
  expectText("stderr", streams->err, streams->errLength, err);
}

/* Calls an export with the arguments given, either through its own function-pointer type or,
 * at a stack offset of 0 to 12, through hostCallAt with the same words on the stack. */
#define CALL_EXPORT(function, ...)                                                    \
  do {                                                                                \
    if (currentOffset < 0) {                                                          \
      (function)(__VA_ARGS__);                                                        \
    } else {                                                                          \
      void *const words_[] = {__VA_ARGS__};                                           \
      hostCallAt((HostFn)(function), words_, (int)(sizeof words_ / sizeof words_[0]), \
                 currentOffset);                                                      \
    }                                                                                 \
  } while (0)

/* A case whose export was not found fails once and is skipped. */
#define NEED(function)                            \
  do {                                            \
    if ((function) == NULL) {                     \
      fail("%s is not resolved", #function);      \
      return;                                     \
    }                                             \
  } while (0)

#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

/* ---- the case table --------------------------------------------------------------------- */

static void caseCumulon(const Exports *e) {
  NEED(e->cumulon);
  HostStreams s;
  {
    double grid[] = {0.5, 1.5, 2.5};
    double sample[] = {1, 2};
    int32_t nGrid = 3, nSample = 2;
    int32_t counts[] = {-7, -7, -7};
    const int32_t expected[] = {0, 1, -7}; /* at or above the largest sample: not written */
    hostCaptureBegin();
    CALL_EXPORT(e->cumulon, grid, sample, &nGrid, &nSample, counts);
    hostCaptureEnd(&s);
    expectInts("counts", counts, expected, COUNT(counts));
    expectStreams(&s, "Total length of the array  2\n", "");
  }
  {
    double grid[] = {2};
    double sample[] = {1, 2, 3};
    int32_t nGrid = 1, nSample = 3;
    int32_t counts[] = {-7};
    const int32_t expected[] = {2}; /* the value equal to the grid point counts */
    hostCaptureBegin();
    CALL_EXPORT(e->cumulon, grid, sample, &nGrid, &nSample, counts);
    hostCaptureEnd(&s);
    expectInts("counts", counts, expected, COUNT(counts));
    expectStreams(&s, "Total length of the array  3\n", "");
  }
}

static void caseEmpircop(const Exports *e) {
  NEED(e->empircop);
  HostStreams s;
  /* The 0/1 matrix of the rank permutation (2, 0, 1), column-major. */
  int32_t n = 3;
  int32_t cells[] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  int32_t cumulative[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  const int32_t expected[] = {0, 1, 1, 0, 1, 2, 1, 2, 3};
  hostCaptureBegin();
  CALL_EXPORT(e->empircop, &n, cells, cumulative);
  hostCaptureEnd(&s);
  expectInts("cumCounts", cumulative, expected, COUNT(expected));
  expectStreams(&s, "Total length of the array  3\n", "");
}

typedef struct {
  int32_t n;
  int32_t ranks[5];
  double rho;
  const char *rhoLine;
  double tau;
  const char *tauLine;
} RankCase;

static void caseRankMeasures(const Exports *e) {
  NEED(e->rho_EC);
  NEED(e->tau_EC);
  static const RankCase kCases[] = {
      {4, {1, 3, 0, 2}, 0x0p+0, " 0.000000 \n", 0x0p+0, " 0.000000  \n"},
      {5, {0, 1, 2, 3, 4}, 0x1.0000000000001p+0, " 1.000000 \n", 0x1p+0, " 1.000000  \n"},
      {5, {4, 3, 2, 1, 0}, -0x1p+0, " -1.000000 \n", -0x1p+0, " -1.000000  \n"},
      /* Not a permutation: a tie, which tau scores as discordant. */
      {2, {0, 0}, 0x1.8p+1, " 3.000000 \n", -0x1p+0, " -1.000000  \n"},
      /* 0 / 0: stored as the positive quiet NaN on every platform (the processor's own NaN
       * has its sign bit set on x86, clear on aarch64), so every C library prints "nan". */
      {1, {0}, NAN, " nan \n", NAN, " nan  \n"},
  };
  size_t c;
  for (c = 0; c < COUNT(kCases); ++c) {
    RankCase k = kCases[c];
    HostStreams s;
    double rho = 99.0, tau = 99.0;
    /* Parameters 1 and 2 are never read: null pointers are fine. */
    hostCaptureBegin();
    CALL_EXPORT(e->rho_EC, NULL, NULL, k.ranks, &k.n, &rho);
    hostCaptureEnd(&s);
    expectBits("rho", c, rho, k.rho);
    expectStreams(&s, k.rhoLine, "");
    hostCaptureBegin();
    CALL_EXPORT(e->tau_EC, NULL, NULL, k.ranks, &k.n, &tau);
    hostCaptureEnd(&s);
    expectBits("tau", c, tau, k.tau);
    expectStreams(&s, k.tauLine, "");
  }
}

static void caseJointDensity(const Exports *e) {
  NEED(e->jointDensity);
  HostStreams s;
  double x[] = {0.25, 0.5, 1.0, 0.5};
  double y[] = {0.75, 0.5, 0.1, 0.5};
  double breaks[] = {0.0, 0.5};
  double counts[] = {0, 0, 0, 0};
  int32_t n = 3, nBins = 2;
  double noShift = 0.0, shift = 0.01;
  const double once[] = {1, 1, 1, 0};
  const double plusShifted[] = {1, 1, 1, 1};
  /* (0.5, 0.5) lies on an edge and goes to the bin below it; (1.0, 0.1) above the last edge
   * goes to the last bin. Parameter 7 is never read. */
  hostCaptureBegin();
  CALL_EXPORT(e->jointDensity, x, y, &n, breaks, breaks, &nBins, NULL, counts, &noShift,
              &noShift);
  hostCaptureEnd(&s);
  expectDoubles("binCounts", counts, once, 4, 0);
  expectStreams(&s, "", "");
  /* Shifted edges move the point on the edge up into bin 1 of both axes, added to what is
   * there. */
  n = 1;
  CALL_EXPORT(e->jointDensity, x + 3, y + 3, &n, breaks, breaks, &nBins, NULL, counts, &shift,
              &shift);
  expectDoubles("binCounts", counts, plusShifted, 4, 0);
}

static void caseGet2peaks(const Exports *e) {
  NEED(e->get2peaks);
  double keys[] = {0.1, 0.5, 0.9, 1.2, 1.7, 3.4};
  double vals[] = {2, 5, 5, 1, 4, 7};
  double top1[] = {-1, -1, -1, -1};
  double top2[] = {-1, -1, -1, -1};
  int32_t ngroups = 4, ndata = 6, gapFlag = 0;
  const double expected1[] = {5, 4, 7, -999.0};
  const double expected2[] = {5, 1, -999.0, -999.0};
  const int32_t raised[] = {1};
  /* Group 3 lands in slot 2, which raises the flag; the tie at 5 fills both outputs. */
  CALL_EXPORT(e->get2peaks, keys, vals, top1, top2, &ngroups, NULL, &ndata, &gapFlag);
  expectDoubles("top1", top1, expected1, 4, 0);
  expectDoubles("top2", top2, expected2, 4, 0);
  expectInts("gapFlag", &gapFlag, raised, 1);
}

static void caseInterpcopR(const Exports *e) {
  NEED(e->interpcopR);
  HostStreams s;
  /* Two sample points, (0.3, 0.7) and (0.6, 0.2), on a 2-by-2 grid. */
  double xval[] = {0.0, 0.3, 0.6, 1.0};
  double yval[] = {0.0, 0.2, 0.7, 1.0};
  int32_t yrank[] = {0, 2, 1, 3};
  int32_t nval = 4;
  double u[] = {0.25, 0.75, 0.9, 0.5, 1.0, 1.6, 0.75, 1.6, 2.0, 0.3};
  double v[] = {0.75, 0.25, 0.9, 0.5, 1.0, 0.25, 1.6, 1.6, 0.25, 0.6};
  int32_t npts = 10;
  double cop[] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  /* interior, interior, interior, node, node, u-edge, v-edge, corner, out of range (a
   * diagnostic line, and NaN), interior off the nodes. */
  const double expected[] = {0x1p-3, 0x1p-3, 0x1.999999999999ap-1, 0x0p+0, 0x1p+0,
                             0x1p-2, 0x1.8p-1, 0x1p+0, NAN, 0x1.eb851eb851eb6p-5};
  hostCaptureBegin();
  CALL_EXPORT(e->interpcopR, xval, yval, yrank, &nval, u, v, &npts, cop);
  hostCaptureEnd(&s);
  expectDoubles("cop", cop, expected, COUNT(expected), 0);
  expectStreams(&s, "", "Problem in I and J: I 4   J 0  ");
}

typedef struct {
  int32_t family;
  double delta, theta;
  int32_t count;
  double target[2];
  double solution[2];
  int32_t status[2];
} InversionCase;

static void caseInverseDerivPhiBB(const Exports *e) {
  NEED(e->inverseDerivPhiBB);
  /* Targets are phi'(0.5) of each family (and phi'(0.05) of BB1, whose first candidate lies
   * below 0 and is pulled back), as hex literals so that no platform's exp or log enters
   * them. The solutions pass through pow, exp and log: near, not bitwise. */
  static const InversionCase kCases[] = {
      {1, 2, 1, 2, {-15200, -8}, {0x1.999999999999ap-5, 0x1p-1}, {2, 1}},
      {2, 2, 1, 1, {-0x1.d8e64b8d4ddadp+5}, {0x1p-1}, {1}},
      {3, 1, 2, 1, {-0x1.1ee53615991b8p+2}, {0x1p-1}, {1}},
      {6, 2, 2, 1, {-0x1.88c82c19bcf6cp-1}, {0x1p-1}, {1}},
      {7, 2, 2, 1, {-0x1.2f684bda12f68p+2}, {0x1p-1}, {1}},
      /* An unsupported family: no derivative is evaluated and t never leaves 0.5. */
      {4, 2, 1, 2, {-8, 3}, {0x1p-1, 0x1p-1}, {0, 0}},
  };
  size_t c;
  for (c = 0; c < COUNT(kCases); ++c) {
    InversionCase k = kCases[c];
    double solution[2] = {-1, -1};
    int32_t status[2] = {-1, -1};
    double tolStep = 1e-10, tolResid = 1e-10;
    int32_t maxIter = 100;
    CALL_EXPORT(e->inverseDerivPhiBB, k.target, &k.count, &k.delta, &k.theta, solution,
                &k.family, &tolStep, &tolResid, &maxIter, status);
    expectDoubles("solution", solution, k.solution, (size_t)k.count, k.family != 4);
    expectInts("status", status, k.status, (size_t)k.count);
  }
}

/* Five training points in the plane, three prediction points each with a training point
 * within the support radius 0.9 = sqrt(h). */
static double kregX[] = {0, 1, 0, 1, 0.5, 0, 0, 1, 1, 0.5};
static double kregY[] = {1, 2, 3, 4, 10};
static double kregXpred[] = {0.2, 0.6, 0.9, 0.1, 0.7, 0.2};

/* The codes and names of smoothel's kernel table (smoothel/src/kernel_table.h). */
#define KERNEL_CODE(code, name, argument, function, vector, support) code,
#define KERNEL_NAME(code, name, argument, function, vector, support) name,
static const int32_t kKernelCodes[] = {SMOOTHEL_KERNELS(KERNEL_CODE)};
static const char *const kKernelNames[] = {SMOOTHEL_KERNELS(KERNEL_NAME)};
#undef KERNEL_CODE
#undef KERNEL_NAME
#define kKernelCount (sizeof kKernelCodes / sizeof kKernelCodes[0])

/* One row for each kernel of the library's table, in its order. Kernels that need only +, -,
 * *, / and sqrt, all correctly rounded, compare bitwise; those that call cos or exp, near. */
static const struct {
  int near;
  double ypred[3];
} kExpected[] = {
    {0, {0x1.1555555555555p+2, 0x1.3p+2, 0x1.5555555555555p+2}},
    {1, {0x1.1bf99374a19bep+2, 0x1.91ec28c0eb75cp+2, 0x1.4a3a8a4fb64b8p+2}},
    {0, {0x1.0a06110a7f6c4p+2, 0x1.a68d601cd430bp+2, 0x1.394678ebe342ap+2}},
    {0, {0x1.20dd67c8a60dep+2, 0x1.86f4de9bd37a7p+2, 0x1.4f914c1bacf92p+2}},
    {0, {0x1.06d03209d4377p+2, 0x1.c8e7bb1b668e7p+2, 0x1.32b563a148d2ep+2}},
    {0, {0x1.c7d86216b8af3p+1, 0x1.f813b32ba29f6p+2, 0x1.122e0683b87fdp+2}},
    {1, {0x1.058931f3d4d78p+2, 0x1.20636593461p+2, 0x1.12a6d59220c86p+2}},
};
/* A kernel added to the table without its expected estimates above stops the build. */
typedef char kOneRowPerKernel[sizeof kExpected / sizeof kExpected[0] == kKernelCount ? 1 : -1];

static void caseKreg(const Exports *e) {
  size_t row;
  NEED(e->kreg);
  for (row = 0; row < kKernelCount; ++row) {
    HostStreams s;
    double ypred[3] = {-1, -1, -1};
    double h = 0.81;
    int32_t n = 5, ndim = 2, npred = 3, code = kKernelCodes[row];
    hostCaptureBegin();
    CALL_EXPORT(e->kreg, kregX, kregY, kregXpred, ypred, &n, &ndim, &npred, &code, &h);
    hostCaptureEnd(&s);
    expectDoubles(kKernelNames[row], ypred, kExpected[row].ypred, 3, kExpected[row].near);
    expectStreams(&s, "", "");
    if (bitsOf(h) != bitsOf(0.81)) fail("kreg wrote its bandwidth: %a", h);
  }
}

typedef struct {
  const char *what;
  int32_t n, npred, kernel;
  double h;
  int32_t written; /* the estimates written before the call stopped */
  const char *out, *err;
} KregFailure;

/* One past the largest code of the table: the nearest invalid code above the valid ones. */
static int32_t kernelPastTheTable(void) {
  int32_t largest = 0;
  size_t row;
  for (row = 0; row < kKernelCount; ++row)
    if (kKernelCodes[row] > largest) largest = kKernelCodes[row];
  return largest + 1;
}

static void caseKregFailures(const Exports *e) {
  const int32_t past = kernelPastTheTable();
  NEED(e->kreg);
  /* Every failure prints one message through sqpe.dll (console = stdout, error stream =
   * stderr) and stops the call. */
  const KregFailure kCases[] = {
      {"invalid kernel", 5, 3, 0, 0.81, 0, " Error in the choice of kernel", ""},
      {"invalid kernel, no prediction points", 5, 0, past, 0.81, 0,
       " Error in the choice of kernel", ""},
      {"no training points", 0, 3, 1, 0.81, 0, "",
       "Division by zero in the kernel computation. \n"},
      /* The third prediction point is farther than sqrt(h) = 0.3 from every training point:
       * the first two estimates stay written. */
      {"a point outside every support", 5, 3, 4, 0.09, 2, "",
       "Division by zero in the kernel computation. \n"},
#if SIZE_MAX <= 0xffffffffu
      /* 2^30 row references need 4 GiB, which a 32-bit size cannot hold: the allocation
       * stage fails (before any vector is read) instead of wrapping to a small block. */
      {"row references beyond the address space", 0x40000000, 3, 1, 0.81, 0, "",
       "Memory allocation failed for X in kreg \n"},
      {"prediction references beyond the address space", 5, 0x40000000, 1, 0.81, 0, "",
       "Memory allocation failed for XPRED in kreg \n"},
#endif
  };
  size_t c;
  for (c = 0; c < COUNT(kCases); ++c) {
    KregFailure k = kCases[c];
    HostStreams s;
    double ypred[3] = {-1, -1, -1};
    double untouched[3] = {-1, -1, -1};
    int32_t ndim = 2;
    size_t i;
    /* The case's own points put the third prediction point at (3, 3). */
    double xpred[] = {0.05, 0.95, 3, 0.05, 0.05, 3};
    hostCaptureBegin();
    CALL_EXPORT(e->kreg, kregX, kregY, xpred, ypred, &k.n, &ndim, &k.npred, &k.kernel, &k.h);
    hostCaptureEnd(&s);
    for (i = 0; i < (size_t)k.written; ++i) untouched[i] = ypred[i];
    for (i = 0; i < (size_t)k.written; ++i)
      if (!(ypred[i] > 0)) fail("%s: ypred[%u] not written", k.what, (unsigned)i);
    expectDoubles(k.what, ypred, untouched, 3, 0);
    expectStreams(&s, k.out, k.err);
  }
}

static void caseDllMain(const Exports *e) {
  NEED(e->DllMain);
  unsigned long reason;
  /* DLL_PROCESS_DETACH, DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH. */
  for (reason = 0; reason <= 3; ++reason) {
    int result;
    if (currentOffset < 0) {
      result = e->DllMain(NULL, reason, NULL);
    } else {
      void *const words[] = {NULL, (void *)(uintptr_t)reason, NULL};
      result = (int)hostCallAt((HostFn)e->DllMain, words, 3, currentOffset);
    }
    if (result != 1) fail("DllMain(reason %lu) returned %d", reason, result);
  }
}

static void caseHostEngine(const Exports *e) {
  HostStreams s;
  /* The error-stream handle is data: read afresh and handed back unchanged. */
  void *stream;
  if (e->S_newio_printf == NULL || e->S_newio_fprintf == NULL || e->S_newio_stderr == NULL) return;
  stream = *e->S_newio_stderr;
  hostCaptureBegin();
  e->S_newio_printf("console %d\n", 42);
  e->S_newio_fprintf(stream, "error stream %s\n", "line");
  hostCaptureEnd(&s);
  expectStreams(&s, "console 42\n", "error stream line\n");
}

typedef struct {
  const char *name;
  void (*run)(const Exports *);
} Case;

static const Case kCaseTable[] = {
    {"cumulon", caseCumulon},
    {"empircop", caseEmpircop},
    {"rho_EC and tau_EC", caseRankMeasures},
    {"jointDensity", caseJointDensity},
    {"get2peaks", caseGet2peaks},
    {"interpcopR", caseInterpcopR},
    {"inverseDerivPhiBB", caseInverseDerivPhiBB},
    {"kreg", caseKreg},
    {"kreg failures", caseKregFailures},
    {"DllMain", caseDllMain},
};

/* ---- loading and resolving ------------------------------------------------------------- */

static HostFn resolve(void *library, const char *name) {
  HostFn function = library != NULL ? hostFunction(library, name) : NULL;
  if (function == NULL) {
    printf("FAIL export %s not found\n", name);
    ++failures;
  }
  return function;
}

/* Each export is cast back to its own type from what GetProcAddress gave. */
#define RESOLVE(library, exports, name, Type) ((exports)->name = (Type)resolve(library, #name))

static void loadAll(Exports *e) {
  void *cumulon = hostLoad("cumulon");
  void *smoothel = hostLoad("smoothel");
  void *sqpe;
  char path[512];
  char expected[512];
  /* smoothel.dll bound sqpe.dll when it was loaded: the one next to it, whatever else lies on
   * the loader's path. */
  hostModulePath("sqpe", path, sizeof path);
  printf("sqpe bound by smoothel: %s\n", path);
  sqpe = hostLoad("sqpe");
  hostModulePath("smoothel", expected, sizeof expected);
  if (strlen(expected) > strlen("smoothel.dll"))
    strcpy(expected + strlen(expected) - strlen("smoothel.dll"), "sqpe.dll");
#if defined(_WIN32)
  if (_stricmp(path, expected) != 0) {
    printf("FAIL sqpe.dll was not found next to smoothel.dll (%s)\n", expected);
    ++failures;
  }
#endif
  RESOLVE(cumulon, e, cumulon, CumulonFn);
  RESOLVE(cumulon, e, empircop, EmpircopFn);
  RESOLVE(cumulon, e, rho_EC, RankMeasureFn);
  RESOLVE(cumulon, e, tau_EC, RankMeasureFn);
  RESOLVE(cumulon, e, jointDensity, JointDensityFn);
  RESOLVE(cumulon, e, get2peaks, Get2peaksFn);
  RESOLVE(cumulon, e, interpcopR, InterpcopRFn);
  RESOLVE(cumulon, e, inverseDerivPhiBB, InverseDerivPhiBBFn);
  RESOLVE(smoothel, e, kreg, KregFn);
  RESOLVE(smoothel, e, DllMain, DllMainFn);
  RESOLVE(sqpe, e, S_newio_printf, NewioPrintfFn);
  RESOLVE(sqpe, e, S_newio_fprintf, NewioFprintfFn);
  e->S_newio_stderr = sqpe != NULL ? (void **)hostVariable(sqpe, "S_newio_stderr") : NULL;
  if (e->S_newio_stderr == NULL || *e->S_newio_stderr == NULL) {
    printf("FAIL S_newio_stderr not found or null\n");
    ++failures;
  }
}

int main(void) {
  Exports e;
  const int *offsets;
  size_t offsetCount = hostStackOffsets(&offsets);
  size_t o, c;
  memset(&e, 0, sizeof e);
  /* With an export missing the cases still run: each call of it fails on its own. */
  loadAll(&e);
  currentCase = "sqpe";
  caseHostEngine(&e);
  for (o = 0; o < offsetCount; ++o) {
    currentOffset = offsets[o];
    if (currentOffset >= 0 && hostMeasureStackOffset(currentOffset) != currentOffset) {
      currentCase = "stack offset";
      fail("calls arrive at offset %d", hostMeasureStackOffset(currentOffset));
    }
    for (c = 0; c < COUNT(kCaseTable); ++c) {
      int before = failures;
      currentCase = kCaseTable[c].name;
      kCaseTable[c].run(&e);
      printf("%s %s (stack offset %d)\n", failures == before ? "ok  " : "FAIL", currentCase,
             currentOffset);
    }
  }
  hostCaptureCleanUp();
  printf("worst gap where cos, exp, pow or log enter: %lld ulps (allowed %d)\n",
         (long long)worstNearUlps, (int)kNearUlps);
  printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
