"""cumulon over a Dask cluster: kernel regression over a dask array of prediction points, and
histogram and ECDF counts over a partitioned sample. Needs dask (Debian: python3-dask) and,
for a cluster, distributed (python3-distributed); the package works without them. For
example::

    from distributed import Client
    import dask.array as da, cumulon.dask as cd
    client = Client(...)
    at = da.from_array(points, chunks=(100_000, -1))
    fit = cd.kernel_regression(x, y, at, bandwidth="cv")
    fit.bandwidth                   # the choice, made before any block runs
    est = fit.estimates.compute()   # or fit.compute(): Estimates with the bandwidth

Every block is one call of the package's own function in a worker process (which loads the
libraries from the installed package, or from the paths its environment names), so the
results are the same bits as one call on one machine. The limit: the training data of a
kernel regression are sent once to every worker (scattered) and must fit in each worker's
memory; the prediction points and the samples of the counts may be as large as the cluster.

The rank statistics need the whole sample at once (every pair of rows takes part): there is
no partitioned form of them here; compute the sample and call cumulon.kendall_tau etc.
"""

from __future__ import annotations

import math
from typing import Any, Optional, Union

import numpy as np
import numpy.typing as npt

try:
    import dask
    import dask.array as da
except ImportError as e:  # pragma: no cover - the package itself does not need dask
    raise ImportError("cumulon.dask needs dask (Debian: python3-dask)") from e

from . import _copula, _kreg
from ._checks import ArrayLike, Float64Array, ascending, scalar, vector
from ._rules import RULES, kernel_code, kernel_name


def _client() -> Any:
    try:
        from distributed import get_client
        return get_client()
    except (ImportError, ValueError):  # no distributed, or no client: dask's own scheduler
        return None


def _kreg_block(block: Float64Array, x: Float64Array, y: Float64Array, code: int,
                degree: int, scale: Optional[Float64Array], h: float) -> Float64Array:
    from . import _kreg  # the worker's own import of the package
    choice = _kreg._Choice(scale, h, math.nan, False)
    return np.asarray(_kreg._estimate(x, y, np.asarray(block, np.float64), code, degree,
                                      choice, 1, False, "cumulon.dask.kernel_regression"))


class LazyEstimates:
    """What cumulon.dask.kernel_regression returns: the lazy estimates (.estimates, a dask
    array of npred float64 values, NaN where a point has no estimate) and what they were
    computed with: .bandwidth (a number, or one per predictor; for "cv" the choice, made
    before any block runs), .h, .kernel, .degree, .selected. compute() gives them as an
    Estimates with those attributes (its .zero_weight and .singular are then the NaN points,
    without their reason apart: one warning names them all)."""

    def __init__(self, estimates: "da.Array", bandwidth: Union[float, Float64Array], h: float,
                 kernel: str, degree: int, selected: bool) -> None:
        self.estimates = estimates
        self.bandwidth, self.h, self.kernel = bandwidth, h, kernel
        self.degree, self.selected = degree, selected

    def compute(self, **kwargs: Any) -> _kreg.Estimates:
        values = np.asarray(self.estimates.compute(**kwargs), np.float64)
        result = values.view(_kreg.Estimates)
        result.bandwidth, result.h, result.kernel = self.bandwidth, self.h, self.kernel
        result.degree, result.selected = self.degree, self.selected
        result.zero_weight = np.flatnonzero(np.isnan(values))
        result.singular = np.empty(0, np.intp)
        return result

    def __repr__(self) -> str:
        return (f"LazyEstimates(bandwidth={self.bandwidth!r}, kernel={self.kernel!r}, "
                f"degree={self.degree}, estimates={self.estimates!r})")


