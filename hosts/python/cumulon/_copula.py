"""The cumulon wrappers: counts, the empirical copula, the histogram, the group peaks and the
BB generator inversion. Rank statistics are in _ranks."""

from __future__ import annotations

import ctypes
import warnings
from typing import NamedTuple, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _native, _parallel
from ._checks import (ArrayLike, Float64Array, Int32Array, ascending, f64, i32, pair,
                      same_length, scalar, vector, whole)
from ._rules import INT32_MAX, MAX_EMPTY_SLOTS, RULES, check_bb_parameter, family_code


def ecdf_counts(sample: ArrayLike, grid: ArrayLike) -> Int32Array:
    """For each grid point, the number of sample values not above it.

    The same as numpy.searchsorted(sample, grid, side="right"), through the library's
    ``cumulon``.

    Parameters
    ----------
    sample, grid : array_like
        Numeric, sorted ascending, no NaN (infinities allowed).

    Returns
    -------
    ndarray of int32
        One count per grid point.

    Raises
    ------
    ValueError
        An argument that is not numeric, holds NaN or is not sorted ascending (naming it).

    See Also
    --------
    cumulon.dask.ecdf_counts : Over a partitioned sample in any order.
    empirical_copula

    Examples
    --------
    >>> import cumulon
    >>> cumulon.ecdf_counts([1, 2, 2, 3], [0, 2, 2.5, 5])
    array([0, 3, 3, 4], dtype=int32)
    """
    sample = vector(sample, "sample")
    grid = vector(grid, "grid")
    ascending(sample, "sample")
    ascending(grid, "grid")
    return _ecdf_counts(sample, grid)


def _ecdf_counts(sample: Float64Array, grid: Float64Array) -> Int32Array:
    # Grid points at or above the largest sample value are not written by the library; their
    # count is the whole sample, which is what they are pre-filled with.
    counts = np.full(grid.size, sample.size, dtype=np.int32)
    _native.lib("cumulon").cumulon(grid, sample, i32(grid.size), i32(sample.size), counts)
    _native.flush_process_output()
    return counts


def cumulative_counts(cells: ArrayLike) -> Int32Array:
    """Two-dimensional cumulative sums of a square matrix of counts.

    Element [r, c] is cells[:r+1, :c+1].sum(), through the library's ``empircop``.

    Parameters
    ----------
    cells : array_like
        Square 2-D array of non-negative whole numbers whose total is below 2^31, of order
        at most 46340.

    Returns
    -------
    ndarray of int32
        Of the same shape.

    Raises
    ------
    ValueError
        `cells` not a square numeric matrix, of too high an order, holding values that are
        not non-negative whole numbers, or with a total of 2^31 or more.

    See Also
    --------
    ecop_counts : The counts of the empirical copula.

    Examples
    --------
    >>> import cumulon
    >>> cumulon.cumulative_counts([[1, 0], [2, 1]])
    array([[1, 1],
           [3, 4]], dtype=int32)
    """
    a = np.asarray(cells)
    if a.dtype.kind not in "biuf" or a.ndim != 2:
        raise ValueError("'cells' must be a numeric matrix")
    n = a.shape[0]
    if n < 1 or a.shape[1] != n:
        raise ValueError("'cells' must be a square matrix of order >= 1")
    if n > 46340:
        raise ValueError("'cells' may be of order at most 46340")
    v = a.astype(np.float64).ravel(order="F")  # column-major, as the library indexes it
    if np.isnan(v).any() or (v < 0).any() or (v != np.round(v)).any():
        raise ValueError("'cells' must hold non-negative whole numbers")
    if v.sum() > INT32_MAX:
        raise ValueError("the total of 'cells' must be below 2^31")
    out = np.zeros(n * n, dtype=np.int32)
    _native.lib("cumulon").empircop(i32(n), np.ascontiguousarray(v, dtype=np.int32), out)
    _native.flush_process_output()
    return out.reshape((n, n), order="F")


def _first_ranks(a: Float64Array, name: str) -> npt.NDArray[np.int64]:
    """0-based ranks, ties broken by order of appearance (with a warning)."""
    order = np.argsort(a, kind="stable")
    ranks = np.empty(a.size, dtype=np.int64)
    ranks[order] = np.arange(a.size)
    s = a[order]
    if (s[1:] == s[:-1]).any():
        warnings.warn(f"ties in '{name}' are broken by order of appearance", stacklevel=4)
    return ranks


