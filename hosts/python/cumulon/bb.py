"""The BB copula families BB1, BB2, BB3, BB6 and BB7 as distributions.

Simulation, the copula, its density, Kendall's tau, tail dependence, maximum
pseudo-likelihood fitting and a parametric-bootstrap goodness-of-fit test. The statistics
live in the host core (hosts/native/bb_copulas.h), shared with the R package and
depreport; this module checks and converts arguments and presents the results. A family
is named "BB1" .. "BB7" (any case) or by its code 1, 2, 3, 6, 7; the parameter ranges are
host_rules.json's. The same seed gives the same sample here, in R and for any number of
workers.

Examples
--------
>>> from cumulon import bb
>>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
>>> table = bb.fit(uv[:, 0], uv[:, 1])        # all five families, best AIC first
>>> table.best.family
'BB7'
>>> statistic, pvalue = bb.gof(table.best, n_boot=50, random_state=1, workers=2)
"""

from __future__ import annotations

import ctypes
import math
import warnings
from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _native
from ._checks import ArrayLike, Float64Array, pair, whole
from ._parallel import Workers, worker_count
from ._ranks import _interrupt_callback
from ._ranks import kendall_tau as _data_tau
from ._rules import INT32_MAX, RULES, check_bb_parameter, family_code

Family = Union[str, int]
RandomState = Union[None, int, "np.integer", np.random.Generator]

_TABLE = RULES["bb_families"]["table"]
_NAMES = {row["code"]: row["name"] for row in _TABLE}

_solver: Optional[Any] = None


def _core(name: str) -> Any:
    return getattr(_native.lib("cumulon_host"), name)


def _solve() -> Any:
    """The library's inverseDerivPhiBB, by its address: the core calls it on its own threads
    without passing through Python."""
    global _solver
    if _solver is None:
        _solver = ctypes.cast(_native.lib("cumulon").inverseDerivPhiBB, _native.INVERSE_DPHI_FN)
    return _solver


_STATUS_NAMES = {2: "delta", 3: "theta"}
_INTERRUPTED, _CONSTANT_X, _CONSTANT_Y = 7, 8, 9


def _raise_for(status: int, data: str = "'x' and 'y'") -> None:
    """The core's statuses as the errors this package raises; the arguments were checked
    before, so only data and memory failures are expected here."""
    if status == 0:
        return
    if status == 5:
        raise ValueError(f"{data} must hold at least 2 finite values each")
    if status in (_CONSTANT_X, _CONSTANT_Y):
        name = "x" if status == _CONSTANT_X else "y"
        raise ValueError(f"'{name}' is constant: its ranks carry nothing to fit a copula to")
    if status == 6:
        raise MemoryError("the BB copula computation could not get its memory or threads")
    if status == _INTERRUPTED:
        raise KeyboardInterrupt
    name = _STATUS_NAMES.get(status, "family" if status == 1 else "arguments")
    raise ValueError(f"'{name}' was refused by the host core (status {status})")


# ---- arguments ---------------------------------------------------------------------------

def _family(family: Family) -> Tuple[int, Dict[str, Any]]:
    if isinstance(family, np.integer):
        family = int(family)
    return family_code(family)


def _parameters(family: Family, delta: Any, theta: Any
                ) -> Tuple[int, Float64Array, Float64Array]:
    """The family's code and delta, theta as float64 arrays, each value checked against the
    family's range."""
    code, row = _family(family)
    out = []
    for value, name in ((delta, "delta"), (theta, "theta")):
        try:
            a = np.asarray(value)
        except Exception as e:
            raise ValueError(f"'{name}' must be numeric") from e
        if a.dtype.kind not in "biuf" or a.dtype.kind == "b":
            raise ValueError(f"'{name}' must be numeric")
        a = a.astype(np.float64)
        bad = [float(v) for v in a.ravel()
               if not (math.isfinite(v) and (v > row[name][1] if row[name][0] == ">"
                                             else v >= row[name][1]))]
        if bad:
            check_bb_parameter(row, name, bad[0])
        out.append(a)
    return code, out[0], out[1]


def _seed(random_state: RandomState) -> int:
    """A 64-bit seed: the int given, one drawn from a Generator, or fresh entropy."""
    if random_state is None:
        return int(np.random.SeedSequence().generate_state(1, np.uint64)[0])
    if isinstance(random_state, np.random.Generator):
        return int(random_state.integers(0, 2**64, dtype=np.uint64))
    return whole(random_state, "random_state", 0, 2**64 - 1)


def _threads(workers: Workers) -> int:
    return min(worker_count(workers), INT32_MAX)