def kernel_regression(x: ArrayLike, y: ArrayLike, xpred: "da.Array",
                      bandwidth: Union[float, str, ArrayLike, None] = None,
                      kernel: str = RULES["kernels"]["default"], *,
                      h: Optional[float] = None, degree: int = 0,
                      workers: Any = 1) -> LazyEstimates:
    """cumulon.kernel_regression with the prediction points a dask array (npred, ndim), or
    (npred,) for one predictor. Returns LazyEstimates: .estimates, a lazy dask array of npred
    estimates (NaN where a point has none), block by block the same bits as one call, and
    .bandwidth, the bandwidth used. x, y are local arrays (numpy): checked here, and with a
    distributed client scattered once to every worker. bandwidth "cv" is chosen here, on the
    training data (on `workers` local threads), before any block runs. The blocks warn of
    nothing: their NaN points are the ones without an estimate."""
    x, y = _kreg._training(x, y)
    code = kernel_code(kernel)
    deg = _kreg._degree(degree)
    choice = _kreg._choose(x, y, code, bandwidth, h, workers, deg)
    xp = da.asarray(xpred)
    if xp.ndim == 1 and x.shape[1] == 1:
        xp = xp[:, None]
    if xp.ndim != 2 or xp.shape[1] != x.shape[1]:
        raise ValueError(f"'xpred' must be a dask array of shape (npred, {x.shape[1]})")
    xp = xp.rechunk({1: -1})  # whole points in every block
    client = _client()
    xs, ys = (client.scatter([x, y], broadcast=True) if client is not None else (x, y))
    lazy = xp.map_blocks(_kreg_block, xs, ys, code, deg, choice.scale, choice.h, drop_axis=1,
                         dtype=np.float64)
    return LazyEstimates(lazy, choice.bandwidth, choice.h, kernel_name(code), deg,
                         choice.selected)


def hist2d(x: "da.Array", y: "da.Array", breaks_x: ArrayLike,
           breaks_y: Optional[ArrayLike] = None,
           shift_x: float = 0.0, shift_y: float = 0.0) -> "da.Array":
    """cumulon.hist2d over a sample held as two 1-D dask arrays with the same chunks: each
    partition counted by one call in a worker, the partitions' counts summed (whole numbers:
    exact in any order). Returns a lazy (nb, nb) dask array."""
    bx = vector(breaks_x, "breaks_x", min_len=1)
    by = bx.copy() if breaks_y is None else vector(breaks_y, "breaks_y", min_len=1)
    ascending(bx, "breaks_x", strict=True)
    ascending(by, "breaks_y", strict=True)
    sx, sy = scalar(shift_x, "shift_x"), scalar(shift_y, "shift_y")
    x, y = da.asarray(x), da.asarray(y)
    if x.ndim != 1 or x.shape != y.shape or x.chunks != y.chunks:
        raise ValueError("'x' and 'y' must be 1-D dask arrays of one shape and chunking")
    parts = [dask.delayed(_copula.hist2d)(a, b, bx, by, sx, sy)
             for a, b in zip(x.to_delayed(), y.to_delayed())]
    total = dask.delayed(sum)(parts[1:], parts[0])
    return da.from_delayed(total, shape=(bx.size, bx.size), dtype=np.float64)


def _ecdf_block(block: Float64Array, grid: Float64Array) -> npt.NDArray[np.int64]:
    return _copula.ecdf_counts(np.sort(block, kind="stable"), grid).astype(np.int64)


def ecdf_counts(sample: "da.Array", grid: ArrayLike) -> "da.Array":
    """For each grid point, the number of sample values not above it, over a sample held as
    a 1-D dask array in any order (each partition sorted and counted in a worker, the counts
    summed). grid: local, sorted ascending. Returns a lazy int64 dask array."""
    g = vector(grid, "grid")
    ascending(g, "grid")
    s = da.asarray(sample)
    if s.ndim != 1:
        raise ValueError("'sample' must be a 1-D dask array")
    parts = [dask.delayed(_ecdf_block)(b, g) for b in s.to_delayed()]
    total = dask.delayed(sum)(parts[1:], parts[0])
    return da.from_delayed(total, shape=(g.size,), dtype=np.int64)


def _whole_sample(*args: Any, **kwargs: Any) -> None:
    raise NotImplementedError(
        "rank statistics need the whole sample at once (every pair of rows takes part): "
        "compute it (x.compute()) and call cumulon.kendall_tau / spearman_rho / "
        "kendall_test / spearman_test")


kendall_tau = spearman_rho = kendall_test = spearman_test = _whole_sample

__all__ = ["kernel_regression", "LazyEstimates", "hist2d", "ecdf_counts", "kendall_tau", "spearman_rho",
           "kendall_test", "spearman_test"]
