"""cumulon over a Dask cluster.

Kernel regression over a dask array of prediction points, and histogram and ECDF counts
over a partitioned sample. Needs dask (Debian: python3-dask) and, for a cluster,
distributed (python3-distributed); the package works without them.

Every block is one call of the package's own function in a worker process (which loads the
libraries from the installed package, or from the paths its environment names), so the
results are the same bits as one call on one machine. The limit: the training data of a
kernel regression are sent once to every worker (scattered) and must fit in each worker's
memory; the prediction points and the samples of the counts may be as large as the cluster.

The rank statistics need the whole sample at once (every pair of rows takes part): there is
no partitioned form of them here; compute the sample and call cumulon.kendall_tau etc.

Examples
--------
With a cluster, create its client first (``distributed.Client(...)``); without one, dask's
local scheduler runs the blocks.

>>> import numpy as np
>>> import dask.array as da
>>> import cumulon.dask as cd
>>> x = np.linspace(0, 1, 11)
>>> at = da.from_array(np.linspace(0, 1, 6), chunks=3)
>>> fit = cd.kernel_regression(x, x ** 2, at, bandwidth="cv")
>>> est = fit.compute()          # Estimates with the bandwidth, chosen before any block ran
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
    """The lazy estimates cumulon.dask.kernel_regression returns, with their bandwidth.

    The estimates are computed when asked for; what they are computed with is known before.

    Attributes
    ----------
    estimates : dask.array.Array
        npred float64 values, NaN where a point has no estimate.
    bandwidth : float or ndarray
        A number, or one per predictor; for "cv" the choice, made before any block runs.
    h, kernel, degree, selected
        As the attributes of `cumulon.Estimates`.

    See Also
    --------
    kernel_regression, cumulon.Estimates

    Examples
    --------
    >>> import numpy as np
    >>> import dask.array as da
    >>> import cumulon.dask as cd
    >>> x = np.linspace(0, 1, 11)
    >>> at = da.from_array(np.linspace(0, 1, 6), chunks=3)
    >>> fit = cd.kernel_regression(x, x ** 2, at, bandwidth=0.2, kernel="epanechnikov")
    >>> fit
    LazyEstimates(bandwidth=0.2, kernel='epanechnikov', degree=0, estimates=dask.array<...>)
    >>> fit.compute()
    Estimates([0.00428571, 0.046     , 0.166     , 0.366     , 0.646     ,
               0.91857143])
    """

    def __init__(self, estimates: "da.Array", bandwidth: Union[float, Float64Array], h: float,
                 kernel: str, degree: int, selected: bool) -> None:
        self.estimates = estimates
        self.bandwidth, self.h, self.kernel = bandwidth, h, kernel
        self.degree, self.selected = degree, selected

    def compute(self, **kwargs: Any) -> _kreg.Estimates:
        """The estimates, computed, as an Estimates with the attributes.

        Parameters
        ----------
        **kwargs
            Passed on to dask's compute (scheduler=... and the like).

        Returns
        -------
        cumulon.Estimates
            Its .zero_weight and .singular are then the NaN points, without their reason apart:
            one warning names them all.
        """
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
    """cumulon.kernel_regression with the prediction points a dask array.

    The blocks warn of nothing: their NaN points are the ones without an estimate.

    Parameters
    ----------
    x, y : array_like
        Local training data (numpy): checked here, and with a distributed client scattered
        once to every worker.
    xpred : dask.array.Array
        (npred, ndim), or (npred,) for one predictor.
    bandwidth, kernel, h, degree
        As for `cumulon.kernel_regression`; "cv" is chosen here, on the training data,
        before any block runs.
    workers : int or "all", optional
        The local threads of a cross-validated choice.

    Returns
    -------
    LazyEstimates
        .estimates, a lazy dask array of npred estimates (NaN where a point has none), block
        by block the same bits as one call, and .bandwidth, the bandwidth used.

    Raises
    ------
    ValueError
        As for `cumulon.kernel_regression`, and an `xpred` of another shape than (npred,
        ndim).

    See Also
    --------
    cumulon.kernel_regression

    Examples
    --------
    >>> import numpy as np
    >>> import dask.array as da
    >>> import cumulon.dask as cd
    >>> x = np.linspace(0, 1, 11)
    >>> at = da.from_array(np.linspace(0, 1, 6), chunks=3)
    >>> fit = cd.kernel_regression(x, x ** 2, at, bandwidth=0.2, kernel="epanechnikov")
    >>> fit.estimates.compute()
    array([0.00428571, 0.046     , 0.166     , 0.366     , 0.646     , 0.91857143])
    """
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
    """cumulon.hist2d over a sample held as two 1-D dask arrays with the same chunks.

    Each partition is counted by one call in a worker, the partitions' counts summed (whole
    numbers: exact in any order).

    Parameters
    ----------
    x, y : dask.array.Array
        1-D, of one shape and chunking.
    breaks_x, breaks_y, shift_x, shift_y
        As for `cumulon.hist2d`.

    Returns
    -------
    dask.array.Array
        A lazy (nb, nb) float64 array.

    Raises
    ------
    ValueError
        Edges not strictly ascending, or x and y not 1-D dask arrays of one shape and
        chunking; when computed, the errors of `cumulon.hist2d`.

    See Also
    --------
    cumulon.hist2d

    Examples
    --------
    >>> import numpy as np
    >>> import dask.array as da
    >>> import cumulon.dask as cd
    >>> x = da.from_array(np.array([0.5, 1.5, 1.5, 2.5]), chunks=2)
    >>> y = da.from_array(np.array([0.5, 0.5, 1.5, 2.5]), chunks=2)
    >>> cd.hist2d(x, y, [0, 1, 2]).compute()
    array([[1., 0., 0.],
           [1., 1., 0.],
           [0., 0., 1.]])
    """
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
    """For each grid point, the number of sample values not above it, over a partitioned sample.

    The sample is a 1-D dask array in any order: each partition is sorted and counted in a
    worker, the counts summed.

    Parameters
    ----------
    sample : dask.array.Array
        1-D, in any order.
    grid : array_like
        Local, sorted ascending.

    Returns
    -------
    dask.array.Array
        A lazy int64 array.

    Raises
    ------
    ValueError
        A grid that is not sorted ascending, or a sample that is not 1-D.

    See Also
    --------
    cumulon.ecdf_counts

    Examples
    --------
    >>> import numpy as np
    >>> import dask.array as da
    >>> import cumulon.dask as cd
    >>> sample = da.from_array(np.array([3.0, 1.0, 2.0, 2.0]), chunks=2)
    >>> cd.ecdf_counts(sample, [0, 2, 2.5, 5]).compute()
    array([0, 3, 3, 4])
    """
    g = vector(grid, "grid")
    ascending(g, "grid")
    s = da.asarray(sample)
    if s.ndim != 1:
        raise ValueError("'sample' must be a 1-D dask array")
    parts = [dask.delayed(_ecdf_block)(b, g) for b in s.to_delayed()]
    total = dask.delayed(sum)(parts[1:], parts[0])
    return da.from_delayed(total, shape=(g.size,), dtype=np.int64)


def _whole_sample(*args: Any, **kwargs: Any) -> None:
    """Not offered over a partitioned sample: rank statistics need the whole sample at once.

    Every pair of rows takes part, so there is no partitioned form of kendall_tau,
    spearman_rho, kendall_test or spearman_test: compute the sample (``x.compute()``) and
    call `cumulon.kendall_tau` and the others.

    Raises
    ------
    NotImplementedError
        Always.

    See Also
    --------
    cumulon.kendall_tau, cumulon.spearman_rho, cumulon.kendall_test, cumulon.spearman_test

    Examples
    --------
    >>> import dask.array as da
    >>> import cumulon.dask as cd
    >>> x = da.arange(10, chunks=5)
    >>> cd.kendall_tau(x, x)
    Traceback (most recent call last):
        ...
    NotImplementedError: rank statistics need the whole sample at once ...
    """
    raise NotImplementedError(
        "rank statistics need the whole sample at once (every pair of rows takes part): "
        "compute it (x.compute()) and call cumulon.kendall_tau / spearman_rho / "
        "kendall_test / spearman_test")


kendall_tau = spearman_rho = kendall_test = spearman_test = _whole_sample

__all__ = ["kernel_regression", "LazyEstimates", "hist2d", "ecdf_counts", "kendall_tau", "spearman_rho",
           "kendall_test", "spearman_test"]