def _interruptible(name: str, head: Sequence[Any], tail: Sequence[Any]) -> int:
    """The core's `name`(*head, callback, NULL, *tail), Ctrl-C taken as the correlation tests
    take it: the core asks the callback between its batches, replicates and iterations, and
    the call then raises KeyboardInterrupt."""
    with _interrupt_callback() as (flag, callback):
        status = _core(name)(*head, callback, None, *tail)
    if flag.requested:
        raise KeyboardInterrupt
    return int(status)


# ---- distributions -----------------------------------------------------------------------

def rvs(n: int, family: Family, delta: float, theta: float,
        random_state: RandomState = None, workers: Workers = 1) -> Float64Array:
    """Draw a sample from a BB copula by the conditional method.

    Each point draws u and w uniform on (0, 1), solves phi'(t) = phi'(u) / w for t with the
    library's ``inverseDerivPhiBB`` and sets v = phi^-1(phi(t) - phi(u)), phi being the
    family's generator.

    Parameters
    ----------
    n : int
        The number of points, 0 to 2^31 - 1.
    family : str or int
        "BB1", "BB2", "BB3", "BB6", "BB7" (any case) or the code 1, 2, 3, 6, 7.
    delta, theta : float
        The family's parameters, finite and in its range: BB1 theta > 0, delta >= 1; BB2
        theta > 0, delta > 0; BB3 theta >= 1, delta > 0; BB6 theta >= 1, delta >= 1; BB7
        theta >= 1, delta > 0.
    random_state : None, int or numpy.random.Generator, optional
        A seed (0 to 2^64 - 1), a Generator from which one seed is drawn, or None for fresh
        entropy. The R package's ``rbb(n, ..., seed)`` gives the same sample for the same seed.
    workers : int or "all", optional
        Threads of the host core; the sample does not depend on their number.

    Returns
    -------
    ndarray of shape (n, 2)
        The points (u, v), each margin uniform on (0, 1).

    Raises
    ------
    ValueError
        Naming the argument at fault: an unknown family, a parameter outside the family's
        range (or an array of them), a bad `n`, `random_state` or `workers`.
    KeyboardInterrupt
        Ctrl-C stops the simulation between its batches.

    See Also
    --------
    cdf, pdf : The copula and its density.
    fit : Fit the families to data.
    BBFit.rvs : A sample of a fitted copula.

    Examples
    --------
    >>> from cumulon import bb
    >>> bb.rvs(3, "BB1", delta=1.5, theta=1.0, random_state=42)
    array([[0.55898496, 0.3002728 ],
           [0.98346681, 0.90396102],
           [0.92888544, 0.69373842]])

    The sample does not depend on the number of workers:

    >>> import numpy as np
    >>> a = bb.rvs(1000, "BB6", 1.5, 2.0, random_state=7)
    >>> np.array_equal(a, bb.rvs(1000, "bb6", 1.5, 2.0, random_state=7, workers=4))
    True
    """
    n = whole(n, "n", 0)
    code, d, t = _parameters(family, delta, theta)
    if d.ndim or t.ndim:
        raise ValueError("'delta' and 'theta' must be single numbers for rvs")
    seed = _seed(random_state)
    threads = _threads(workers)
    u = np.empty(n)
    v = np.empty(n)
    counts = _native.BBCounts()
    _raise_for(_interruptible("cumulon_bb_simulate",
                              (code, float(d), float(t), n, seed, threads, _solve()),
                              (u, v, ctypes.byref(counts))))
    return np.column_stack((u, v))


def _broadcast(**arrays: Float64Array) -> List[Float64Array]:
    """The arrays broadcast to one shape, or a ValueError naming them all."""
    try:
        return np.broadcast_arrays(*arrays.values())
    except ValueError as e:
        names = [f"'{name}'" for name in arrays]
        raise ValueError(f"{', '.join(names[:-1])} and {names[-1]} must broadcast to one "
                         "shape") from e