def ecop_counts(x: ArrayLike, y: ArrayLike) -> Int32Array:
    """n times the empirical copula at the grid nodes.

    Element [r, c] is the number of observations whose first coordinate has 0-based rank
    <= r and whose second has rank <= c.

    Parameters
    ----------
    x, y : array_like
        Numeric, same length 1 to 46340, no NaN; ties broken by order of appearance.

    Returns
    -------
    ndarray of int32 of shape (n, n)
        The last row and column run 1..n.

    Raises
    ------
    ValueError
        Lengths that differ or beyond 46340, NaN, or non-numeric input.

    Warns
    -----
    UserWarning
        Ties in x or y, broken by order of appearance.

    See Also
    --------
    empirical_copula : The empirical copula with ties sharing the largest rank.
    cumulative_counts, ecop_interp

    Examples
    --------
    >>> import cumulon
    >>> cumulon.ecop_counts([3.0, 1.0, 2.0], [1.0, 2.0, 3.0])
    array([[0, 1, 1],
           [0, 1, 2],
           [1, 2, 3]], dtype=int32)
    """
    x, y = pair(x, y, 1)
    if x.size > 46340:
        raise ValueError("'x' and 'y' may hold at most 46340 values here")
    rx = _first_ranks(x, "x")
    ry = _first_ranks(y, "y")
    cells = np.zeros((x.size, x.size), dtype=np.int32)
    cells[rx, ry] = 1
    return cumulative_counts(cells)


