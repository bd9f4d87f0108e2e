#!/usr/bin/python3
"""Side by side, in one run and on the same inputs: our exports (through ctypes on the built
shared libraries), the plain scalar loops they reproduce (compiled into the Google Benchmark
programs, run here at the same sizes; bench_counts' plain forms on huge pages, as numpy's
arrays are) and the peers a user would pick instead: scipy's
kendalltau and spearmanr, R's cor(), numpy's histogram2d and searchsorted, and a chunked
numpy Nadaraya-Watson estimate. Prints one table of times and ratios (peer time over ours).

    /usr/bin/python3 bench/compare.py [BUILD_DIR]     (default build/bench)

BUILD_DIR is a build with -DCUMULON_BENCH=ON (cmake --preset bench). R runs through Rscript.
"""
import ctypes
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.stats

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
I32 = ctypes.POINTER(ctypes.c_int32)
F64 = ctypes.POINTER(ctypes.c_double)


def lib(name):
    for sub in (name, ""):
        path = os.path.join(BUILD, sub, "lib%s.so" % name)
        if os.path.exists(path):
            return ctypes.CDLL(path)
    raise SystemExit("lib%s.so not found under %s" % (name, BUILD))


cumulon = lib("cumulon")
smoothel = lib("smoothel")


def p64(a):
    return a.ctypes.data_as(F64)


def p32(a):
    return a.ctypes.data_as(I32)


def i32(v):
    return ctypes.byref(ctypes.c_int32(v))


def f64(v):
    return ctypes.byref(ctypes.c_double(v))


class Quiet:
    """The exports print a line on standard output; keep it out of the table."""

    def __enter__(self):
        sys.stdout.flush()
        self.saved = os.dup(1)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.close(null)

    def __exit__(self, *exc):
        ctypes.CDLL(None).fflush(None)
        os.dup2(self.saved, 1)
        os.close(self.saved)