def _copula(which: int, u: ArrayLike, v: ArrayLike, family: Family, delta: Any,
            theta: Any) -> Any:
    code, d, t = _parameters(family, delta, theta)
    arrays = []
    for value, name in ((u, "u"), (v, "v")):
        try:
            a = np.asarray(value)
        except Exception as e:
            raise ValueError(f"'{name}' must be numeric") from e
        if a.dtype.kind not in "biuf":
            raise ValueError(f"'{name}' must be numeric, not {a.dtype}")
        arrays.append(a.astype(np.float64))
    ub, vb, db, tb = _broadcast(u=arrays[0], v=arrays[1], delta=d, theta=t)
    shape = ub.shape
    ub, vb = np.ascontiguousarray(ub.ravel()), np.ascontiguousarray(vb.ravel())
    out = np.empty(ub.size)
    fn = _core("cumulon_bb_copula")
    if d.ndim == 0 and t.ndim == 0:
        groups: Iterable[Tuple[float, float, Any]] = [(float(d), float(t), slice(None))]
    else:  # one call per distinct parameter pair
        pairs = np.stack((db.ravel(), tb.ravel()), axis=1)
        uniq, inverse = np.unique(pairs, axis=0, return_inverse=True)
        inverse = inverse.ravel()
        groups = [(float(p[0]), float(p[1]), np.flatnonzero(inverse == k))
                  for k, p in enumerate(uniq)]
    for dv, tv, where in groups:
        uu = np.ascontiguousarray(ub[where])
        vv = np.ascontiguousarray(vb[where])
        res = np.empty(uu.size)
        _raise_for(fn(code, dv, tv, which, uu, vv, uu.size, res))
        out[where] = res
    out = out.reshape(shape)
    return out[()] if out.ndim == 0 else out


def cdf(u: ArrayLike, v: ArrayLike, family: Family, delta: Any, theta: Any) -> Any:
    """The copula C(u, v) of a BB family.

    C(u, v) = phi^-1(phi(u) + phi(v)), phi being the family's generator, in closed form.

    Parameters
    ----------
    u, v : array_like
        Points in [0, 1]; u, v, delta and theta broadcast against one another. A point
        outside the square, or NaN, gives NaN.
    family : str or int
        "BB1", "BB2", "BB3", "BB6", "BB7" (any case) or its code.
    delta, theta : float or array_like
        The family's parameters, each in its range (see `rvs`).

    Returns
    -------
    float or ndarray
        A float where every argument is a single number, else an array of the broadcast
        shape.

    Raises
    ------
    ValueError
        An unknown family, a parameter outside its range, non-numeric `u` or `v`, or
        arguments that do not broadcast.

    See Also
    --------
    pdf, logpdf : The copula's density.
    BBFit.cdf : The copula of a fit.
    cumulon.empirical_copula : The empirical copula of data.

    Examples
    --------
    >>> from cumulon import bb
    >>> bb.cdf(0.5, 0.5, "BB1", delta=1.5, theta=1.0)
    0.3864882095...
    >>> bb.cdf([0.25, 0.5, 1.0], 0.5, "bb1", 1.5, 1.0)
    array([0.22864955, 0.38648821, 0.5       ])
    """
    return _copula(0, u, v, family, delta, theta)


def pdf(u: ArrayLike, v: ArrayLike, family: Family, delta: Any, theta: Any) -> Any:
    """The copula density c(u, v) of a BB family.

    The density is 0 on the edges of the square.

    Parameters
    ----------
    u, v : array_like
        Points in [0, 1], broadcast with delta and theta; outside the square, or NaN, NaN.
    family : str or int
        "BB1", "BB2", "BB3", "BB6", "BB7" (any case) or its code.
    delta, theta : float or array_like
        The family's parameters, each in its range (see `rvs`).

    Returns
    -------
    float or ndarray
        As for `cdf`.

    Raises
    ------
    ValueError
        As for `cdf`.

    See Also
    --------
    cdf, logpdf

    Examples
    --------
    >>> from cumulon import bb
    >>> bb.pdf(0.5, [0.25, 0.5], "BB1", 1.5, 1.0)
    array([1.04021541, 1.63801329])
    """
    return _copula(1, u, v, family, delta, theta)


def logpdf(u: ArrayLike, v: ArrayLike, family: Family, delta: Any, theta: Any) -> Any:
    """The log of the copula density, ln c(u, v), of a BB family.

    Formed in logs: finite in the corners where the density under- or overflows; -inf on
    the edges.

    Parameters
    ----------
    u, v : array_like
        Points in [0, 1], broadcast with delta and theta; outside the square, or NaN, NaN.
    family : str or int
        "BB1", "BB2", "BB3", "BB6", "BB7" (any case) or its code.
    delta, theta : float or array_like
        The family's parameters, each in its range (see `rvs`).

    Returns
    -------
    float or ndarray
        As for `cdf`.

    Raises
    ------
    ValueError
        As for `cdf`.

    See Also
    --------
    cdf, pdf

    Examples
    --------
    >>> from cumulon import bb
    >>> bb.logpdf(0.5, [0.25, 0.5], "BB1", 1.5, 1.0)
    array([0.03942781, 0.4934841 ])
    >>> bb.logpdf(0.0, 0.5, "BB1", 1.5, 1.0)
    -inf
    """
    return _copula(2, u, v, family, delta, theta)


