"""cumulon over a Dask cluster: kernel regression over a dask array of prediction points, and
histogram and ECDF counts over a partitioned sample. Needs dask (Debian: python3-dask) and,
for a cluster, distributed (python3-distributed); the package works without them.

    from distributed import Client
    import dask.array as da, cumulon.dask as cd
    client = Client(...)
    at = da.from_array(points, chunks=(100_000, -1))
    est = cd.kernel_regression(x, y, at, bandwidth=0.3).compute()

Every block is one call of the package's own function in a worker process (which loads the
libraries from the installed package, or from the paths its environment names), so the
results are the same bits as one call on one machine. The limit: the training data of a
kernel regression are sent once to every worker (scattered) and must fit in each worker's
memory; the prediction points and the samples of the counts may be as large as the cluster.

The rank statistics need the whole sample at once (every pair of rows takes part): there is
no partitioned form of them here; compute the sample and call cumulon.kendall_tau etc.
"""

from __future__ import annotations

import warnings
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


def _kreg_block(block: Float64Array, x: Float64Array, y: Float64Array, h: float,
                kernel: str) -> Float64Array:
    from . import kernel_regression  # the worker's own import of the package
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zero weight sums: NaN, as in one call
        return np.asarray(kernel_regression(x, y, block, h=h, kernel=kernel))


def kernel_regression(x: ArrayLike, y: ArrayLike, xpred: "da.Array",
                      bandwidth: Union[float, str, None] = None,
                      kernel: str = RULES["kernels"]["default"], *,
                      h: Optional[float] = None) -> "da.Array":
    """cumulon.kernel_regression with the prediction points a dask array (npred, ndim), or
    (npred,) for one predictor; returns a lazy dask array of npred estimates (NaN at a zero
    weight sum), block by block the same bits as one call. x, y are local arrays (numpy):
    checked here, and with a distributed client scattered once to every worker. bandwidth
    "cv" is chosen here, on the training data, before any block runs."""
    x, y = _kreg._training(x, y)
    code = kernel_code(kernel)
    if isinstance(bandwidth, str):
        if h is not None:
            raise ValueError("give 'bandwidth' or 'h', not both")
        if bandwidth != RULES["bandwidth"]["select"]:
            raise ValueError(f"'bandwidth' must be a number or \"cv\", not {bandwidth!r}")
        bandwidth = _kreg.select_bandwidth(x, y, kernel_name(code))
    if bandwidth is None and h is None:
        raise ValueError("give 'bandwidth' (a number or \"cv\") or 'h'")
    hh = _kreg._h_of(bandwidth, h)
    xp = da.asarray(xpred)
    if xp.ndim == 1 and x.shape[1] == 1:
        xp = xp[:, None]
    if xp.ndim != 2 or xp.shape[1] != x.shape[1]:
        raise ValueError(f"'xpred' must be a dask array of shape (npred, {x.shape[1]})")
    xp = xp.rechunk({1: -1})  # whole points in every block
    client = _client()
    xs, ys = (client.scatter([x, y], broadcast=True) if client is not None else (x, y))
    return xp.map_blocks(_kreg_block, xs, ys, hh, kernel_name(code), drop_axis=1,
                         dtype=np.float64)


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

__all__ = ["kernel_regression", "hist2d", "ecdf_counts", "kendall_tau", "spearman_rho",
           "kendall_test", "spearman_test"]
