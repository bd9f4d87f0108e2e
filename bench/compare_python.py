#!/usr/bin/python3
"""The Python package's rows of the side-by-side table: cumulon.kendall_tau end to end
against scipy.stats.kendalltau at n = 1e6, 1e7 and 2e7 (and 2e7 against 1e7), kernel_regression's speed-up with workers
(n = 2e5, npred = 2e4, two predictors, codes 4 and 7) measured in one run, and the same
regression through cumulon.dask on a local cluster of 2 and 4 worker processes (when dask and
distributed are installed), with the load average beside each. Run alone or from compare.py,
which adds these rows to its table. The bandwidth cross-validation of the host core
(libcumulon_host's cumulon_bandwidth_cv, called through ctypes) at 2e3 rows against
statsmodels' KernelReg(bw="cv_ls"), local constant and local linear, and at 2e4 rows on 8
threads against 1 (and against statsmodels with CUMULON_BENCH_CV_LARGE=1: 10 minutes here),
and the local linear fit's against the local constant's on 8 threads. The uniform kernel
against R's ksmooth(kernel = "box") (bench/compare_ksmooth.R), the R package's
kernel_regression against this one's on the same problem, and depreport's regression at 1e6
rows on 2, 4 and 8 threads against 1.

    /usr/bin/python3 bench/compare_python.py [BUILD_DIR [--kendall | --interrupt]]
                                                         (default build/bench)

--interrupt prints how long after a SIGINT a kendall_tau at n = 5e7 raises KeyboardInterrupt
(the core asks the package's callback between and within its phases).
"""
import json
import os
import subprocess
import sys
import time
import timeit

import numpy as np
import scipy.stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hosts", "python"))
import cumulon  # noqa: E402


BUILD = "build/bench"


def load(build):
    global BUILD
    BUILD = build
    hosted = os.path.join(build, "cumulon", "hosted", "libcumulon.so")
    cumulon.load(cumulon=hosted if os.path.exists(hosted) else
                 os.path.join(build, "cumulon", "libcumulon.so"),
                 smoothel=os.path.join(build, "smoothel", "libsmoothel.so"),
                 sqpe=os.path.join(build, "sqpe", "libsqpe.so"),
                 cumulon_host=os.path.join(build, "hosts", "native", "libcumulon_host.so"))
    cumulon.set_library_output("silent")


def best(fn, repeat=3):
    """The best of `repeat` wall-clock times of fn(), in seconds."""
    return min(timeit.repeat(fn, number=1, repeat=repeat))


def load_average():
    return "load %.1f" % os.getloadavg()[0]


def regression_data():
    """The training and prediction points of the regression rows (fixed seed)."""
    rng = np.random.default_rng(2028)
    n, npred = 200000, 20000
    xs = rng.uniform(size=(n, 2))
    ys = np.sin(6 * xs[:, 0]) + xs[:, 1] + rng.normal(0, 0.1, n)
    return xs, ys, rng.uniform(size=(npred, 2))


def rows():
    """(what, ours, peer_name, peer) rows; the ratio is peer / ours."""
    out = []
    rng = np.random.default_rng(2027)
    n = 1000000
    x = rng.normal(size=n)
    y = x + rng.normal(size=n)
    for label, a, b in (("continuous", x, y), ("ties: 1000 values", np.round(x, 1),
                                                np.round(y, 1))):
        assert cumulon.kendall_tau(a, b) == \
            __import__("pytest").approx(scipy.stats.kendalltau(a, b).statistic, rel=1e-12)
        ours = best(lambda: cumulon.kendall_tau(a, b))
        peer = best(lambda: scipy.stats.kendalltau(a, b))
        out.append(("Python kendall_tau n=1e6, %s (end to end)" % label, ours,
                    "scipy.stats.kendalltau", peer))
    out.extend(kendall_large_rows())
    xs, ys, at = regression_data()
    for kernel, bandwidth in (("epanechnikov", 0.1), ("gaussian", 0.05)):
        times = {}
        ref = None
        for workers in (1, 2, 4, 8):
            t0 = time.perf_counter()
            est = cumulon.kernel_regression(xs, ys, at, bandwidth, kernel, workers=workers)
            times[workers] = (time.perf_counter() - t0, load_average())
            ref = est if ref is None else ref
            assert np.array_equal(est, ref)
        for workers in (2, 4, 8):
            t, load = times[workers]
            out.append(("Python kernel_regression n=2e5 npred=2e4 ndim 2 %s, %d workers (%s)"
                        % (kernel, workers, load), t, "1 worker (%s)" % times[1][1],
                        times[1][0]))
    out.extend(cv_rows())
    out.extend(cv_statsmodels_large_rows())
    out.extend(zero_weight_rows())
    out.extend(dask_rows())
    out.extend(ksmooth_rows())
    out.extend(r_host_rows())
    out.extend(depreport_thread_rows())
    return out