def hist2d(x: ArrayLike, y: ArrayLike, breaks_x: ArrayLike, breaks_y: Optional[ArrayLike] = None,
           shift_x: float = 0.0, shift_y: float = 0.0,
           workers: _parallel.Workers = 1) -> Float64Array:
    """Two-dimensional histogram counts.

    Bin m of an axis holds the values in (breaks[m] - shift, breaks[m+1] - shift]; the last
    bin is open above. A small positive shift moves a value equal to an edge into the bin
    that starts there.

    Parameters
    ----------
    x, y : array_like
        Numeric, same length, no NaN; every point strictly above the lowest shifted edge of
        each axis.
    breaks_x, breaks_y : array_like
        Lower bin edges, strictly ascending, as many for both axes (the grid is square);
        breaks_y defaults to breaks_x.
    shift_x, shift_y : float, optional
        Finite numbers.
    workers : int or "all", optional
        Threads counting parts of the sample (1, the default, or more, or "all"); the parts'
        counts are summed, the same numbers for any count.

    Returns
    -------
    ndarray of float64
        The counts [bin of x, bin of y].

    Raises
    ------
    ValueError
        Naming the argument at fault: lengths that differ, NaN, edges not strictly
        ascending or not as many, a point at or below the lowest shifted edge.

    See Also
    --------
    cumulon.dask.hist2d : Over a partitioned sample.

    Examples
    --------
    >>> import cumulon
    >>> cumulon.hist2d([0.5, 1.5, 1.5, 2.5], [0.5, 0.5, 1.5, 2.5], [0, 1, 2])
    array([[1., 0., 0.],
           [1., 1., 0.],
           [0., 0., 1.]])
    """
    x, y = pair(x, y, 0)
    bx = vector(breaks_x, "breaks_x", min_len=1)
    by = bx.copy() if breaks_y is None else vector(breaks_y, "breaks_y", min_len=1)
    same_length(bx, by, "breaks_x", "breaks_y")
    ascending(bx, "breaks_x", strict=True)
    ascending(by, "breaks_y", strict=True)
    sx = scalar(shift_x, "shift_x")
    sy = scalar(shift_y, "shift_y")
    # A point at or below the lowest edge has no bin; the same double subtraction as the
    # library's decides it.
    if (x <= bx[0] - sx).any():
        raise ValueError("'x' has values at or below breaks_x[0] - shift_x")
    if (y <= by[0] - sy).any():
        raise ValueError("'y' has values at or below breaks_y[0] - shift_y")
    nb = bx.size
    if nb * nb > INT32_MAX:
        raise ValueError("'breaks_x' holds too many edges")
    nw = _parallel.worker_count(workers)
    pieces = _parallel.chunks(x.size, -(-x.size // nw)) or [(0, 0)]
    xc, yc = x, y  # the checked arrays, for the closure
    parts = _parallel.run(lambda a, b: _hist2d(xc[a:b], yc[a:b], bx, by, sx, sy), pieces, nw)
    # Counts are whole numbers far below 2^53: their sum is exact in any order.
    total: Float64Array = sum(parts[1:], parts[0])
    return total


def _hist2d(x: Float64Array, y: Float64Array, bx: Float64Array, by: Float64Array, sx: float,
            sy: float) -> Float64Array:
    """jointDensity on checked arguments: the (nb, nb) counts of one part of a sample."""
    nb = bx.size
    counts = np.zeros(nb * nb, dtype=np.float64)
    _native.lib("cumulon").jointDensity(np.ascontiguousarray(x), np.ascontiguousarray(y),
                                        i32(x.size), bx, by, i32(nb), None, counts,
                                        f64(sx), f64(sy))
    return counts.reshape((nb, nb), order="F")


class Peaks(NamedTuple):
    """What two_largest returns, per slot.

    Attributes
    ----------
    group : ndarray
        The group closed there (NaN once the data ran out).
    top1, top2 : ndarray
        Its largest and second largest value (NaN where it had fewer).
    gap : bool
        The library's gap flag (see `two_largest`).

    Examples
    --------
    >>> import cumulon
    >>> group, top1, top2, gap = cumulon.two_largest([0.1, 0.5, 2.2], [3.0, 7.0, 1.0])
    >>> top1, top2
    (array([7., 1.]), array([ 3., nan]))
    """
    group: Float64Array
    top1: Float64Array
    top2: Float64Array
    gap: bool


def two_largest(keys: ArrayLike, values: ArrayLike, ngroups: Optional[int] = None) -> Peaks:
    """The two largest values in each integer group of keyed data (group g: keys in [g, g+1)).

    Parameters
    ----------
    keys : array_like
        Numeric, finite, non-negative, below 2^31 - 1, sorted ascending.
    values : array_like
        Numeric, same length, each greater than -999 (the library's empty-slot marker) or
        NaN (NaN values are ignored).
    ngroups : int, optional
        Number of slots; by default one per group that holds data, so memory follows
        the input (not the value of the largest key). More may be asked for: the slots past
        the groups with data are NaN; at most MAX_EMPTY_SLOTS (2^24, host_rules.json) of
        them.

    Returns
    -------
    Peaks
        ``group, top1, top2, gap``.

    Raises
    ------
    ValueError
        Naming the argument at fault: keys not finite, negative, too large or not sorted,
        values at or below -999, or too many slots asked for.

    Notes
    -----
    The groups fill the slots in order: the k-th group with data lands in slot k, whatever
    its number. gap is the library's flag: True when a group after the first lands in a
    slot whose index differs from its group number (a group without data before it, or data
    starting above group 0 — though the first group itself is never compared with slot 0),
    tested only while data and slots both remain.

    Examples
    --------
    >>> import cumulon
    >>> cumulon.two_largest([0.1, 0.5, 0.7, 2.2, 2.5], [3.0, 7.0, 5.0, 1.0, 4.0])
    Peaks(group=array([0., 2.]), top1=array([7., 4.]), top2=array([5., 1.]), gap=True)
    """
    keys = vector(keys, "keys")
    values = vector(values, "values", allow_nan=True)
    same_length(keys, values, "keys", "values")
    if (~np.isfinite(keys)).any() or (keys < 0).any() or (keys >= INT32_MAX).any():
        raise ValueError("'keys' must be finite, non-negative and below 2^31 - 1")
    ascending(keys, "keys")
    if (values[~np.isnan(values)] <= -999).any():
        raise ValueError("'values' must be greater than -999")
    groups = np.unique(np.floor(keys))
    if ngroups is None:
        ngroups = groups.size
    ngroups = whole(ngroups, "ngroups", 0)
    if ngroups > groups.size + MAX_EMPTY_SLOTS:
        raise ValueError(f"'ngroups' = {ngroups} asks for more than {MAX_EMPTY_SLOTS} slots "
                         f"beyond the {groups.size} group(s) that hold data")
    top1 = np.zeros(ngroups)
    top2 = np.zeros(ngroups)
    gap = ctypes.c_int32(0)  # the library only ever raises the flag
    _native.lib("cumulon").get2peaks(keys, values, top1, top2, i32(ngroups), None,
                                     i32(keys.size), ctypes.byref(gap))
    # -9999 (first slot) and -999 (later slots) mark values the group did not have; no accepted
    # value can equal either.
    for t in (top1, top2):
        t[(t == -999.0) | (t == -9999.0)] = np.nan
    group = np.full(ngroups, np.nan)
    k = min(ngroups, groups.size)
    group[:k] = groups[:k]
    return Peaks(group, top1, top2, gap.value != 0)


def ecop_interp(x: ArrayLike, y: ArrayLike, u: ArrayLike, v: ArrayLike,
                workers: _parallel.Workers = 1) -> Float64Array:
    """The empirical copula of the sample (x, y), interpolated bilinearly, at the points (u, v).

    The interpolation is inside the cells of the n-by-n grid at the multiples of 1/n; at the
    grid nodes it equals ecop_counts(x, y) / n.

    Parameters
    ----------
    x, y : array_like
        The sample, numeric, same length >= 1, no NaN; ties broken by order of appearance.
    u, v : array_like
        Numeric, same length.
    workers : int or "all", optional
        Threads sharing the points (1, the default, or more, or "all"), the same numbers for
        any count.

    Returns
    -------
    ndarray of float64
        One value per point.

    Raises
    ------
    ValueError
        Lengths that differ, NaN in x or y, or non-numeric input.

    Warns
    -----
    UserWarning
        Ties in x or y, broken by order of appearance; points outside [0, 1 + 2/n), which
        give NaN.

    See Also
    --------
    empirical_copula : With ties sharing the largest rank (``interpolate=True``).
    ecop_counts

    Notes
    -----
    For u, v in [0, 1] it is the copula proper; a little beyond 1 (below 1 + 2/n) the
    library extends it by its margins (C(u, v) = C(min(u, 1), min(v, 1))). Points further
    out, or below 0, give NaN with a warning; NaN in u or v gives NaN.

    Examples
    --------
    >>> import cumulon
    >>> x, y = [0.3, 0.1, 0.7, 0.5], [0.2, 0.4, 0.8, 0.6]
    >>> cumulon.ecop_interp(x, y, [0.5, 0.625, 1.0], [0.5, 0.5, 1.0])
    array([0.5, 0.5, 1. ])
    """
    x, y = pair(x, y, 1)
    u = vector(u, "u", allow_nan=True)
    v = vector(v, "v", allow_nan=True)
    same_length(u, v, "u", "v")
    nw = _parallel.worker_count(workers)
    n = x.size
    if n > INT32_MAX - 2:
        raise ValueError("'x' and 'y' hold too many values")
    # The library's layout: index 0 and n + 1 hold sentinels below and above every sample value,
    # index j in 1..n the j-th smallest first coordinate, and yrank[j] the index (in the equally
    # laid-out yval) of that observation's second coordinate. With ranks as values, grid line p
    # sits exactly at rank p.
    rx = _first_ranks(x, "x")
    ry = _first_ranks(y, "y")
    nval = n + 2
    xval = np.arange(nval, dtype=np.float64)
    yval = xval.copy()
    yrank = np.empty(nval, dtype=np.int32)
    yrank[0] = 0
    yrank[1 + rx] = 1 + ry
    yrank[nval - 1] = nval - 1
    # Cell indices as the library forms them; only points whose cells exist are passed on.
    with np.errstate(invalid="ignore"):
        ci = np.floor(u * float(n))
        cj = np.floor(v * float(n))
        nan = np.isnan(u) | np.isnan(v)
        ok = ~nan & (ci >= 0) & (ci <= nval - 1) & (cj >= 0) & (cj <= nval - 1)
    cop = np.full(u.size, np.nan)
    outside = int((~nan & ~ok).sum())
    if outside:
        warnings.warn(f"{outside} point(s) lie outside [0, 1 + 2/n) and give NaN", stacklevel=2)
    uu = np.ascontiguousarray(u[ok])
    vv = np.ascontiguousarray(v[ok])
    res = np.full(uu.size, np.nan)

    def piece(a: int, b: int) -> None:  # slices of contiguous vectors: contiguous views
        _native.lib("cumulon").interpcopR(xval, yval, yrank, i32(nval), uu[a:b], vv[a:b],
                                          i32(b - a), res[a:b])

    _parallel.run(piece, _parallel.chunks(uu.size, max(1 << 12, -(-uu.size // (4 * nw)))), nw)
    cop[ok] = res
    return cop


_empircop_pointer: Optional[object] = None


def _empircop() -> object:
    """The library's empircop as the core's callback type."""
    global _empircop_pointer
    if _empircop_pointer is None:
        _empircop_pointer = ctypes.cast(_native.lib("cumulon").empircop, _native.EMPIRCOP_FN)
    return _empircop_pointer


def empirical_copula(x: ArrayLike, y: ArrayLike, u: ArrayLike, v: ArrayLike,
                     interpolate: bool = False) -> Float64Array:
    """The empirical copula of the data at the points (u, v); ties share the largest rank.

    The pseudo-observations are the data's empirical distribution functions at the data,
    ``F(x[i]) = (number of x[j] <= x[i]) / n`` and ``G(y[i])`` likewise, so tied values
    share the largest of their ranks, and ``C(u, v)`` is the share of observations with
    ``F(x[i]) <= u`` and ``G(y[i]) <= v``: what R's ``mean(ecdf(x)(x) <= u & ecdf(y)(y) <=
    v)`` gives. The order of the rows never changes a value.

    Parameters
    ----------
    x, y : array_like
        The data: numeric, the same length (at least 1, at most 2^31 - 1), no NaN.
    u, v : array_like
        The points: numeric, the same length. Any value is allowed (C is 0 below the smallest
        level, and from 1 on the other margin's share); NaN gives NaN.
    interpolate : bool, optional
        False (the default): C itself, a step function. True: its bilinear interpolation
        between the nodes ``i / n`` of the n-by-n grid, with C at each node; ``u`` and
        ``v`` must then lie in [0, 1] (a point outside, or NaN, gives NaN). On data without
        ties this is what :func:`ecop_interp` gives (up to rounding); with ties
        :func:`ecop_interp` breaks them by order of appearance, and this does not.

    Returns
    -------
    numpy.ndarray
        float64, one value per point.

    Raises
    ------
    ValueError
        On NaN in ``x`` or ``y`` (naming it), lengths that differ, or non-numeric input.
    MemoryError
        When the core's scratch (a few MiB and 16 bytes a row) cannot be had.

    See Also
    --------
    ecop_interp, ecop_counts
    cumulon.bb.cdf : A BB family's copula.

    Notes
    -----
    The counts come from the library's ``empircop`` over the tie groups' cells, with its
    line muted (it is about the cells, not the copula returned).

    Examples
    --------
    Two identical columns with ties: C(0.25, 0.25) is 0, since the tied pairs share the
    rank 2 of 4.

    >>> import cumulon
    >>> x = y = [0, 0, 1, 1]
    >>> cumulon.empirical_copula(x, y, [0.25, 0.5, 1.0], [0.25, 0.5, 1.0])
    array([0. , 0.5, 1. ])
    """
    x, y = pair(x, y, 1)
    u = vector(u, "u", allow_nan=True)
    v = vector(v, "v", allow_nan=True)
    same_length(u, v, "u", "v")
    out = np.full(u.size, np.nan)
    name = "cumulon_empirical_copula_bilinear" if interpolate else "cumulon_empirical_copula"
    with _native.muted():
        status = getattr(_native.lib("cumulon_host"), name)(x, y, x.size, u, v, u.size,
                                                            _empircop(), out)
    _native.flush_process_output()
    if status == 2:
        raise MemoryError("the empirical copula's scratch could not be had")
    if status != 0:  # the checks above leave no other outcome
        raise RuntimeError(f"the empirical copula failed with status {status}")
    return out


class Inversion(NamedTuple):
    """What bb_inverse_dphi returns: the solutions t and the library's status per target.

    Attributes
    ----------
    solution : ndarray of float64
        t per target.
    status : ndarray of int32
        1 both tolerances met, 2 the step became small but the residual did not, 3 the
        passes ended on the residual test alone, 0 the iteration limit was reached.

    See Also
    --------
    bb_inverse_dphi

    Examples
    --------
    >>> import cumulon
    >>> solution, status = cumulon.bb_inverse_dphi([-1.0], "BB1", 1.5, 1.0, tol_resid=1e-8)
    >>> status
    array([1], dtype=int32)
    """
    solution: Float64Array
    status: Int32Array


_BB = RULES["bb_families"]


def bb_inverse_dphi(y: ArrayLike, family: Union[str, int], delta: float, theta: float,
                    tol_step: float = _BB["tol_step"]["default"],
                    tol_resid: float = _BB["tol_resid"]["default"],
                    max_iter: int = _BB["max_iter"]["default"]) -> Inversion:
    """For each target y, the t in [0, 1] with phi'(t) = y, by safeguarded Newton steps.

    phi is the generator of the BB1, BB2, BB3, BB6 or BB7 copula family with parameters
    delta, theta; the library's ``inverseDerivPhiBB`` solves. phi' is negative on (0, 1),
    so only negative targets have a solution. The first target starts from t = 0.5, every
    later one from the solution of the target before it.

    Parameters
    ----------
    y : array_like
        The targets, numeric.
    family : str or int
        "BB1", "BB2", "BB3", "BB6", "BB7" (any case) or the code 1, 2, 3, 6, 7.
    delta, theta : float
        Parameter ranges (host_rules.json): BB1 theta > 0, delta >= 1; BB2 theta > 0,
        delta > 0; BB3 theta >= 1, delta > 0; BB6 theta >= 1, delta >= 1; BB7 theta >= 1,
        delta > 0; finite.
    tol_step, tol_resid : float, optional
        Finite and > 0.
    max_iter : int, optional
        1 to 2^31 - 1.

    Returns
    -------
    Inversion
        ``solution, status``; status 1 both tolerances met, 2 the step became small but the
        residual did not, 3 the passes ended on the residual test alone, 0 the iteration
        limit was reached.

    Raises
    ------
    ValueError
        Naming the argument at fault: an unknown family, a parameter outside its range, a
        tolerance that is not finite and > 0, or `max_iter` outside its range.

    See Also
    --------
    cumulon.bb.rvs : Simulation, which solves this equation for every point.

    Examples
    --------
    >>> import cumulon
    >>> cumulon.bb_inverse_dphi([-2.0, -1.0], "BB1", delta=1.5, theta=1.0)
    Inversion(solution=array([0.70038542, 0.82752559]), status=array([2, 2], dtype=int32))
    >>> cumulon.bb_inverse_dphi([-2.0, -1.0], "BB1", 1.5, 1.0, tol_resid=1e-8).status
    array([1, 1], dtype=int32)
    """
    y = vector(y, "y")
    if isinstance(family, np.integer):
        family = int(family)
    code, row = family_code(family)
    delta = scalar(delta, "delta")
    theta = scalar(theta, "theta")
    check_bb_parameter(row, "theta", theta)
    check_bb_parameter(row, "delta", delta)
    tol_step = scalar(tol_step, "tol_step")
    tol_resid = scalar(tol_resid, "tol_resid")
    for value, name in ((tol_step, "tol_step"), (tol_resid, "tol_resid")):
        if not value > 0:
            raise ValueError(f"'{name}' must be finite and > 0")
    max_iter = whole(max_iter, "max_iter", _BB["max_iter"]["min"], _BB["max_iter"]["max"])
    solution = np.full(y.size, np.nan)
    status = np.full(y.size, -1, dtype=np.int32)
    _native.lib("cumulon").inverseDerivPhiBB(y, i32(y.size), f64(delta), f64(theta), solution,
                                             i32(code), f64(tol_step), f64(tol_resid),
                                             i32(max_iter), status)
    return Inversion(solution, status)


__all__ = ["ecdf_counts", "cumulative_counts", "ecop_counts", "hist2d", "two_largest",
           "ecop_interp", "empirical_copula", "bb_inverse_dphi", "Peaks", "Inversion", "MAX_EMPTY_SLOTS"]