def _dependence(family: Family, delta: Any, theta: Any) -> Tuple[Any, Any, Any]:
    code, d, t = _parameters(family, delta, theta)
    db, tb = _broadcast(delta=d, theta=t)
    out = np.empty((3,) + db.shape)
    fn = _core("cumulon_bb_dependence")
    for idx in np.ndindex(db.shape):
        tau, lower, upper = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        _raise_for(fn(code, float(db[idx]), float(tb[idx]), ctypes.byref(tau),
                      ctypes.byref(lower), ctypes.byref(upper)))
        out[(slice(None),) + idx] = (tau.value, lower.value, upper.value)
    if db.ndim == 0:
        return float(out[0]), float(out[1]), float(out[2])
    return out[0], out[1], out[2]


def kendall_tau(family: Family, delta: Any, theta: Any) -> Any:
    """Kendall's tau of a BB copula.

    Parameters
    ----------
    family : str or int
        "BB1", "BB2", "BB3", "BB6", "BB7" (any case) or its code.
    delta, theta : float or array_like
        The family's parameters in its range (see `rvs`), broadcast against each other.

    Returns
    -------
    float or ndarray
        A float for single numbers, else an array of the broadcast shape.

    Raises
    ------
    ValueError
        An unknown family, a parameter outside its range, or parameters that do not
        broadcast.

    See Also
    --------
    tail_dependence
    cumulon.kendall_tau : Kendall's tau-b of data.

    Notes
    -----
    BB1 has the closed form tau = 1 - 2 / (delta (theta + 2)); for the others tau = 1 + 4
    times the integral over (0, 1) of phi / phi', by quadrature, to about 1e-13.

    Examples
    --------
    >>> from cumulon import bb
    >>> bb.kendall_tau("BB1", 1.5, 1.0)
    0.5555555555555556
    >>> bb.kendall_tau("BB7", [1.0, 2.0], 1.5)
    array([0.42857143, 0.54285714])
    """
    return _dependence(family, delta, theta)[0]


class TailDependence(NamedTuple):
    """The lower and upper tail dependence coefficients of a copula.

    A named pair: it unpacks as ``lower, upper``.

    Attributes
    ----------
    lower, upper : float or ndarray
        lambda_L and lambda_U (see `tail_dependence`).

    Examples
    --------
    >>> from cumulon import bb
    >>> lower, upper = bb.tail_dependence("BB1", 1.5, 1.0)
    >>> bb.tail_dependence("BB1", 1.5, 1.0).upper
    0.41259894803...
    """
    lower: Any
    upper: Any


def tail_dependence(family: Family, delta: Any, theta: Any) -> TailDependence:
    """The tail dependence coefficients of a BB copula.

    lambda_L = lim C(u, u) / u (u to 0) and lambda_U = lim (1 - 2u + C(u, u)) / (1 - u)
    (u to 1).

    Parameters
    ----------
    family : str or int
        "BB1", "BB2", "BB3", "BB6", "BB7" (any case) or its code.
    delta, theta : float or array_like
        The family's parameters in its range (see `rvs`), broadcast against each other.

    Returns
    -------
    TailDependence
        A named pair (lower, upper).

    Raises
    ------
    ValueError
        As for `kendall_tau`.

    See Also
    --------
    kendall_tau

    Examples
    --------
    >>> from cumulon import bb
    >>> bb.tail_dependence("BB1", delta=1.5, theta=1.0)
    TailDependence(lower=0.62996052494..., upper=0.41259894803...)
    """
    _, lower, upper = _dependence(family, delta, theta)
    return TailDependence(lower, upper)


# ---- fitting -----------------------------------------------------------------------------

