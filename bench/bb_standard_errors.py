#!/usr/bin/python3
"""Whether the BB fits' standard errors describe the spread of their estimates: for each
family, many samples of n points from one parameter pair, each fitted; the mean reported
standard error against the standard deviation of the estimates over the samples. A ratio
near 1 is what the errors promise; below 1 they understate the spread. The same again
robustly (the median error against 1.4826 times the median absolute deviation), since a
few fits far out (BB2's samples without a pseudo-likelihood maximum, which end on the edge
of the search) dominate a standard deviation. Fits at the edge are left out of both.

    /usr/bin/python3 bench/bb_standard_errors.py [BUILD_DIR] [--samples K] [--n N]
                                                 [--case FAMILY,DELTA,THETA ...]
                                                 (default build/release, K = 200, N = 500,
                                                 one moderate pair per family)

The libraries are taken from BUILD_DIR unless CUMULON_HOST_LIB names them (as the tests'
environment does). Samples run on a process pool, one fit each.
"""
import argparse
import concurrent.futures
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hosts", "python"))

# A moderate parameter pair inside each family's range.
CASES = [("BB1", 1.5, 1.0), ("BB2", 1.0, 1.0), ("BB3", 1.0, 1.5), ("BB6", 1.5, 2.0),
         ("BB7", 1.0, 1.5)]
SEED = 20260101


def _load(build):
    import cumulon
    if not os.environ.get("CUMULON_HOST_LIB"):
        hosted = os.path.join(build, "cumulon", "hosted", "libcumulon.so")
        cumulon.load(cumulon=hosted if os.path.exists(hosted) else
                     os.path.join(build, "cumulon", "libcumulon.so"),
                     smoothel=os.path.join(build, "smoothel", "libsmoothel.so"),
                     sqpe=os.path.join(build, "sqpe", "libsqpe.so"),
                     cumulon_host=os.path.join(build, "hosts", "native", "libcumulon_host.so"))
    cumulon.set_library_output("silent")
    return cumulon


def _one(args):
    build, family, delta, theta, n, seed = args
    cumulon = _load(build)
    uv = cumulon.bb.rvs(n, family, delta, theta, random_state=seed)
    f = cumulon.bb.fit(uv[:, 0], uv[:, 1], family=family)
    return f.delta, f.theta, f.se_delta, f.se_theta, f.at_boundary


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build", nargs="?", default="build/release")
    p.add_argument("--samples", type=int, default=200)
    p.add_argument("--n", type=int, default=500)
    p.add_argument("--workers", type=int, default=4)
    p.add_argument("--case", action="append", default=[],
                   help="FAMILY,DELTA,THETA in place of the default pairs")
    a = p.parse_args()
    cases = [(c.split(",")[0], float(c.split(",")[1]), float(c.split(",")[2]))
             for c in a.case] or CASES
    print(f"{a.samples} samples of n = {a.n} per family, seeds {SEED} + k")
    print(f"{'':20} {'---- delta: sd, mean se, ratio; robust':38}  "
          f"{'---- theta: the same':38}")
    print(f"{'family':6} {'delta':>6} {'theta':>6} " + 2 * (f" {'sd':>7} {'se':>7} {'ratio':>5} "
          f"{'rsd':>7} {'rse':>7} {'ratio':>5}") + "  edge")
    with concurrent.futures.ProcessPoolExecutor(a.workers) as pool:
        for family, delta, theta in cases:
            jobs = [(a.build, family, delta, theta, a.n, SEED + k) for k in range(a.samples)]
            r = np.array(list(pool.map(_one, jobs, chunksize=8)), dtype=float)
            inside = r[:, 4] == 0
            est, se = r[inside, :2], r[inside, 2:4]
            sd = est.std(axis=0, ddof=1)
            mse = np.nanmean(se, axis=0)
            rsd = 1.4826 * np.median(np.abs(est - np.median(est, axis=0)), axis=0)
            rse = np.nanmedian(se, axis=0)
            cols = "".join(f" {sd[j]:7.4f} {mse[j]:7.4f} {mse[j] / sd[j]:5.2f} {rsd[j]:7.4f} "
                           f"{rse[j]:7.4f} {rse[j] / rsd[j]:5.2f}" for j in range(2))
            print(f"{family:6} {delta:6.2f} {theta:6.2f} {cols}  {int((~inside).sum()):4d}",
                  flush=True)


if __name__ == "__main__":
    main()
