"""Nadaraya-Watson kernel regression through smoothel's kreg, with the bandwidth in the
predictors' units, cross-validated selection, zero weight sums as NaN with their reason,
and the prediction points in chunks (interruptible, with progress, on several threads)."""

from __future__ import annotations

import math
import warnings
from typing import Any, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _native, _parallel
from ._checks import ArrayLike, Float64Array, f64, i32, points, scalar, vector
from ._rules import RULES, kernel_code, kernel_name

_ZERO = RULES["zero_weight_sum"]
_CV = RULES["bandwidth"]["cv"]

# Chunks of prediction points: each library call copies the whole training set first (about
# 0.2 us per training row here: 37 ms at n = 2e5), so a chunk holds at least 1024 points
# (that copy then costs a few per cent) or 2^26 pair evaluations where n is small; and at
# least 4 chunks per worker, so that the threads share the work evenly. An interrupt or a
# progress line waits for one chunk.
_PAIRS_PER_CHUNK = 1 << 26
_MIN_POINTS_PER_CHUNK = 1024
_CHUNKS_PER_WORKER = 4
_RESUME_WINDOW = 16


class Estimates(np.ndarray):
    """The estimates (a float64 array), with the bandwidth used (.bandwidth, .h = bandwidth^2),
    the kernel's name (.kernel), the indices of the points whose weights summed to zero
    (.zero_weight; NaN there) and whether the bandwidth was cross-validated (.selected)."""

    bandwidth: float
    h: float
    kernel: str
    zero_weight: npt.NDArray[np.intp]
    selected: bool

    def __array_finalize__(self, obj: Any) -> None:
        for k in ("bandwidth", "h", "kernel", "zero_weight", "selected"):
            setattr(self, k, getattr(obj, k, None))

    def __array_wrap__(self, obj: np.ndarray, context: Any = None,
                       return_scalar: bool = False) -> Any:
        # A reduction (mean, sum, max, std, np.median ...) gives a number, as on a plain
        # array: not a 0-d Estimates carrying the bandwidth of no estimate in particular.
        if obj.ndim == 0:
            return obj.view(np.ndarray)[()]
        return super().__array_wrap__(obj, context)


def _kreg_checked(xs: Float64Array, y: Float64Array, xp: Float64Array, code: int, h: float,
                  out: Float64Array) -> int:
    """kreg at the rows of xp (checked, training points xs column-major), resuming after each
    point whose weights sum to zero: the library stops there and leaves the rest unwritten;
    that point stays NaN. Returns the number of such points.

    Each call copies its prediction points (here and inside the library), so after a stop
    the calls cover a small window of points, doubling while no stop comes: a zero-weight
    point costs about what any other point costs, however many there are."""
    kreg = _native.lib("smoothel").kreg
    npred, ndim = xp.shape
    n = y.size
    start, window, zero = 0, npred, 0
    while start < npred:
        m = min(window, npred - start)
        part = np.full(m, np.nan)
        kreg(xs, y, _columns(xp[start:start + m]), part, i32(n), i32(ndim), i32(m), i32(code),
             f64(h))
        out[start:start + m] = part
        stop = np.flatnonzero(np.isnan(part))
        if stop.size == 0:
            start += m
            window *= 2
        else:
            zero += 1
            start += int(stop[0]) + 1
            window = _RESUME_WINDOW
    return zero


def _columns(m: Float64Array) -> Float64Array:
    """A (rows, ndim) matrix as the library takes it: column-major, contiguous."""
    return np.ascontiguousarray(m.ravel(order="F"))


def _training(x: ArrayLike, y: ArrayLike) -> Tuple[Float64Array, Float64Array]:
    x = points(x, "x")
    if x.ndim == 1:
        x = x.reshape(-1, 1)
    n, ndim = x.shape
    y = vector(y, "y", finite=True)
    if n < 1:
        raise ValueError("'x' must hold at least one training point")
    if ndim < 1:
        raise ValueError("'x' must have at least one column")
    if y.size != n:
        raise ValueError(f"'y' must have one value per row of 'x' ({n})")
    return x, y