def kendall_large_rows():
    """kendall_tau at n = 1e7 and 2e7 (continuous, the same seed) against scipy, and 2e7
    against 1e7: up to 1e7 the core scores S with the library's tau_EC, above it counts S
    itself, and the time should stay within n log n of the smaller one's (2.2 times)."""
    rng = np.random.default_rng(2029)
    times = {}
    out = []
    for n in (10_000_000, 20_000_000):
        x = rng.normal(size=n)
        y = x + rng.normal(size=n)
        ours = best(lambda: cumulon.kendall_tau(x, y))
        peer = best(lambda: scipy.stats.kendalltau(x, y), 1)
        times[n] = ours
        out.append(("Python kendall_tau n=%de7, continuous (end to end, %s)"
                    % (n // 10_000_000, load_average()), ours, "scipy.stats.kendalltau", peer))
    out.append(("Python kendall_tau n=2e7 (ratio: 1e7's time / this one's)", times[20_000_000],
                "kendall_tau n=1e7", times[10_000_000]))
    return out


def host_cv(x, y, kernel=7, threads=8, degree=0):
    """(bandwidth, seconds) of cumulon_bandwidth_cv (hosts/native/kernel_regression.h) on one
    predictor, called directly through ctypes, for the local constant (degree 0) or the local
    linear fit (1)."""
    import ctypes
    lib = ctypes.CDLL(os.path.join(BUILD, "hosts", "native", "libcumulon_host.so"))

    class Options(ctypes.Structure):
        _fields_ = [("kernel", ctypes.c_int32), ("degree", ctypes.c_int32),
                    ("threads", ctypes.c_int32), ("kreg", ctypes.c_void_p),
                    ("progress", ctypes.c_void_p), ("progress_context", ctypes.c_void_p),
                    ("interrupt", ctypes.c_void_p), ("interrupt_context", ctypes.c_void_p)]

    class Result(ctypes.Structure):
        _fields_ = [("bandwidth", ctypes.c_double), ("factor", ctypes.c_double),
                    ("score", ctypes.c_double), ("rows", ctypes.c_int64),
                    ("candidates", ctypes.c_int32), ("flags", ctypes.c_int32)]

    doubles = ctypes.POINTER(ctypes.c_double)
    lib.cumulon_bandwidth_cv.argtypes = [doubles, doubles, ctypes.c_int64, ctypes.c_int32,
                                         ctypes.POINTER(Options), doubles,
                                         ctypes.POINTER(Result)]
    options = Options()
    lib.cumulon_kreg_options_init(ctypes.byref(options))
    options.kernel, options.threads, options.degree = kernel, threads, degree
    x = np.ascontiguousarray(x, dtype=np.float64)
    y = np.ascontiguousarray(y, dtype=np.float64)
    scale, result = np.zeros(1), Result()
    t0 = time.perf_counter()
    status = lib.cumulon_bandwidth_cv(x.ctypes.data_as(doubles), y.ctypes.data_as(doubles),
                                      len(y), 1, ctypes.byref(options),
                                      scale.ctypes.data_as(doubles), ctypes.byref(result))
    seconds = time.perf_counter() - t0
    assert status == 0 and result.flags == 0, (status, result.flags)
    return result.bandwidth, seconds


def host_estimates(xs, ys, at, h, kernel):
    """Seconds of cumulon_kernel_estimates (one thread) with the package's smoothel kreg."""
    import ctypes
    lib = ctypes.CDLL(os.path.join(BUILD, "hosts", "native", "libcumulon_host.so"))
    from cumulon import _native
    kreg = ctypes.cast(_native.lib("smoothel")._handle.kreg, ctypes.c_void_p).value
    doubles = ctypes.POINTER(ctypes.c_double)

    class Options(ctypes.Structure):
        _fields_ = [("kernel", ctypes.c_int32), ("degree", ctypes.c_int32),
                    ("threads", ctypes.c_int32), ("kreg", ctypes.c_void_p),
                    ("progress", ctypes.c_void_p), ("progress_context", ctypes.c_void_p),
                    ("interrupt", ctypes.c_void_p), ("interrupt_context", ctypes.c_void_p)]

    options = Options(kernel, 0, 1, kreg, None, None, None, None)
    lib.cumulon_kernel_estimates.argtypes = [
        doubles, doubles, ctypes.c_int64, ctypes.c_int32, doubles, ctypes.c_int64, doubles,
        ctypes.c_double, ctypes.POINTER(Options), doubles, ctypes.c_void_p, ctypes.c_void_p]
    x = np.asfortranarray(xs).ravel(order="F")
    p = np.asfortranarray(at).ravel(order="F")
    out = np.zeros(len(at))
    t0 = time.perf_counter()
    status = lib.cumulon_kernel_estimates(
        x.ctypes.data_as(doubles), np.ascontiguousarray(ys).ctypes.data_as(doubles), len(ys),
        xs.shape[1], p.ctypes.data_as(doubles), len(at), None, h, ctypes.byref(options),
        out.ctypes.data_as(doubles), None, None)
    assert status == 0, status
    return time.perf_counter() - t0


def zero_weight_rows():
    """2000 points without weight against 2000 ordinary ones, n = 2e5 rows of two predictors,
    one thread: out of reach in the first coordinate (found from the sorted rows at once), and
    within it but far in the second (every row in the first coordinate's reach visited)."""
    xs, ys, _ = regression_data()
    rng = np.random.default_rng(2030)
    ordinary = rng.uniform(size=(2000, 2))
    beyond = 3 + rng.uniform(size=(2000, 2))
    aside = np.column_stack([rng.uniform(size=2000), 3 + rng.uniform(size=2000)])
    out = []
    for kernel, name, bandwidth in ((4, "epanechnikov", 0.1), (7, "gaussian", 0.02)):
        t_ordinary = host_estimates(xs, ys, ordinary, bandwidth * bandwidth, kernel)
        for what, at in (("beyond the first coordinate", beyond),
                         ("far in the second only", aside)):
            t = host_estimates(xs, ys, at, bandwidth * bandwidth, kernel)
            out.append(("host core estimates n=2e5 ndim 2 %s: 2000 points without weight, %s "
                        "(%s)" % (name, what, load_average()), t, "2000 ordinary points",
                        t_ordinary))
    return out


def cv_rows():
    """Cross-validation on the sine set (x uniform on [0, 1], y = sin 6x + N(0, 0.3^2)),
    Gaussian. statsmodels' cv_ls costs O(n^2) Python-level work per evaluation of its
    optimiser (about 10 s at 2e3 rows here), so it is run at 2e3 rows only."""
    from statsmodels.nonparametric.kernel_regression import KernelReg
    rng = np.random.default_rng(2029)
    out = []
    x = rng.uniform(size=2000)
    y = np.sin(6 * x) + rng.normal(0, 0.3, x.size)
    for degree, reg in ((0, "lc"), (1, "ll")):
        ours, t_ours = host_cv(x, y, degree=degree)
        t0 = time.perf_counter()
        peer = KernelReg(y, x, var_type="c", reg_type=reg, bw="cv_ls").bw[0]
        t_peer = time.perf_counter() - t0
        out.append(("host core cv n=2e3 gaussian degree %d, 8 threads: bandwidth %.5g, "
                    "statsmodels (%s) %.5g (%s)" % (degree, ours, reg, peer, load_average()),
                    t_ours, "KernelReg cv_ls", t_peer))
    x = rng.uniform(size=20000)
    y = np.sin(6 * x) + rng.normal(0, 0.3, x.size)
    for kernel, name in ((7, "gaussian"), (4, "epanechnikov")):
        b8, t8 = host_cv(x, y, kernel, 8)
        b1, t1 = host_cv(x, y, kernel, 1)
        assert b1 == b8
        out.append(("host core cv n=2e4 %s, 8 threads: bandwidth %.5g (%s)"
                    % (name, b8, load_average()), t8, "1 thread", t1))
        ll, t_ll = host_cv(x, y, kernel, 8, degree=1)
        out.append(("host core cv n=2e4 %s local linear, 8 threads: bandwidth %.5g (%s)"
                    % (name, ll, load_average()), t_ll, "local constant, 8 threads", t8))
    return out


def cv_statsmodels_large_rows():
    """The 2e4-row sine set of cv_rows (the same draws), Gaussian, 8 threads, against
    statsmodels' cv_ls on it: about 10 minutes here, so only with CUMULON_BENCH_CV_LARGE=1
    in the environment."""
    if os.environ.get("CUMULON_BENCH_CV_LARGE") != "1":
        return []
    from statsmodels.nonparametric.kernel_regression import KernelReg
    rng = np.random.default_rng(2029)
    rng.uniform(size=2000), rng.normal(0, 0.3, 2000)  # cv_rows' 2e3 set, drawn first
    x = rng.uniform(size=20000)
    y = np.sin(6 * x) + rng.normal(0, 0.3, x.size)
    ours, t_ours = host_cv(x, y)
    t0 = time.perf_counter()
    peer = KernelReg(y, x, var_type="c", reg_type="lc", bw="cv_ls").bw[0]
    t_peer = time.perf_counter() - t0
    return [("host core cv n=2e4 gaussian, 8 threads: bandwidth %.5g, statsmodels %.5g (%s)"
             % (ours, peer, load_average()), t_ours, "KernelReg cv_ls", t_peer)]


def ksmooth_rows():
    """The uniform kernel against R's ksmooth(kernel = "box"), n = 1e5, npred = 1e4, narrow
    bandwidths: bench/compare_ksmooth.R's figures (one R process, the two taking turns)."""
    script = os.path.join(HERE, "compare_ksmooth.R")
    out = subprocess.run(["Rscript", script, BUILD], capture_output=True, text=True)
    if out.returncode != 0:
        print("Rscript compare_ksmooth.R failed: the ksmooth rows are left out", file=sys.stderr)
        return []
    rows_out = []
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) == 5 and fields[0][0].isdigit():
            bandwidth, ours, peer = fields[0], float(fields[1]), float(fields[2])
            rows_out.append(("kreg uniform n=1e5 npred=1e4 bandwidth %s, through R's .C (%s)"
                             % (bandwidth, load_average()), ours / 1e3,
                             'R ksmooth(kernel = "box")', peer / 1e3))
    return rows_out


R_HOST_ROWS = """
    if (nzchar(Sys.getenv('CUMULON_R_LIB'))) .libPaths(c(Sys.getenv('CUMULON_R_LIB'), .libPaths()))
    if (!requireNamespace('cumulon', quietly = TRUE)) quit(status = 3)
    args <- commandArgs(trailingOnly = TRUE)
    n <- as.integer(args[2]); npred <- as.integer(args[3])
    con <- file(args[1], 'rb')
    x <- matrix(readBin(con, 'double', 2 * n), n)
    y <- readBin(con, 'double', n)
    at <- matrix(readBin(con, 'double', 2 * npred), npred)
    close(con)
    for (case in list(c('epanechnikov', 0.1), c('gaussian', 0.05))) {
      t <- Inf
      for (k in 1:3) t <- min(t, system.time(
        est <- cumulon::kernel_regression(x, y, at, as.numeric(case[2]), case[1]))[['elapsed']])
      cat(sprintf('%s|%.6f|%.17g\n', case[1], t, sum(est)))
    }
"""


def r_host_rows():
    """The R package's kernel_regression against this package's on the same problem (the
    regression rows' data, one core each, best of three), the ratio Python's time over R's.
    The R package is the one hosts/r/check-package installed (build/r-package), or
    CUMULON_R_LIB's, or any installed one; the same estimates are checked on the way."""
    import tempfile
    xs, ys, at = regression_data()
    lib = os.environ.get("CUMULON_R_LIB", "build/r-package/cumulon.Rcheck")
    env = dict(os.environ)
    if os.path.isdir(os.path.join(lib, "cumulon")):
        env["CUMULON_R_LIB"] = lib
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        np.concatenate([xs.ravel(order="F"), ys, at.ravel(order="F")]).tofile(f.name)
        out = subprocess.run(["Rscript", "-e", R_HOST_ROWS, f.name, str(len(ys)), str(len(at))],
                             capture_output=True, text=True, env=env)
    if out.returncode == 3:
        print("R package cumulon not installed: the R host rows are left out", file=sys.stderr)
        return []
    out.check_returncode()
    rows_out = []
    for line in out.stdout.strip().splitlines():
        kernel, r_time, r_sum = line.split("|")
        bandwidth = 0.1 if kernel == "epanechnikov" else 0.05
        est = cumulon.kernel_regression(xs, ys, at, bandwidth, kernel)
        assert abs(float(r_sum) - float(np.sum(est))) <= 1e-9 * abs(float(np.sum(est))), kernel
        t = best(lambda: cumulon.kernel_regression(xs, ys, at, bandwidth, kernel))
        rows_out.append(("R host kernel_regression n=2e5 npred=2e4 ndim 2 %s, 1 core (%s)"
                         % (kernel, load_average()), float(r_time), "Python host", t))
    return rows_out


def depreport_thread_rows(n=1000000, grid=6000):
    """depreport's regression at n = 1e6 rows (x uniform, y = sin 6x + noise, Gaussian,
    bandwidth 0.05, `grid` points) on 2, 4 and 8 threads against 1: each the whole program's
    time less that of the same program with a 2-point grid, the rest of the report
    (reading, ranks, tests, histogram), run just before it on as many threads."""
    import tempfile
    program = os.path.join(BUILD, "cli", "depreport")
    if not os.path.exists(program):
        print("depreport not built: its thread rows are left out", file=sys.stderr)
        return []
    rng = np.random.default_rng(2031)
    x = rng.uniform(size=n)
    y = np.sin(6 * x) + rng.normal(0, 0.3, n)

    def seconds(path, points, threads):
        t0 = time.perf_counter()
        subprocess.run([program, path, "--bandwidth", "0.05", "--grid", str(points),
                        "--threads", str(threads), "-f", "json"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - t0

    times = {}
    with tempfile.NamedTemporaryFile("w", suffix=".csv") as f:
        np.savetxt(f, np.column_stack([x, y]), delimiter=",", header="x,y", comments="",
                   fmt="%.10g")
        f.flush()
        for threads in (1, 2, 4, 8):
            rest = seconds(f.name, 2, threads)
            times[threads] = (seconds(f.name, grid, threads) - rest, load_average())
    return [("depreport regression n=1e6 gaussian, %d grid points, %d threads (%s)"
             % (grid, threads, times[threads][1]), times[threads][0],
             "1 thread (%s)" % times[1][1], times[1][0]) for threads in (2, 4, 8)]


def dask_rows():
    """The Dask rows, from a child process of this script (below): the cluster's worker
    processes are spawned, and each imports the main module of the process that starts them,
    which must therefore be a script guarded by __main__ (compare.py is not)."""
    child = subprocess.run([sys.executable, os.path.abspath(__file__), "--dask", BUILD],
                           capture_output=True, text=True)
    if child.returncode == 3:
        print("dask or distributed not installed: the Dask rows are left out", file=sys.stderr)
        return []
    if child.returncode != 0:
        sys.stderr.write(child.stderr)
        child.check_returncode()
    return [tuple(r) for r in json.loads(child.stdout.strip().splitlines()[-1])]


def dask_child():
    """cumulon.dask.kernel_regression on a local cluster of 2 and 4 worker processes (one
    thread each) against one call in this process, the same bits; the cluster's start is not
    timed, the training data's scatter is. Prints the rows as JSON."""
    try:
        import dask.array as da
        import distributed
        import cumulon.dask as cd
    except ImportError:
        sys.exit(3)
    # The workers load the same libraries as this process (_native.py reads these).
    for name, lib in cumulon.library_paths().items():
        os.environ[name.upper() + "_LIB"] = lib
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [os.path.join(HERE, "..", "hosts", "python")] + sys.path[1:])
    xs, ys, at = regression_data()
    kernel, bandwidth = "epanechnikov", 0.1
    want = cumulon.kernel_regression(xs, ys, at, bandwidth, kernel)
    one = best(lambda: cumulon.kernel_regression(xs, ys, at, bandwidth, kernel))
    out = []
    for workers in (2, 4):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None,
                                      silence_logs=40) as cluster, \
                distributed.Client(cluster) as client:
            lazy = lambda: cd.kernel_regression(  # noqa: E731
                xs, ys, da.from_array(at, chunks=(len(at) // (2 * workers), -1)), bandwidth,
                kernel)
            got = client.compute(lazy()).result()
            assert np.array_equal(got, want)
            t = best(lambda: client.compute(lazy()).result())
        out.append(("Python cumulon.dask kernel_regression n=2e5 npred=2e4 ndim 2 %s, "
                    "LocalCluster %d processes (%s)" % (kernel, workers, load_average()), t,
                    "one call", one))
    print(json.dumps(out))


def interrupt_delay(n=50_000_000, after=2.0):
    """Seconds from a SIGINT, sent `after` seconds into kendall_tau at n, to its
    KeyboardInterrupt."""
    import signal
    import threading
    rng = np.random.default_rng(1)
    x, y = rng.standard_normal(n), rng.standard_normal(n)
    sent = []

    def interrupt():
        sent.append(time.perf_counter())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
    timer = threading.Timer(after, interrupt)
    timer.start()
    try:
        cumulon.kendall_tau(x, y)
        return float("nan")  # done before the signal came
    except KeyboardInterrupt:
        return time.perf_counter() - sent[0]
    finally:
        timer.cancel()


if __name__ == "__main__" and sys.argv[1:2] == ["--dask"]:
    load(sys.argv[2])  # the child of dask_rows
    dask_child()
elif __name__ == "__main__":
    load(sys.argv[1] if len(sys.argv) > 1 else "build/bench")
    if "--interrupt" in sys.argv[2:]:
        print("kendall_tau n=5e7: KeyboardInterrupt %.3f s after the SIGINT (%s)"
              % (interrupt_delay(), load_average()))
        sys.exit(0)
    print("| case | ours (ms) | against | its time (ms) | ratio |")
    print("|---|---:|---|---:|---:|")
    # --kendall: only the Kendall rows at 1e7 and 2e7
    for what, ours, peer_name, peer in (kendall_large_rows() if "--kendall" in sys.argv[2:]
                                        else rows()):
        print("| %s | %.1f | %s | %.1f | %.1fx |" % (what, ours * 1e3, peer_name, peer * 1e3,
                                                    peer / ours))