class BBFit:
    """A BB family fitted by maximum pseudo-likelihood.

    What `fit` returns for one family (and each row of a `BBFitTable`). It keeps read-only
    float64 copies of the data it was fitted to, so `gof` can test it without them;
    pickling keeps them.

    Attributes
    ----------
    family : str
        "BB1", ..., "BB7".
    code : int
        The family's code, 1, 2, 3, 6 or 7.
    delta, theta : float
        The estimates.
    se_delta, se_theta : float
        Their standard errors, rank-corrected: the sandwich variance of maximum
        pseudo-likelihood (Genest, Ghoudi and Rivest 1995), which counts the variability of
        the ranks as well as that of the scores (NaN where the information is not positive
        definite).
    covariance : ndarray of shape (2, 2)
        Of (delta, theta), on the same terms.
    loglik, aic : float
        The pseudo-log-likelihood at the estimates and 2 * 2 - 2 * loglik.
    tau, lower, upper : float
        Kendall's tau and the tail dependence coefficients of the fitted copula.
    x, y : ndarray
        The data fitted (read-only float64 copies).
    n : int
        The points fitted.
    at_boundary : bool
        An estimate lies at the edge of its range (or beyond 100), where the standard errors
        do not hold.
    evaluations : int
        Of the log-likelihood.

    See Also
    --------
    fit, gof

    Examples
    --------
    >>> from cumulon import bb
    >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
    >>> f = bb.fit(uv[:, 0], uv[:, 1], family="BB1")
    >>> f
    BBFit(BB1: delta = 1.50387 (se 0.114), theta = 1.13739 (se 0.215), loglik = 256.31,
          AIC = -508.62, tau = 0.5761, tails = 0.6668 / 0.4145, n = 500)
    >>> f.n, f.x.flags.writeable
    (500, False)
    """

    def __init__(self, code: int, raw: _native.BBFitResult, x: Float64Array,
                 y: Float64Array) -> None:
        self.code = code
        self.family: str = _NAMES[code]
        self.delta: float = raw.delta
        self.theta: float = raw.theta
        self.se_delta: float = raw.se_delta
        self.se_theta: float = raw.se_theta
        self.covariance: Float64Array = np.array(
            [[raw.se_delta ** 2, raw.covariance], [raw.covariance, raw.se_theta ** 2]])
        self.loglik: float = raw.loglik
        self.aic: float = raw.aic
        self.tau: float = raw.tau
        self.lower: float = raw.lower
        self.upper: float = raw.upper
        self.x: Float64Array = x
        self.y: Float64Array = y
        self.n: int = x.size
        self.at_boundary: bool = bool(raw.at_boundary)
        self.evaluations: int = raw.evaluations

    def __setstate__(self, state: Dict[str, Any]) -> None:
        # An unpickled array is writeable again; the kept data stay as fitted.
        self.__dict__.update(state)
        for name in ("x", "y"):
            getattr(self, name).flags.writeable = False

    def get_params(self) -> Dict[str, Any]:
        """The family and its estimates, as a dict.

        Returns
        -------
        dict
            ``{"family": ..., "delta": ..., "theta": ...}``.

        Examples
        --------
        >>> from cumulon import bb
        >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
        >>> bb.fit(uv, family="BB1").get_params()
        {'family': 'BB1', 'delta': 1.50386830..., 'theta': 1.13738562...}
        """
        return {"family": self.family, "delta": self.delta, "theta": self.theta}

    def cdf(self, u: ArrayLike, v: ArrayLike) -> Any:
        """The fitted copula at (u, v).

        Parameters
        ----------
        u, v : array_like
            Points in [0, 1], broadcast against each other.

        Returns
        -------
        float or ndarray

        See Also
        --------
        cumulon.bb.cdf : The same for any parameters.

        Examples
        --------
        >>> from cumulon import bb
        >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
        >>> bb.fit(uv, family="BB1").cdf(0.5, 0.5)
        0.39187565...
        """
        return cdf(u, v, self.code, self.delta, self.theta)

    def pdf(self, u: ArrayLike, v: ArrayLike) -> Any:
        """The fitted copula density at (u, v).

        Parameters
        ----------
        u, v : array_like
            Points in [0, 1], broadcast against each other.

        Returns
        -------
        float or ndarray

        See Also
        --------
        cumulon.bb.pdf : The same for any parameters.
        """
        return pdf(u, v, self.code, self.delta, self.theta)

    def logpdf(self, u: ArrayLike, v: ArrayLike) -> Any:
        """The fitted copula's log-density at (u, v).

        Parameters
        ----------
        u, v : array_like
            Points in [0, 1], broadcast against each other.

        Returns
        -------
        float or ndarray

        See Also
        --------
        cumulon.bb.logpdf : The same for any parameters.
        """
        return logpdf(u, v, self.code, self.delta, self.theta)

    def rvs(self, n: int, random_state: RandomState = None, workers: Workers = 1
            ) -> Float64Array:
        """A sample of the fitted copula.

        Parameters
        ----------
        n : int
            The number of points.
        random_state : None, int or numpy.random.Generator, optional
            As for `cumulon.bb.rvs`.
        workers : int or "all", optional
            Threads of the host core; the sample does not depend on their number.

        Returns
        -------
        ndarray of shape (n, 2)

        See Also
        --------
        cumulon.bb.rvs : The same for any parameters.

        Examples
        --------
        >>> from cumulon import bb
        >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
        >>> bb.fit(uv, family="BB1").rvs(2, random_state=3)
        array([[0.84522142, 0.74291244],
               [0.32673175, 0.94216846]])
        """
        return rvs(n, self.code, self.delta, self.theta, random_state, workers)

    def _row(self) -> str:
        flag = " (at a boundary)" if self.at_boundary else ""
        return (f"{self.family}: delta = {self.delta:.6g} (se {self.se_delta:.3g}), "
                f"theta = {self.theta:.6g} (se {self.se_theta:.3g}), loglik = "
                f"{self.loglik:.6g}, AIC = {self.aic:.6g}, tau = {self.tau:.4f}, tails = "
                f"{self.lower:.4f} / {self.upper:.4f}{flag}")

    def __repr__(self) -> str:
        return f"BBFit({self._row()}, n = {self.n})"