def _h_of(bandwidth: Optional[float], h: Optional[float]) -> float:
    if bandwidth is not None and h is not None:
        raise ValueError("give 'bandwidth' or 'h', not both")
    if h is not None:
        v = scalar(h, "h")
        if not v > 0:
            raise ValueError("'h' must be positive")
        return v
    b = scalar(bandwidth, "bandwidth")
    if not b > 0 or not b * b > 0 or not math.isfinite(b * b):
        raise ValueError("'bandwidth' must be positive, with a finite positive square")
    return b * b


def select_bandwidth(x: ArrayLike, y: ArrayLike, kernel: str = RULES["kernels"]["default"],
                     workers: _parallel.Workers = 1) -> float:
    """The bandwidth (in the predictors' units) chosen by least-squares leave-one-out
    cross-validation over the fixed grid of host_rules.json: candidates r/2 down to r/1024
    (r the largest range of a predictor column) in steps of 2^(1/4); each row estimated by
    kreg from all the other rows; the largest candidate whose mean squared error is within
    1e-9 (relative) of the smallest. Above 500 rows (the rules' max_rows) every
    ceil(n / 500)-th row takes part. The same choice as the other hosts (R, depreport). Errors: all predictors constant, or
    no candidate with a finite score."""
    x, y = _training(x, y)
    code = kernel_code(kernel)
    n = x.shape[0]
    step = -(-n // _CV["max_rows"]) if n > _CV["max_rows"] else 1
    keep = np.arange(0, n, step)
    xs, ys = x[keep], y[keep]
    m = keep.size
    r = float((xs.max(axis=0) - xs.min(axis=0)).max()) if m else 0.0
    if not r > 0:
        raise ValueError("'x' is constant: there is no scale to choose a bandwidth on")
    if m < 2:
        raise ValueError("'x' must hold at least 2 rows to cross-validate a bandwidth")
    ndim = x.shape[1]
    xc = _columns(xs)
    quarter = _CV["quarter"]
    bands = [(r * quarter[k % 4]) * 2.0 ** -(k // 4)
             for k in range(_CV["k_first"], _CV["k_last"] + 1)]
    est = np.full((len(bands), m), np.nan)
    kreg = _native.lib("smoothel").kreg

    def piece(a: int, c: int) -> None:
        with _native.muted():  # a zero weight sum is expected here
            for i in range(a, c):
                # Row i held out: its training set is every other row, in their order.
                rest = np.delete(np.arange(m), i)
                xr, yr, at = _columns(xs[rest]), ys[rest], xc[i::m].copy()
                for j, b in enumerate(bands):
                    one = np.full(1, np.nan)
                    kreg(xr, yr, at, one, i32(m - 1), i32(ndim), i32(1), i32(code),
                         f64(b * b))
                    est[j, i] = one[0]

    _parallel.run(piece, _parallel.chunks(m, 16), workers)
    scores = []
    for b, e in zip(bands, est):
        if np.isnan(e).any():
            scores.append((b, math.inf))
            continue
        total = 0.0
        for ei, v in zip(e, ys):  # a plain sum in row order
            total += (v - ei) * (v - ei)
        scores.append((b, total / m))
    best = min(s for _, s in scores)
    if not math.isfinite(best):
        raise ValueError("no candidate bandwidth gives every held-out row a weight: "
                         "the predictors are too sparse to cross-validate")
    return float(max(b for b, s in scores if s <= best * (1 + _CV["tolerance"])))


def kernel_regression(x: ArrayLike, y: ArrayLike, xpred: ArrayLike,
                      bandwidth: Union[float, str, None] = None,
                      kernel: str = RULES["kernels"]["default"], *, h: Optional[float] = None,
                      workers: _parallel.Workers = 1,
                      progress: _parallel.Progress = False) -> Estimates:
    """Nadaraya-Watson kernel regression with Euclidean distance.

    The estimate at a prediction point is the kernel-weighted mean of y, a training point's
    weight being the kernel of its distance d: with u = d / bandwidth, "uniform" 1/2, "cosine"
    cos(pi u / 2), "triangular" 1 - u, "epanechnikov" 1 - u^2, "biweight" (1 - u^2)^2,
    "triweight" (1 - u^2)^3, each for u < 1 and 0 beyond, and "gaussian" exp(-u^2 / 2).

    bandwidth: in the predictors' units: the support radius of the kernels with a cut-off,
    the standard deviation of the Gaussian; "cv" chooses it by select_bandwidth(). Or h, the
    squared bandwidth the library takes (never both).
    kernel: a name or alias of host_rules.json (case-insensitive; a prefix naming one kernel).
    x: (n, ndim) training points, or a vector for one coordinate; y: n responses; xpred:
    (npred, ndim) prediction points (a vector is one column when ndim is 1, else one point);
    all finite.
    workers: threads sharing the prediction points: 1 (the default) or more, or "all" (the
    cores this process may use); the estimates are the same bits for any count.
    progress: True prints a progress line on sys.stderr; a callable(done, total) is called
    on the calling thread after each chunk. KeyboardInterrupt stops between chunks.

    A point whose weights all vanish (no training point within the bandwidth, or Gaussian
    weights that underflow) is NaN, with a warning giving the reason; every other point is
    estimated. Returns Estimates, a float64 array with .bandwidth, .h, .kernel,
    .zero_weight and .selected.
    """
    x, y = _training(x, y)
    n, ndim = x.shape
    xp = points(xpred, "xpred")
    if xp.ndim == 1:
        xp = xp.reshape(-1, 1) if ndim == 1 else xp.reshape(1, -1)
    if xp.shape[1] != ndim:
        raise ValueError(f"'xpred' must have {ndim} column(s), as 'x' has")
    code = kernel_code(kernel)
    selected = isinstance(bandwidth, str)
    if selected:
        if bandwidth != RULES["bandwidth"]["select"]:
            raise ValueError(f"'bandwidth' must be a number or \"cv\", not {bandwidth!r}")
        if h is not None:
            raise ValueError("give 'bandwidth' or 'h', not both")
        bandwidth = select_bandwidth(x, y, kernel_name(code), workers)
    if bandwidth is None and h is None:
        raise ValueError("give 'bandwidth' (a number or \"cv\") or 'h'")
    hh = _h_of(None if isinstance(bandwidth, str) else bandwidth, h)
    npred = xp.shape[0]
    xs, ys = _columns(x), y  # the checked arrays, for the closure
    est = np.full(npred, np.nan)
    per_chunk = min(max(_MIN_POINTS_PER_CHUNK, _PAIRS_PER_CHUNK // max(1, n * ndim)),
                    -(-npred // (_CHUNKS_PER_WORKER * _parallel.worker_count(workers))))

    def piece(a: int, b: int) -> int:
        return _kreg_checked(xs, ys, xp[a:b], code, hh, est[a:b])

    zeros = _parallel.run(piece, _parallel.chunks(npred, per_chunk), workers, progress,
                          "kernel_regression")
    result = est.view(Estimates)
    result.bandwidth = math.sqrt(hh) if bandwidth is None else float(bandwidth)
    result.h = hh
    result.kernel = kernel_name(code)
    result.zero_weight = np.flatnonzero(np.isnan(est)) if sum(zeros) else np.empty(0, np.int64)
    result.selected = selected
    if result.zero_weight.size:
        infinite = next(t["support"] == "infinite" for t in RULES["kernels"]["table"]
                        if t["code"] == code)
        why = _ZERO["reason_gaussian"] if infinite else _ZERO["reason_compact"]
        first = ", ".join(str(i) for i in result.zero_weight[:5])
        more = ", ..." if result.zero_weight.size > 5 else ""
        warnings.warn(f"kernel weights sum to zero at {result.zero_weight.size} prediction "
                      f"point(s) ({first}{more}): {why}; they are NaN, every other point is "
                      "estimated", RuntimeWarning, stacklevel=2)
    return result