def best(fn, repeat=3):
    """The best of `repeat` wall-clock times of fn(), in seconds."""
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def gbench(program, pattern, repetitions=1):
    """Google Benchmark real times in seconds, by benchmark name, for names matching pattern.
    With repetitions, the cases take turns in random order and each keeps its best time, so
    that two cases compared with each other meet the same load on a shared machine."""
    args = [os.path.join(BUILD, "bench", program), "--benchmark_filter=" + pattern,
            "--benchmark_min_time=0.05"]
    if repetitions > 1:
        args += ["--benchmark_repetitions=%d" % repetitions,
                 "--benchmark_enable_random_interleaving=true"]
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(args + ["--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = json.load(open(out.name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b["name"])
        t = b["real_time"] * scale[b["time_unit"]]
        times[name] = min(t, times.get(name, t))
    return times


def rscript(expr_setup, expr_timed):
    """Seconds R takes for expr_timed after expr_setup (elapsed, best of one)."""
    code = "%s; t <- system.time(%s)[['elapsed']]; cat(t)" % (expr_setup, expr_timed)
    out = subprocess.run(["Rscript", "-e", code], check=True, capture_output=True, text=True)
    return float(out.stdout.strip().split()[-1])


rows = []


def row(what, ours, peer_name, peer):
    rows.append((what, ours, peer_name, peer, peer / ours))


rng = np.random.default_rng(2026)

# --- kreg ------------------------------------------------------------------------------
def kreg_ours(x, y, xp, code, h):
    n, ndim = x.shape
    out = np.zeros(xp.shape[0])
    xc, xpc = np.asfortranarray(x), np.asfortranarray(xp)
    smoothel.kreg(p64(xc), p64(y), p64(xpc), p64(out), i32(n), i32(ndim), i32(xp.shape[0]),
                  i32(code), f64(h))
    return out


def kreg_numpy(x, y, xp, h, chunk=256):
    """Biweight Nadaraya-Watson by broadcasting, chunked over prediction points."""
    out = np.empty(xp.shape[0])
    for a in range(0, xp.shape[0], chunk):
        d2 = ((xp[a:a + chunk, None, :] - x[None, :, :]) ** 2).sum(axis=2)
        t = d2 / h
        w = np.where(t < 1.0, (1.0 - t) * (1.0 - t), 0.0)
        out[a:a + chunk] = (w @ y) / w.sum(axis=1)
    return out


n = 20000
for ndim in (2, 5):
    x = rng.random((n, ndim))
    xp = rng.random((n, ndim))
    y = rng.random(n)
    h = 0.05 * ndim
    ours = best(lambda: kreg_ours(x, y, xp, 5, h), 2)
    row("kreg n=npred=2e4 ndim=%d code 5" % ndim, ours, "numpy broadcast (chunked)",
        best(lambda: kreg_numpy(x, y, xp, h), 1))
# The export as a host calls it against the plain pair loop, every code, in one program taking
# turns on the same inputs: measured minutes apart, the two can meet very different loads.
kreg_bench = gbench("bench_kreg", "BM_kreg(Pairs/n:20000/ndim:[25]/code:[1-7]/loop:-1|"
                    "Export/n:20000/ndim:[25]/code:[1-7])/", repetitions=2)
for ndim in (2, 5):
    for code in range(1, 8):
        key = "n:20000/ndim:%d/code:%d" % (ndim, code)
        row("kreg n=npred=2e4 ndim=%d code %d (export, same program)" % (ndim, code),
            kreg_bench["BM_kregExport/%s/real_time" % key], "plain pair loop",
            kreg_bench["BM_kregPairs/%s/loop:-1/real_time" % key])
# The Gaussian kernel's exp: the export path with the form the self-check chose against the
# same path calling the C library's exp lane by lane (the export before the replica), taking
# turns in one program.
gauss_bench = gbench("bench_kreg", "BM_kregGaussianExp/n:20000/ndim:[25]/exp:[01]/",
                     repetitions=3)
for ndim in (2, 5):
    key = "BM_kregGaussianExp/n:20000/ndim:%d/exp:%%d/real_time" % ndim
    row("kreg n=npred=2e4 ndim=%d code 7 (export, same program)" % ndim,
        gauss_bench[key % 1], "the same with scalar exp calls", gauss_bench[key % 0])
# The Gaussian at a narrow bandwidth (sd 0.02: a third of the pairs in the C library's special
# range of exp) against a wide one (sd 0.3: none), the same pairs, taking turns in one program.
sd_bench = gbench("bench_kreg", "BM_kregGaussianBandwidth/", repetitions=3)
sd_key = "BM_kregGaussianBandwidth/n:20000/ndim:2/sd_x1000:%d/real_time"
row("kreg n=npred=2e4 ndim=2 code 7 sd 0.02 (export, same program)", sd_bench[sd_key % 20],
    "the same at sd 0.3", sd_bench[sd_key % 300])

# --- tau_EC and rho_EC -----------------------------------------------------------------
def tau_ours(r):
    out = ctypes.c_double()
    with Quiet():
        cumulon.tau_EC(None, None, p32(r), i32(len(r)), ctypes.byref(out))
    return out.value


def rho_ours(r):
    out = ctypes.c_double()
    with Quiet():
        cumulon.rho_EC(None, None, p32(r), i32(len(r)), ctypes.byref(out))
    return out.value


r6 = rng.permutation(1000000).astype(np.int32)
row("tau_EC n=1e6", best(lambda: tau_ours(r6)), "scipy.stats.kendalltau",
    best(lambda: scipy.stats.kendalltau(np.arange(len(r6)), r6), 1))
r5 = rng.permutation(100000).astype(np.int32)
plain = gbench("bench_ranks", "BM_tauPlainPairLoop/100000")
row("tau_EC n=1e5", best(lambda: tau_ours(r5)), "plain pair loop",
    plain["BM_tauPlainPairLoop/100000"])
# R's Kendall counts the n^2 pairs: at 1e5 it runs for minutes.
rsetup = "set.seed(1); n <- 100000; y <- sample.int(n); x <- seq_len(n)"
row("tau_EC n=1e5", best(lambda: tau_ours(r5)), "R cor(method='kendall')",
    rscript(rsetup, "cor(x, y, method = 'kendall')"))

r2 = rng.permutation(20000).astype(np.int32)
plain = gbench("bench_ranks", "BM_rho(FullMatrix|ChainBound)/20000")
ours = best(lambda: rho_ours(r2), 2)
row("rho_EC n=2e4", ours, "full n-by-n matrix", plain["BM_rhoFullMatrix/20000"])
# Against its bound, both in one program taking turns: the export's core (what rho_EC runs,
# without the line) and the bare chain of n^2 additions.
bound = gbench("bench_ranks", "BM_rho(Rows|ChainBound)/20000$", repetitions=5)
row("rho_EC n=2e4 (core, same program)", bound["BM_rhoRows/20000"],
    "chain of n^2 adds (bound)", bound["BM_rhoChainBound/20000"])
row("rho_EC n=2e4", ours, "scipy.stats.spearmanr (O(n log n))",
    best(lambda: scipy.stats.spearmanr(np.arange(len(r2)), r2), 3))
row("rho_EC n=2e4", ours, "R cor(method='spearman')",
    rscript("set.seed(1); n <- 20000; y <- sample.int(n); x <- seq_len(n)",
            "cor(x, y, method = 'spearman')"))

# --- jointDensity ----------------------------------------------------------------------
# Normal points in the middle third of the grid (a few cells take most points), and uniform
# points over edges m / bins, every cell of the 1000 x 1000 grid in use: there the bound is
# numpy.bincount making the same increments into a matrix of the same size, the cells given.
npts = 1000000
plain = gbench("bench_joint_density", "BM_jointDensityScan/n:1000000/bins:(10|1000)/full:[01]$")
for full in (False, True):
    px = rng.random(npts) if full else rng.normal(0.5, 0.15, npts)
    py = rng.random(npts) if full else rng.normal(0.5, 0.15, npts)
    for bins in ((1000,) if full else (10, 100, 1000)):
        edges = np.arange(bins) / bins if full else -1.0 + 3.0 * np.arange(bins) / bins
        counts = np.zeros(bins * bins)

        def ours_jd():
            cumulon.jointDensity(p64(px), p64(py), i32(npts), p64(edges), p64(edges), i32(bins),
                                 None, p64(counts), f64(0.0), f64(0.0))

        t = best(ours_jd, 5)
        what = "jointDensity n=1e6, %d bins%s" % (bins, ", uniform, full grid" if full else "")
        fulledges = np.append(edges, np.inf)
        row(what, t, "numpy.histogram2d",
            best(lambda: np.histogram2d(px, py, bins=[fulledges, fulledges]), 3))
        if full:
            cells = ((np.searchsorted(edges, px) - 1) + bins * (np.searchsorted(edges, py) - 1))
            row(what, t, "numpy.bincount, cells given",
                best(lambda: np.bincount(cells, minlength=bins * bins), 5))
        key = "BM_jointDensityScan/n:1000000/bins:%d/full:%d" % (bins, full)
        if key in plain:
            row(what, t, "plain scan", plain[key])

# --- cumulon and empircop --------------------------------------------------------------
ng = 10000000
grid = np.cumsum(rng.random(ng))
sample = np.cumsum(rng.random(ng))
cnt = np.zeros(ng, dtype=np.int32)


def ours_cumulon():
    with Quiet():
        cumulon.cumulon(p64(grid), p64(sample), i32(ng), i32(ng), p32(cnt))


t = ours_cumulon_t = best(ours_cumulon)
row("cumulon nGrid=nSample=1e7", t, "numpy.searchsorted",
    best(lambda: np.searchsorted(sample, grid, side="right"), 3))
# Against the copy bandwidth, in one program taking turns on buffers obtained the same way
# (ordinary pages, as a host's malloc gives them): the export's form, and memcpy of 1e8 bytes
# (1e8 read and 1e8 written, cumulon's 2e8) and of 4e8 (empircop's 8e8).
counts_bench = gbench("bench_counts", "BM_(cumulon/.*/n:10000000|empircop/.*/n:10000|"
                      "memcpy/bytes:[14]00000000)/huge:0$", repetitions=5)


def export_form(kind):
    """The time of the form the export runs: the widest this processor has."""
    for form in ("avx512x4", "avx512", "avx2", "plain"):
        for name, t in counts_bench.items():
            if name.startswith("BM_%s/%s/" % (kind, form)):
                return t
    raise SystemExit("no %s form in bench_counts" % kind)


row("cumulon nGrid=nSample=1e7 (core, same program)", export_form("cumulon"),
    "memcpy moving as many bytes", counts_bench["BM_memcpy/bytes:100000000/huge:0"])

ne = 10000
cells = np.zeros((ne, ne), dtype=np.int32, order="F")
cells[np.arange(ne), rng.permutation(ne)] = 1
cum = np.empty_like(cells)


def ours_empircop():
    with Quiet():
        cumulon.empircop(i32(ne), p32(cells), p32(cum))


t = best(ours_empircop)
row("empircop n=1e4", t, "numpy cumsum twice", best(lambda: cells.cumsum(0).cumsum(1), 2))
row("empircop n=1e4 (core, same program)", export_form("empircop"),
    "memcpy moving as many bytes", counts_bench["BM_memcpy/bytes:400000000/huge:0"])
plain = gbench("bench_counts", "BM_(cumulon|empircop)/plain/n:10{4,7}/huge:1$")
row("cumulon nGrid=nSample=1e7", ours_cumulon_t, "plain merge walk",
    plain["BM_cumulon/plain/n:10000000/huge:1"])
row("empircop n=1e4", t, "plain four-term recurrence", plain["BM_empircop/plain/n:10000/huge:1"])

# --- interpcopR ------------------------------------------------------------------------
# The layout of bench_copula: 10^4 sample points on an even grid, ranks shuffled, 10^4
# uniform evaluation points; against the plain cascade compiled into that program.
ncell = 10000
nval = ncell + 2
xval = np.arange(nval) / (nval - 1.0)
yval = xval.copy()
yrank = np.arange(nval, dtype=np.int32)
yrank[1:-1] = rng.permutation(yrank[1:-1])
pu = rng.random(10000)
pv = rng.random(10000)
cop = np.empty(10000)


def ours_interpcop():
    cumulon.interpcopR(p64(xval), p64(yval), p32(yrank), i32(nval), p64(pu), p64(pv),
                       i32(len(pu)), p64(cop))


copula_bench = gbench("bench_copula", "BM_interpcopR/.*/10000$", repetitions=3)
plain_cascade = copula_bench["BM_interpcopR/plain/10000"]
row("interpcopR ncell=1e4, 1e4 points", best(ours_interpcop), "plain cascade", plain_cascade)
# The same in one program taking turns: the widest form, the one the export runs.
widest = next(f for f in ("avx512", "avx2", "plain")
              if "BM_interpcopR/%s/10000" % f in copula_bench)
row("interpcopR ncell=1e4, 1e4 points (core, same program)",
    copula_bench["BM_interpcopR/%s/10000" % widest], "plain cascade", plain_cascade)

# --- the R package ----------------------------------------------------------------------
# End to end (argument checks, the host core's ranks and counts, tau_EC), in one R process
# taking turns, best of three each: kendall_tau against pcaPP's cor.fk (Knight's O(n log n)
# tau-b), spearman_rho against R's cor(method = "spearman"), cor_test(method = "spearman")
# against cor.test(method = "spearman") (both the t approximation at this n). The package is
# the one hosts/r/check-package installed, or any installed one.
R_PACKAGE_LIB = "build/r-package/cumulon.Rcheck"
R_PACKAGE_ROWS = """
    if (nzchar(Sys.getenv('CUMULON_R_LIB'))) .libPaths(c(Sys.getenv('CUMULON_R_LIB'), .libPaths()))
    if (!requireNamespace('cumulon', quietly = TRUE) ||
        !requireNamespace('pcaPP', quietly = TRUE)) quit(status = 3)
    set.seed(1); n <- 1e6; x <- rnorm(n); y <- x + rnorm(n)
    row <- function(what, ours, peer_name, peer, a, b) {
      ours_t <- Inf; peer_t <- Inf
      for (k in 1:3) {
        ours_t <- min(ours_t, system.time(r1 <- ours(a, b))[['elapsed']])
        peer_t <- min(peer_t, system.time(r2 <- peer(a, b))[['elapsed']])
      }
      stopifnot(abs(r1 - r2) < 1e-9)
      cat(sprintf('%s|%.4f|%s|%.4f\\n', what, ours_t, peer_name, peer_t))
    }
    cases <- list(c('no ties', 'x', 'y'), c('ties', 'round(x, 1)', 'round(y, 1)'))
    for (case in cases) {
      a <- eval(str2lang(case[2])); b <- eval(str2lang(case[3]))
      row(sprintf('R kendall_tau n=1e6, %s (end to end)', case[1]),
          cumulon::kendall_tau, 'pcaPP::cor.fk', pcaPP::cor.fk, a, b)
      row(sprintf('R spearman_rho n=1e6, %s (end to end)', case[1]),
          cumulon::spearman_rho, "R cor(method='spearman')",
          function(a, b) cor(a, b, method = 'spearman'), a, b)
      row(sprintf('R cor_test spearman n=1e6, %s (end to end)', case[1]),
          function(a, b) suppressWarnings(cumulon::cor_test(a, b, method = 'spearman'))$p.value,
          "R cor.test(method='spearman')",
          function(a, b) suppressWarnings(cor.test(a, b, method = 'spearman'))$p.value, a, b)
    }
"""


def r_package_rows():
    lib = R_PACKAGE_LIB if os.path.isdir(os.path.join(R_PACKAGE_LIB, "cumulon")) else ""
    env = dict(os.environ)
    if lib:
        env["CUMULON_R_LIB"] = lib
    out = subprocess.run(["Rscript", "-e", R_PACKAGE_ROWS], capture_output=True, text=True,
                         env=env)
    if out.returncode == 3:
        print("R package cumulon or pcaPP not installed: its rows are left out", file=sys.stderr)
        return
    out.check_returncode()
    for line in out.stdout.strip().splitlines():
        what, ours, peer_name, peer = line.strip().split("|")
        row(what, float(ours), peer_name, float(peer))


r_package_rows()

# --- the Python package, end to end (bench/compare_python.py) --------------------------
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_python  # noqa: E402

compare_python.load(BUILD)
for python_row in compare_python.rows():
    row(*python_row)

# --- the table -------------------------------------------------------------------------
print("| case | ours (ms) | against | its time (ms) | ratio |")
print("|---|---:|---|---:|---:|")
for what, ours, peer_name, peer, ratio in rows:
    print("| %s | %.1f | %s | %.1f | %.1fx |" % (what, ours * 1e3, peer_name, peer * 1e3, ratio))