class BBFitTable(List[BBFit]):
    """Fits of several families, sorted by AIC (the best first).

    What `fit` returns for several families: a list of `BBFit`, whose fits share one copy
    of the data. Its repr is a table, the best fit marked with ``*``.

    See Also
    --------
    fit, BBFit

    Examples
    --------
    >>> from cumulon import bb
    >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
    >>> table = bb.fit(uv, family=["BB1", "BB7"])
    >>> table
    BB copula fits to 500 points, by AIC (* the best):
      family      delta        se      theta        se      loglik         AIC     tau  lower  upper
    * BB7        1.9987      0.24     1.7256     0.154     257.219    -510.439  0.5616  0.707  0.506
      BB1        1.5039     0.114     1.1374     0.215      256.31     -508.62  0.5761  0.667  0.414
    >>> [f.family for f in table]
    ['BB7', 'BB1']
    """

    @property
    def best(self) -> BBFit:
        """The fit with the smallest AIC (the first)."""
        return self[0]

    def __repr__(self) -> str:
        if not self:
            return "BBFitTable([])"
        lines = [f"BB copula fits to {self[0].n} points, by AIC (* the best):",
                 f"  {'family':6} {'delta':>10} {'se':>9} {'theta':>10} {'se':>9} "
                 f"{'loglik':>11} {'AIC':>11} {'tau':>7} {'lower':>6} {'upper':>6}"]
        for k, f in enumerate(self):
            mark = "*" if k == 0 else " "
            lines.append(f"{mark} {f.family:6} {f.delta:10.5g} {f.se_delta:9.3g} "
                         f"{f.theta:10.5g} {f.se_theta:9.3g} {f.loglik:11.6g} {f.aic:11.6g} "
                         f"{f.tau:7.4f} {f.lower:6.3f} {f.upper:6.3f}"
                         + ("  (at a boundary)" if f.at_boundary else ""))
        return "\n".join(lines)


def _families(family: Union[Family, Sequence[Family]]) -> List[int]:
    if isinstance(family, str) and family.lower() == "all":
        return [row["code"] for row in _TABLE]
    if isinstance(family, (str, int, np.integer)):
        return [_family(family)[0]]
    try:
        chosen = list(family)
    except TypeError:
        raise ValueError(f"'family' must be \"all\", a family or a list of them, "
                         f"not {family!r}") from None
    if not chosen:
        raise ValueError("'family' must name at least one family")
    codes: List[int] = []
    for f in chosen:
        c = _family(f)[0]
        if c not in codes:
            codes.append(c)
    return codes


def _data(x: ArrayLike, y: Optional[ArrayLike]) -> Tuple[Float64Array, Float64Array]:
    if y is None:
        m = np.asarray(x)
        if m.ndim != 2 or m.shape[1] != 2:
            raise ValueError("'x' must be an (n, 2) array when 'y' is not given")
        x, y = m[:, 0], m[:, 1]
    a, b = pair(x, y, 2)
    if not (np.isfinite(a).all() and np.isfinite(b).all()):
        raise ValueError("'x' and 'y' must be finite")
    return a, b


def _kept(a: Float64Array) -> Float64Array:
    """A read-only copy of data a fit keeps: changing the caller's array cannot change what
    the fit (and a goodness-of-fit test of it) was computed from.
    """
    a = np.array(a, dtype=np.float64)
    a.flags.writeable = False
    return a


