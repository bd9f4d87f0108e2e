#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: fuzz/corpus/<export>/<case>.

Each seed is one call, encoded the way the target decodes its bytes (fuzz_support.h and the
comment at the top of each fuzz_*.cpp). The seeds are the edge cases of each export, inside
its contract and outside it; the fuzzer starts from them, and the replay tests run them.
Findings of the fuzzer are kept next to them under names starting with "regress-".

    fuzz/make_seeds.py            rewrite the seeds (the regress- files are left alone)
"""
import math
import os
import re
import struct
import sys

INT_MIN, INT_MAX = -2**31, 2**31 - 1
HERE = os.path.dirname(os.path.abspath(__file__))


def table_rows(path, pattern):
    """The (code, name) rows of one of the libraries' tables, read from its source, so that
    the seeds sweep what the libraries hold."""
    with open(os.path.join(HERE, "..", path)) as f:
        rows = [(int(c), n) for c, n in re.findall(pattern, f.read())]
    if not rows:
        raise SystemExit(f"no table rows found in {path}")
    return rows


# smoothel's kernel table and cumulon's family table, in the order of their rows.
KERNELS = table_rows("smoothel/src/kernel_table.h", r'X\((\d+), "(\w+)"')
KERNEL_CODES = [c for c, _ in KERNELS]
FAMILIES = table_rows("cumulon/src/bb_family_table.h", r'\{(\d+), "(BB\d+)"')
NAN, INF = float("nan"), float("inf")


class Seed:
    def __init__(self):
        self.b = bytearray()

    def byte(self, v):
        self.b.append(v & 0xFF)
        return self

    def flag(self, v):
        return self.byte(1 if v else 0)

    def i32(self, v):
        self.b += struct.pack("<i", v)
        return self

    def u32(self, v):
        self.b += struct.pack("<I", v)
        return self

    size = i32

    def integer(self, v):
        specials = {INT_MIN: 0xF0, INT_MIN + 1: 0xF1, INT_MAX: 0xF2, INT_MAX - 1: 0xF3,
                    INT_MAX - 10: 0xF4, 46340: 0xF5, 46341: 0xF6, 1 << 30: 0xF7}
        if -16 <= v <= 223:
            return self.byte(v + 16)
        if v in specials:
            return self.byte(specials[v])
        return self.byte(0xF8).i32(v)

    def integers(self, vs):
        for v in vs:
            self.integer(v)
        return self

    def real(self, d):
        if isinstance(d, str):  # a named special value
            tags = {"nan": 0xF0, "-nan": 0xF1, "max": 0xF4, "-max": 0xF5, "min": 0xF6,
                    "denorm": 0xF7, "-0": 0xF8, "below1": 0xFE, "above1": 0xFF}
            return self.byte(tags[d])
        if math.isnan(d):
            return self.byte(0xF0)
        if math.isinf(d):
            return self.byte(0xF2 if d > 0 else 0xF3)
        m = d * 32
        if m == int(m) and abs(m) <= 63 and not (d == 0 and math.copysign(1, d) < 0):
            return self.byte((0x40 if d < 0 else 0) | int(abs(m)))
        self.byte(0x80)
        self.b += struct.pack("<d", d)
        return self

    def reals(self, ds):
        for d in ds:
            self.real(d)
        return self

    def permutation(self, q):
        """The shuffle bytes that make Input::permutation(len(q)) yield q."""
        p = list(range(len(q)))
        for i in range(len(q), 1, -1):
            k = p.index(q[i - 1])
            p[i - 1], p[k] = p[k], p[i - 1]
            self.u32(k)
        return self


def lcg(seed):
    """A small fixed pseudo-random stream, so the seeds are the same on every run."""
    x = seed
    while True:
        x = (1103515245 * x + 12345) % 2**31
        yield x


def shuffled(n, seed):
    r = lcg(seed)
    q = list(range(n))
    for i in range(n - 1, 0, -1):
        j = next(r) % (i + 1)
        q[i], q[j] = q[j], q[i]
    return q


def uniform(n, seed):
    r = lcg(seed)
    return [next(r) / 2**31 for _ in range(n)]


def cumulon_seeds():
    def call(grid, sample, sorted_=True, ng=None, ns=None):
        s = Seed().byte(0).size(len(grid) if ng is None else ng)
        s.size(len(sample) if ns is None else ns)
        return s.flag(sorted_).reals(grid).reals(sample)

    def long_call(extra, density, defects=(), seed=5):
        """Long structured vectors (mode 1): grid of 16384 + extra points; defects are
        (vector, place, near_seam, offset, value or None for a descent)."""
        s = Seed().byte(1).byte(extra & 0xFF).byte(extra >> 8).byte(density)
        s.u32(seed).flag(False).u32(seed + 1).flag(density & 1)
        for vector in ("grid", "sample"):
            mine = [d for d in defects if d[0] == vector]
            s.byte(len(mine))
            for _, place, near_seam, offset, value in mine:
                s.u32(place).flag(near_seam).byte(offset).flag(value is not None)
                if value is not None:
                    s.real(value)
        return s
    yield "three-grid-two-sample", call([0.5, 1.5, 2.5], [1, 2])
    yield "sample-equal-to-grid", call([2], [1, 2, 3])
    yield "grid-below-sample", call([-1, -0.5, 0], [0.25, 0.5])
    yield "grid-above-sample", call([1, 1.5], [0.25, 0.5])
    yield "empty-sample", call([0.5], [], ns=0)
    yield "empty-grid", call([], [0.5], ng=0)
    yield "negative-sizes", call([], [], ng=-1, ns=INT_MIN)
    yield "nan-inf-unsorted", call([NAN, 0.5, -INF, INF], [1, NAN, 0, "denorm"], sorted_=False)
    yield "long-sorted", call(sorted(uniform(300, 1)), sorted(uniform(300, 2)))
    yield "long-structured-clean", long_call(5000, 0)
    yield "long-structured-sparse-sample", long_call(20000, 3)
    yield "long-structured-short-sample", long_call(9000, 0x80)
    yield "long-structured-seam-defects", long_call(
        16400, 0, [("grid", 4, True, 16, NAN), ("sample", 3, True, 2, None)])
    yield "long-structured-defects", long_call(
        777, 2, [("grid", 123457, False, 0, -INF), ("sample", 99991, False, 0, None)])


def empircop_seeds():
    def call(n, cells, in_place=False):
        return Seed().flag(in_place).size(n).integers(cells)
    yield "order-one", call(1, [7])
    yield "order-two-diagonal", call(2, [1, 0, 0, 1])
    perm = [1, 3, 0, 2]
    yield "permutation-matrix", call(4, [1 if perm[c] == r else 0 for c in range(4) for r in range(4)])
    yield "total-just-below-2-31", call(2, [INT_MAX - 1, 1, 0, 0])
    yield "total-wraps-past-2-31", call(2, [INT_MAX, 1, 0, 0])
    yield "all-int-min", call(3, [INT_MIN] * 9)
    yield "mixed-extremes", call(3, [INT_MAX, INT_MIN, -1, INT_MAX, 1 << 30, 1 << 30, 5, -16, 223])
    yield "order-zero", call(0, [])
    yield "order-negative", call(-5, [])
    yield "order-int-min", call(INT_MIN, [])
    # Orders past every form's width and with tails of each, apart and over the input.
    for n in (7, 8, 9, 16, 17, 33, 64):
        cells = [(7 * i) % 23 - 3 for i in range(n * n)]
        yield f"order-{n}", call(n, cells)
        yield f"order-{n}-in-place", call(n, cells, in_place=True)
    yield "in-place-wraps", call(3, [INT_MAX, 1, INT_MIN, 5, -16, 223, INT_MAX, 1 << 30, 1],
                                 in_place=True)
    yield "in-place-order-one", call(1, [9], in_place=True)


def rank_seeds():
    def perm(q):
        return Seed().size(len(q)).byte(0).permutation(q)

    def raw(n, ranks, mode=2):
        return Seed().size(n).byte(mode).integers(ranks)
    yield "identity", perm([0, 1, 2, 3, 4])
    yield "reversed", perm([4, 3, 2, 1, 0])
    yield "zero-tau", perm([1, 3, 0, 2])
    yield "pair-up", perm([0, 1])
    yield "pair-down", perm([1, 0])
    yield "tied-pair", raw(2, [0, 0])
    yield "single", perm([0])
    yield "empty", raw(0, [])
    yield "negative-n", raw(-1, [])
    yield "n-int-min", raw(INT_MIN, [])
    yield "repeats-in-range", raw(6, [0, 0, 5, 5, 2, 2], mode=1)
    yield "out-of-range-ranks", raw(5, [-16, 223, INT_MAX, INT_MIN, -1])
    yield "long-permutation", perm(shuffled(300, 3))


def joint_density_seeds():
    def call(xs, ys, bx, by, sx=0.0, sy=0.0, nbins=None, n=None, sorted_=True, start=None):
        s = Seed().byte(0).size(len(xs) if n is None else n)
        s.size(len(bx) if nbins is None else nbins)
        s.flag(sorted_).flag(start is None).reals(xs).reals(ys).reals(bx).reals(by)
        s.real(sx).real(sy)
        return s.reals(start or [])
    edges = [0, 0.5]
    yield "three-points-two-bins", call([0.25, 0.5, 1.0], [0.75, 0.5, 0.1], edges, edges)
    yield "shifted-edge", call([0.5], [0.5], edges, edges, 0.01, 0.01)
    yield "nan-coordinate", call([NAN, 0.25], [0.25, NAN], edges, edges)
    yield "no-points", call([], [], edges, edges, n=0)
    yield "no-bins", call([0.25], [0.25], [], [], nbins=0)
    yield "negative-bins", call([0.25], [0.25], [], [], nbins=-1)
    yield "bins-int-min", call([0.25], [0.25], [], [], nbins=INT_MIN)
    yield "negative-points", call([], [], edges, edges, n=INT_MIN)
    yield "below-lowest-edge", call([0.0, -1, 0.25], [0.25, 0.25, -INF], edges, edges)
    yield "unsorted-edges", call([0.1, 0.6, 0.9], [0.9, 0.1, 0.6], [0.75, 0.25, 0.5],
                                 [0.5, 0.75, 0.25], sorted_=False)
    yield "nan-edges-and-shift", call([0.3, 0.7], [0.3, 0.7], [NAN, 0.5], [0, NAN], NAN, 0.0,
                                      sorted_=False)
    yield "infinite-shift", call([0.3], [0.3], edges, edges, INF, -INF)
    yield "adds-to-counts", call([0.25, 0.75], [0.25, 0.75], edges, edges, start=[1, 2, "max", NAN])

    def long_call(blocks, tail, nbins, seed, scrambled=False, sx=0.0, sy=0.0, defects=()):
        """Many points (mode 1): 256 * blocks + tail points on a lattice, nbins even edges."""
        s = Seed().byte(1).byte(blocks).byte(tail).byte(nbins - 1).u32(seed).flag(scrambled)
        s.real(sx).real(sy).byte(len(defects))
        for place, value in defects:
            s.u32(place).real(value)
        return s
    yield "blocks-one-full", long_call(1, 0, 8, 61)
    yield "blocks-one-and-a-point", long_call(1, 1, 4, 62)
    yield "blocks-four-and-tail", long_call(4, 255, 32, 63, sx=1 / 64, sy=-1 / 32)
    yield "blocks-scanned-edges", long_call(2, 100, 16, 64, scrambled=True)
    yield "blocks-one-bin", long_call(3, 7, 1, 65)
    yield "blocks-defects", long_call(2, 0, 5, 66, defects=[(0, NAN), (511, -INF), (300, "max")])


def get2peaks_seeds():
    def call(keys, vals, ngroups, flag=0, sorted_=False, ndata=None):
        s = Seed().size(ngroups).size(len(keys) if ndata is None else ndata)
        return s.flag(sorted_).integer(flag).reals(keys).reals(vals)
    yield "four-groups-gap", call([0.1, 0.5, 0.9, 1.2, 1.7, 3.4], [2, 5, 5, 1, 4, 7], 4)
    yield "no-data", call([], [], 3)
    yield "one-datum", call([0.5], [3.0], 2)
    yield "groups-from-one", call([1.2, 1.5, 2.5], [1, 2, 3], 3)
    yield "keys-out-of-order", call([0.2, 0.7, 1.3, 0.5], [1, 2, 3, 4], 4)
    yield "more-groups-than-slots", call([0.2, 0.7, 1.3, 2.5], [1, 2, 3, 4], 2)
    yield "values-at-sentinels", call([0.5, 1.5, 1.6], [-999, -999, -1000], 3)
    yield "flag-already-set", call([0.5, 2.5], [1, 2], 3, flag=1)
    yield "flag-other-value", call([0.5, 2.5], [1, 2], 3, flag=INT_MIN)
    yield "no-slots", call([0.5], [1], 0)
    yield "negative-slots", call([0.5], [1], INT_MIN)
    yield "negative-data", call([], [], 2, ndata=-3)
    yield "nan-key", call([0.5, NAN, 1.5], [1, 2, 3], 4)
    yield "huge-keys", call([1e300, -1e300, 2147483648.0, -2147483649.0, INF, -INF, "max", "-max"],
                            [1, 2, 3, 4, 5, 6, 7, 8], 10)
    yield "nan-values", call([0.5, 0.6, 1.5], [NAN, 3, NAN], 2)
    keys = [i / 3 for i in range(240)]
    yield "long-sorted", call(keys, uniform(240, 4), 80, sorted_=True)


def interpcop_seeds():
    xval, yval, yrank = [0.0, 0.3, 0.6, 1.0], [0.0, 0.2, 0.7, 1.0], [0, 2, 1, 3]

    def raw(xv, yv, yr, us, vs, nval=None, sorted_=False):
        s = Seed().size(len(xv) if nval is None else nval).size(len(us))
        return s.byte(1 if sorted_ else 2).reals(xv).reals(yv).integers(yr).reals(us).reals(vs)
    pts = [(0.25, 0.75), (0.75, 0.25), (0.9, 0.9), (0.5, 0.5), (1.0, 1.0), (1.6, 0.25),
           (0.75, 1.6), (1.6, 1.6)]
    yield "two-point-sample", raw(xval, yval, yrank, [p[0] for p in pts], [p[1] for p in pts],
                                  sorted_=True)
    yield "cell-out-of-range", raw(xval, yval, yrank, [2.0, -0.25, 0.5], [0.25, 0.5, -3.0],
                                   sorted_=True)
    yield "non-finite-points", raw(xval, yval, yrank, [NAN, INF, -INF, 1e300, "max", "denorm"],
                                   [0.5, 0.5, 0.5, -1e300, "-max", NAN], sorted_=True)
    yield "no-points", raw(xval, yval, yrank, [], [])
    for nval in (2, 1, 0):
        yield f"nval-{nval}", raw(xval[:nval], yval[:nval], yrank[:nval], [0.5, 1.5], [0.5, 0.25],
                                  nval=nval)
    yield "nval-negative", raw([], [], [], [0.5], [0.5], nval=-1)
    yield "nval-int-min", raw([], [], [], [0.5], [0.5], nval=INT_MIN)
    yield "yrank-out-of-range", raw(xval, yval, [0, 223, -16, INT_MIN], [0.9, 1.6, 0.75],
                                    [0.9, 0.25, 1.6])
    yield "yrank-int-max", raw(xval, yval, [INT_MAX, INT_MAX, INT_MIN, INT_MAX], [0.9, 1.6, 0.75],
                               [0.9, 0.25, 1.6])
    yield "nan-grid", raw([0, NAN, 0.6, 1], [0, 0.2, NAN, 1], yrank, [0.9, 1.6, 0.75],
                          [0.9, 0.25, 1.6])
    # A host-laid sample of 40 points and points across [0, 1] and the boundary cells.
    m = 40
    s = Seed().size(m + 2).size(48).byte(0)
    s.reals([0.0] + [(i + 1) / (m + 1) for i in range(m)] + [1.0])
    s.reals([0.0] + [(i + 1) / (m + 1) for i in range(m)] + [1.0])
    s.permutation(shuffled(m, 5)).integer(0)
    grid = [i / 32 for i in range(-4, 44)]
    yield "host-layout", s.reals(grid).reals(list(reversed(grid)))


def inverse_seeds():
    def call(targets, family=1, max_iter=100, delta=2.0, theta=1.0, tol_step=1e-10,
             tol_resid=1e-10, ntarget=None):
        s = Seed().size(len(targets) if ntarget is None else ntarget).integer(family)
        s.integer(max_iter).real(delta).real(theta).real(tol_step).real(tol_resid)
        return s.reals(targets)
    yield "no-targets", call([], ntarget=0)
    yield "negative-targets", call([], ntarget=INT_MIN)
    yield "no-iterations", call([-8, -1], max_iter=0)
    yield "unsupported-family", call([-8, -1], family=4)
    yield "tolerances-both-met", call([-8], tol_step=2, tol_resid=2)
    yield "tolerance-step-met", call([-8], tol_step=2, tol_resid=0.5)
    yield "tolerance-resid-met", call([-8], tol_step=0.5, tol_resid=2)
    yield "bb1-exact-start", call([-8])
    yield "bb1-one-pass-limit", call([-8], max_iter=1)
    yield "bb1-lower-pull-back", call([-15200])
    yield "bb1-carried-start", call([-15200, -8])
    yield "bb1-upper-pull-back", call([100])
    yield "nan-target", call([NAN, -8, INF, -INF])
    yield "unsupported-at-int-max", call([-8, -1], family=4, max_iter=INT_MAX)
    yield "unsupported-at-limit", call([-8, -1], family=5, max_iter=INT_MAX - 10)
    yield "family-int-min", call([-8], family=INT_MIN, max_iter=INT_MAX - 1)
    yield "nan-tolerances", call([-8], tol_step=NAN, tol_resid=NAN)
    yield "zero-tolerances", call([-8, -3, -0.5], tol_step=0, tol_resid=0, max_iter=300)
    # Every family of the table at parameters inside its range (BB1 has the seeds above).
    parameters = {"BB2": (2.0, 1.0), "BB3": (1.0, 2.0), "BB6": (2.0, 2.0), "BB7": (2.0, 2.0)}
    for fam, name in FAMILIES:
        if name == "BB1":
            continue
        d, t = parameters[name]
        yield f"family-{fam}", call([-8, -1, -0.25, 0, 5], family=fam, delta=d, theta=t)
    yield "parameters-out-of-range", call([-2, -1], family=6, delta=-1.0, theta=NAN)
    yield "parameters-extreme", call([-2, -1], family=3, delta="max", theta="denorm")


def kreg_seeds():
    def call(n, ndim, npred, kernel, h, x, y, xp):
        s = Seed().byte(0).size(n).size(ndim).size(npred).integer(kernel).real(h)
        return s.reals(x).reals(y).reals(xp)

    def long_call(n, npred, dims, kernel, scale, seed, defects=()):
        """Long structured points (mode 1): n = 1 + n, npred = 16 + npred, the dims byte picks
        257, 513 or 1025 (and up to 23 more); defects are (place, value)."""
        s = Seed().byte(1).byte(n).byte(npred).byte(dims).byte(KERNEL_CODES.index(kernel))
        s.byte(scale).u32(seed)
        s.byte(len(defects))
        for place, value in defects:
            s.u32(place).real(value)
        return s
    x = [0.0, 0.25, 0.5, 1.0, 0.0, 0.5, 0.25, 1.0]  # 4 points, 2 coordinates
    y = [1.0, 2.0, 3.0, 4.0]
    xp = [0.0, 0.75, 1.5, 0.25, 0.5, 1.5]        # 3 points
    for k in KERNEL_CODES:
        yield f"kernel-{k}", call(4, 2, 3, k, 0.25, x, y, xp)
    yield "no-predictions", call(4, 2, 0, 1, 0.25, x, y, [])
    yield "no-predictions-bad-kernel", call(4, 2, 0, 9, 0.25, x, y, [])
    yield "no-training", call(0, 2, 3, 1, 0.25, [], [], xp)
    yield "no-dimensions", call(4, 0, 3, 2, 0.25, [], y, [])
    yield "zero-bandwidth", call(4, 2, 3, 4, 0.0, x, y, xp)
    yield "coinciding-zero-bandwidth", call(4, 2, 3, 7, 0.0, x, y, x[:3] + x[4:7])
    yield "negative-bandwidth", call(4, 2, 3, 5, -0.25, x, y, xp)
    yield "negative-bandwidth-sqrt", call(4, 2, 3, 2, -0.25, x, y, xp)
    yield "nan-bandwidth", call(4, 2, 3, 7, NAN, x, y, xp)
    yield "infinite-bandwidth", call(4, 2, 3, 3, INF, x, y, xp)
    for k in (0, max(KERNEL_CODES) + 1, INT_MIN, INT_MAX, -1):
        yield f"bad-kernel-{k}", call(4, 2, 3, k, 0.25, x, y, xp)
    yield "negative-counts", call(-1, INT_MIN, -5, 1, 0.25, [], [], [])
    yield "negative-dimensions", call(4, -2, 3, 1, 0.25, [], y, [])
    yield "non-finite-data", call(4, 2, 3, 6, 0.25, [NAN, INF, 0, 0, -INF, 0, "max", "denorm"],
                                  [NAN, 1, INF, 2], [NAN, 0, "-max", 0, 0.5, "min"])
    yield "far-gaussian", call(2, 1, 2, 7, "denorm", [0.0, 1.0], [1, 2], [1e300, 0.5])
    n, d, p = 48, 3, 40
    yield "larger", call(n, d, p, 7, 0.05, uniform(n * d, 6), uniform(n, 7), uniform(p * d, 8))
    def dims_byte(ndim):
        """The dims byte of long_call that gives ndim (257, 513 or 1025, plus 0 .. 23)."""
        return next(d for d in range(256) if (257, 513, 1025)[d % 3] + (d >> 2) % 24 == ndim)
    for ndim in (257, 518, 1048):
        dims = dims_byte(ndim)
        yield f"long-structured-{ndim}-dims", long_call(7, 5, dims, 7, 2, 11 + dims)
    yield "long-structured-cut-off-kernel", long_call(3, 0, 1, 5, 3, 19)

    def block_call(ndim, n, npred, kernel, scale, seed, defects=()):
        """Structured points at a block edge (mode 2): ndim an edge of 128, 256, 512, 1024 and
        -3 .. +3 around it, or (edge None) any ndim in 7 .. 1030."""
        s = Seed().byte(2)
        edges = [128, 256, 512, 1024]
        near = [e for e in edges if abs(ndim - e) <= 3]
        if near:
            s.byte(4 * (ndim - near[0] + 3) + edges.index(near[0]))
        else:
            s.byte(0xC0).byte((ndim - 7) & 0xFF).byte((ndim - 7) >> 8)
        s.byte(n - 1).byte(npred - 1).byte(KERNEL_CODES.index(kernel)).byte(scale).u32(seed)
        s.byte(len(defects))
        for place, value in defects:
            s.u32(place).real(value)
        return s
    # Each edge, one below and one past it: every loop's wide block, its one-register block
    # and its rows on each side; npred below one block, with tails of every width, and past
    # two blocks of 16.
    npreds = iter([5, 17, 33, 40, 1, 9, 23, 31, 3, 16, 35, 8])
    for edge in (128, 256, 512, 1024):
        for ndim in (edge - 1, edge, edge + 1):
            yield f"block-dims-{ndim}", block_call(ndim, 3 + ndim % 5, next(npreds),
                                                   KERNEL_CODES[ndim % len(KERNEL_CODES)], 2,
                                                   31 + ndim)
    for ndim, kernel in ((7, 7), (64, 3), (200, 5), (384, 2), (700, 6)):
        yield f"block-dims-{ndim}", block_call(ndim, 9, 21, kernel, 3, 41 + ndim)
    yield "block-many-training", block_call(129, 40, 19, 7, 1, 53)
    yield "block-defects", block_call(256, 6, 26, 4, 4, 59, [(10, NAN), (301, INF), (7, "max")])
    yield "long-structured-defects", long_call(5, 8, 2, 2, 4, 23, [(8, NAN), (13, INF)])


TARGETS = {
    "cumulon": cumulon_seeds, "empircop": empircop_seeds, "rho_EC": rank_seeds,
    "tau_EC": rank_seeds, "jointDensity": joint_density_seeds, "get2peaks": get2peaks_seeds,
    "interpcopR": interpcop_seeds, "inverseDerivPhiBB": inverse_seeds, "kreg": kreg_seeds,
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, seeds in TARGETS.items():
        d = os.path.join(root, target)
        os.makedirs(d, exist_ok=True)
        for name in os.listdir(d):
            if not name.startswith("regress-"):
                os.remove(os.path.join(d, name))
        for name, seed in seeds():
            with open(os.path.join(d, name), "wb") as f:
                f.write(bytes(seed.b))
    return 0


if __name__ == "__main__":
    sys.exit(main())