def fit(x: ArrayLike, y: Optional[ArrayLike] = None,
        family: Union[Family, Sequence[Family]] = "all") -> Union[BBFit, BBFitTable]:
    """Fit BB copula families by maximum pseudo-likelihood.

    The data are taken to their pseudo-observations R_i / (n + 1) (mid-ranks for ties), so
    only their ranks matter. Each family's fit starts from the inversions of the data's
    Kendall's tau and tail dependence and stays inside the family's range. The standard
    errors are rank-corrected (see `BBFit`).

    Parameters
    ----------
    x, y : array_like
        Paired finite values, at least 2, neither constant; or x an (n, 2) array and y
        None.
    family : str, int or sequence, optional
        "all" (the default), one family, or a list of families.

    Returns
    -------
    BBFit or BBFitTable
        One fit for one family; for several (or a list of one), a list of fits sorted by
        AIC whose ``best`` is the first. Each keeps a read-only copy of the data.

    Raises
    ------
    ValueError
        Naming the argument at fault: an unknown family or an empty list, lengths that
        differ, fewer than 2 points, a value that is not finite, or a constant `x` or `y`.
    KeyboardInterrupt
        Ctrl-C stops a fit between the optimiser's iterations.

    Warns
    -----
    RuntimeWarning
        When the data's Kendall's tau-b is negative: the BB families model positive
        dependence only (fit x and -y for the rotated copula).

    See Also
    --------
    gof : Test the fit.
    kendall_tau, tail_dependence : The fitted copula's dependence.

    Examples
    --------
    >>> from cumulon import bb
    >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
    >>> f = bb.fit(uv[:, 0], uv[:, 1], family="BB1")
    >>> round(f.delta, 3), round(f.se_delta, 3)
    (1.504, 0.114)
    >>> table = bb.fit(uv)                    # all five families
    >>> [f.family for f in table]
    ['BB7', 'BB1', 'BB3', 'BB2', 'BB6']
    """
    codes = _families(family)
    a, b = _data(x, y)
    kept = _kept(a), _kept(b)  # one copy, shared by the fits of a table
    fits = []
    for code in codes:
        raw = _native.BBFitResult()
        _raise_for(_interruptible("cumulon_bb_fit", (code, a, b, a.size), (ctypes.byref(raw),)))
        fits.append(BBFit(code, raw, *kept))
    if _data_tau(a, b) < 0:
        warnings.warn(RULES["bb_families"]["negative_dependence"], RuntimeWarning, stacklevel=2)
    if len(codes) == 1 and not isinstance(family, (list, tuple)):
        return fits[0]
    return BBFitTable(sorted(fits, key=lambda f: (math.isnan(f.aic), f.aic)))


class GofResult(tuple):
    """The outcome of a goodness-of-fit test, as scipy's results.

    It unpacks as ``statistic, pvalue``; the rest are attributes. It pickles.

    Attributes
    ----------
    statistic : float
        S_n, the Cramer-von Mises distance between the empirical copula of the
        pseudo-observations and the fitted copula at the pseudo-observations.
    pvalue : float
        (1 + #{S* >= S_n}) / (n_boot + 1) over the parametric bootstrap.
    fit : BBFit
        The family fitted to the data.
    n_boot : int
        The bootstrap replicates.

    See Also
    --------
    gof

    Examples
    --------
    >>> from cumulon import bb
    >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
    >>> result = bb.gof(bb.fit(uv, family="BB1"), n_boot=50, random_state=1)
    >>> result
    GofResult(statistic=0.01105692585..., pvalue=0.6862745098..., family='BB1', n_boot=50)
    >>> statistic, pvalue = result
    >>> result.fit.family, result.n_boot
    ('BB1', 50)
    """

    fit: BBFit
    n_boot: int

    def __new__(cls, statistic: float, pvalue: float, fit: BBFit, n_boot: int) -> "GofResult":
        values: Any = (statistic, pvalue)
        self = super().__new__(cls, values)
        self.fit = fit
        self.n_boot = n_boot
        return self

    @property
    def statistic(self) -> float:
        """S_n, the Cramer-von Mises distance."""
        return float(self[0])

    @property
    def pvalue(self) -> float:
        """The bootstrap p-value."""
        return float(self[1])

    def __reduce__(self) -> Tuple[Any, ...]:
        return (GofResult, (self[0], self[1], self.fit, self.n_boot))

    def __repr__(self) -> str:
        return (f"GofResult(statistic={self[0]!r}, pvalue={self[1]!r}, "
                f"family={self.fit.family!r}, n_boot={self.n_boot})")


def gof(result: Union[BBFit, BBFitTable, Family], x: Optional[ArrayLike] = None,
        y: Optional[ArrayLike] = None,
        n_boot: int = 200, random_state: RandomState = None, workers: Workers = 1
        ) -> GofResult:
    """The Cramer-von Mises goodness-of-fit test of a BB family, by parametric bootstrap.

    The statistic S_n is the Cramer-von Mises distance between the empirical copula of the
    pseudo-observations and the fitted copula at the pseudo-observations. Each replicate
    simulates n points from the fit, refits and recomputes the statistic.

    Parameters
    ----------
    result : BBFit, BBFitTable or family
        The fit whose family is tested (a table: its best); a family name or code also
        does, with the data.
    x, y : array_like, optional
        The data (or x an (n, 2) array and y None). Without them a fit's own data, kept
        when it was fitted, are tested. Given with a fit, they must be as many points as it
        was fitted to (pass the data that were fitted); a family name or code needs them.
        Give `n_boot` and the others by keyword: the second argument is `x`.
    n_boot : int, optional
        Bootstrap replicates, 1 to 2^31 - 1.
    random_state : None, int or numpy.random.Generator, optional
        As for `rvs`.
    workers : int or "all", optional
        Threads of the host core.

    Returns
    -------
    GofResult
        ``statistic, pvalue`` and the attributes ``fit`` (the family refitted to the data
        tested, keeping them) and ``n_boot``.

    Raises
    ------
    ValueError
        `result` neither a fit nor a family, an empty table, a family without data, data
        of another length than the fit's, or a bad `n_boot`, `random_state` or `workers`;
        and the errors of `fit` for the data.
    KeyboardInterrupt
        Ctrl-C stops the bootstrap between replicates (and within a refit), every worker
        thread joined.

    See Also
    --------
    fit
    cumulon.empirical_copula : The empirical copula the statistic compares with.

    Notes
    -----
    The p-value is (1 + #{S* >= S_n}) / (n_boot + 1). With ties in the data, a replicate
    takes the data's pseudo-observations in the order of its simulated values, so it has
    the data's ties (a sample without them would lie closer to its fit than tied data can,
    and every true family would be rejected). Replicate r draws from its own stream of the
    seed, so the p-value does not depend on the number of workers; it is the same as the R
    package's ``bb_gof(fit, seed = ...)`` and depreport's ``--gof`` for the same seed.

    Examples
    --------
    >>> from cumulon import bb
    >>> uv = bb.rvs(500, "BB1", delta=1.5, theta=1.0, random_state=1)
    >>> f = bb.fit(uv[:, 0], uv[:, 1], family="BB1")
    >>> statistic, pvalue = bb.gof(f, n_boot=50, random_state=1)
    >>> round(statistic, 5), round(pvalue, 4)
    (0.01106, 0.6863)

    The data passed again, or a family name with the data, give the same test:

    >>> bb.gof(f, uv[:, 0], uv[:, 1], n_boot=50, random_state=1).pvalue == pvalue
    True
    >>> bb.gof("BB1", uv, n_boot=50, random_state=1, workers=2).pvalue == pvalue
    True
    """
    if isinstance(result, BBFitTable):
        if not result:
            raise ValueError("'result' is an empty table")
        result = result.best
    if isinstance(result, BBFit):
        code = result.code
    elif isinstance(result, (str, int, np.integer)) and not isinstance(result, bool):
        try:
            code = _family(result)[0]
        except ValueError:
            raise ValueError(f"'result' must be a BBFit or a family, not {result!r}") from None
    else:
        raise ValueError(f"'result' must be a BBFit or a family, not {type(result).__name__}")
    if x is None:
        if not isinstance(result, BBFit):
            raise ValueError("'x' must be given when 'result' is a family: only a fit keeps "
                             "its data")
        if y is not None:
            raise ValueError("'x' must be given with 'y'")
        a, b = result.x, result.y
    else:
        a, b = _data(x, y)
        if isinstance(result, BBFit) and result.n != a.size:
            raise ValueError(f"'x' holds {a.size} points, the fit {result.n}: pass the data "
                             "that were fitted")
    n_boot = whole(n_boot, "n_boot", 1)
    seed = _seed(random_state)
    threads = _threads(workers)
    raw = _native.BBGofResult()
    _raise_for(_interruptible("cumulon_bb_gof",
                              (code, a, b, a.size, n_boot, seed, threads, _solve()),
                              (ctypes.byref(raw),)))
    kept = (a, b) if x is None else (_kept(a), _kept(b))
    return GofResult(raw.statistic, raw.p_value, BBFit(code, raw.fit, *kept), n_boot)


__all__ = ["rvs", "cdf", "pdf", "logpdf", "kendall_tau", "tail_dependence", "fit", "gof",
           "BBFit", "BBFitTable", "GofResult", "TailDependence"]
