"""Kernel regression through the host core (hosts/native/kernel_regression.h), which calls
smoothel's kreg: Nadaraya-Watson estimates and local linear fits, a bandwidth per predictor,
the cross-validated bandwidth, and the points without weight found, counted and given their
reason before kreg sees them. This module checks, converts and presents; the prediction
points go to the core in chunks (interruptible, with progress, on several threads)."""

from __future__ import annotations

import ctypes
import math
import warnings
from typing import Any, Dict, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _native, _parallel
from ._checks import ArrayLike, Float64Array, points, scalar, vector
from ._rules import RULES, kernel_code, kernel_name

_ZERO = RULES["zero_weight_sum"]

# Chunks of prediction points: each core call lays out the whole training set first (sorted
# by its first coordinate), so a chunk holds at least 1024 points (that then costs a few per
# cent) or 2^26 pair evaluations where n is small; and at least 4 chunks per worker, so that
# the threads share the work evenly. An interrupt or a progress line waits for one chunk.
_PAIRS_PER_CHUNK = 1 << 26
_MIN_POINTS_PER_CHUNK = 1024
_CHUNKS_PER_WORKER = 4

# The core's reason codes (CUMULON_POINT_*) and statuses (CUMULON_HOST_*).
_NO_SUPPORT, _UNDERFLOW, _RESCALED, _NOT_FINITE, _SINGULAR, _REASONS = 1, 2, 3, 4, 5, 6
_BAD_ARGUMENT, _NO_MEMORY, _INTERRUPTED = 1, 2, 3
_CV_CONSTANT, _CV_NO_WEIGHT = 1, 2

Bandwidth = Union[float, str, ArrayLike, None]


class ZeroWeightWarning(RuntimeWarning):
    """Some prediction points have no estimate (NaN).

    Their kernel weights sum to zero, or, for a local linear fit, the weighted predictors
    around them do not span the fit. One warning per call, with the count; a subclass of
    RuntimeWarning.

    See Also
    --------
    kernel_regression, Estimates

    Examples
    --------
    >>> import warnings
    >>> import cumulon
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     est = cumulon.kernel_regression([0.0, 0.5, 1.0], [0.0, 1.0, 2.0], [0.5, 3.0],
    ...                                     bandwidth=0.6, kernel="epanechnikov")
    >>> est, est.zero_weight, caught[0].category.__name__
    (Estimates([ 1., nan]), array([1]), 'ZeroWeightWarning')
    """


class Estimates(np.ndarray):
    """The estimates of a kernel regression: a float64 array with what they were computed with.

    Indexing, copies and pickling keep the attributes; arithmetic and reductions give plain
    arrays and numbers (est * 2 is no estimate at that bandwidth).

    Attributes
    ----------
    bandwidth : float or ndarray
        The bandwidth used: a number, or one per predictor.
    h : float
        The h handed to kreg on the scaled predictors.
    kernel : str
        The kernel's name.
    degree : int
        The degree of the fit, 0 or 1.
    zero_weight : ndarray of intp
        The indices of the points whose weights summed to zero (NaN).
    singular : ndarray of intp
        For a local linear fit, the indices of those where the fit is singular (NaN).
    selected : bool
        Whether the bandwidth was cross-validated.

    See Also
    --------
    kernel_regression, KernelRegression.predict

    Examples
    --------
    >>> import numpy as np
    >>> import cumulon
    >>> x = np.linspace(0, 1, 11)
    >>> est = cumulon.kernel_regression(x, x ** 2, [0.25, 0.5], bandwidth=0.2,
    ...                                 kernel="epanechnikov")
    >>> est
    Estimates([0.07136364, 0.256     ])
    >>> est.bandwidth, est.kernel, est.degree, est.selected
    (0.2, 'epanechnikov', 0, False)
    >>> type(est * 2).__name__
    'ndarray'
    """

    _META = ("bandwidth", "h", "kernel", "degree", "zero_weight", "singular", "selected")
    bandwidth: Union[float, Float64Array]
    h: float
    kernel: str
    degree: int
    zero_weight: npt.NDArray[np.intp]
    singular: npt.NDArray[np.intp]
    selected: bool

    def __array_finalize__(self, obj: Any) -> None:
        for k in self._META:
            setattr(self, k, getattr(obj, k, None))

    def __array_wrap__(self, obj: np.ndarray, context: Any = None,
                       return_scalar: bool = False) -> Any:
        # A ufunc's result (est * 2, np.log(est)) or a reduction is a plain array or number,
        # as masked arrays' own metadata is not carried through arithmetic either.
        plain = obj.view(np.ndarray)
        return plain[()] if plain.ndim == 0 else plain

    def __reduce__(self) -> Tuple[Any, ...]:
        base: Tuple[Any, ...] = super().__reduce__()  # type: ignore[assignment]
        return base[0], base[1], (base[2], {k: getattr(self, k) for k in self._META})

    def __setstate__(self, state: Any) -> None:
        base, meta = state
        super().__setstate__(base)
        for k, v in meta.items():
            setattr(self, k, v)


def _columns(m: Float64Array) -> Float64Array:
    """A (rows, ndim) matrix as the core takes it: column-major, contiguous."""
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


def _prediction_points(xpred: ArrayLike, ndim: int) -> Float64Array:
    xp = points(xpred, "xpred")
    if xp.ndim == 1:
        xp = xp.reshape(-1, 1) if ndim == 1 else xp.reshape(1, -1)
    if xp.shape[1] != ndim:
        raise ValueError(f"'xpred' must have {ndim} column(s), as 'x' has")
    return xp


def _degree(degree: Any) -> int:
    if isinstance(degree, (bool, np.bool_)) or degree not in (0, 1):
        raise ValueError(f"'degree' must be 0 (local constant) or 1 (local linear), "
                         f"not {degree!r}")
    return int(degree)


def _positive_bandwidth(b: float, name: str) -> float:
    if not b > 0 or not b * b > 0 or not math.isfinite(b * b):
        raise ValueError(f"'{name}' must be positive, with a finite positive square")
    return b


def _kreg_pointer() -> Any:
    """smoothel's kreg as the core's function pointer type."""
    return ctypes.cast(_native.lib("smoothel").kreg, _native.KREG_FN)


def _options(code: int, degree: int, threads: int) -> _native.KregOptions:
    o = _native.KregOptions()
    _native.lib("cumulon_host").cumulon_kreg_options_init(ctypes.byref(o))
    o.kernel, o.degree, o.threads, o.kreg = code, degree, threads, _kreg_pointer()
    return o


def _fail(status: int, what: str) -> None:
    if status == _INTERRUPTED:
        raise KeyboardInterrupt
    if status == _NO_MEMORY:
        raise MemoryError(f"{what}: not enough memory (or no thread could be started)")
    if status != 0:  # the checks here leave nothing for the core to refuse
        raise ValueError(f"{what}: the host core refused the arguments (status {status})")


class _Choice:
    """A bandwidth as the core takes it: the scale each column is divided by (None: the
    columns as they are), kreg's h on that scale, and the bandwidth a user reads (a number,
    or one per predictor)."""

    def __init__(self, scale: Optional[Float64Array], h: float,
                 bandwidth: Union[float, Float64Array], selected: bool,
                 score: float = math.nan) -> None:
        self.scale, self.h, self.bandwidth, self.selected = scale, h, bandwidth, selected
        self.score = score


def _cross_validate(x: Float64Array, y: Float64Array, code: int,
                    workers: _parallel.Workers, degree: int = 0) -> _Choice:
    from ._ranks import _interruptible  # Ctrl-C during one long core call
    n, ndim = x.shape
    if n < 2:
        raise ValueError("'x' must hold at least 2 rows to cross-validate a bandwidth")
    o = _options(code, degree, _parallel.worker_count(workers))
    scale = np.empty(ndim)
    result = _native.CvResult()
    with _interruptible(o) as stop:  # type: ignore[arg-type]
        status = _native.lib("cumulon_host").cumulon_bandwidth_cv(
            _columns(x), y, n, ndim, ctypes.byref(o), scale, ctypes.byref(result))
    if stop.requested:
        raise KeyboardInterrupt
    _fail(status, "select_bandwidth")
    if result.flags & _CV_CONSTANT:
        raise ValueError("'x' is constant: there is no scale to choose a bandwidth on"
                         if ndim == 1 else
                         "'x' has a constant column: there is no scale to choose a bandwidth on")
    if result.flags & _CV_NO_WEIGHT:
        raise ValueError("no candidate bandwidth gives every held-out row a weight"
                         + (" and enough points in reach to fit a line" if degree == 1 else "")
                         + ": the predictors are too sparse to cross-validate")
    b = float(result.bandwidth)
    if ndim == 1:  # scale 1: the column as it is, h = b^2 (kreg's bits for a bandwidth b)
        return _Choice(None, b * b, b, True, float(result.score))
    return _Choice(scale, b * b, b * scale, True, float(result.score))


def _choose(x: Float64Array, y: Float64Array, code: int, bandwidth: Bandwidth,
            h: Optional[float], workers: _parallel.Workers, degree: int = 0) -> _Choice:
    """The bandwidth argument in the core's terms: a number (one for every predictor), one
    number per predictor, "cv" (cross-validating the fit of `degree`), or h itself."""
    ndim = x.shape[1]
    if bandwidth is not None and h is not None:
        raise ValueError("give 'bandwidth' or 'h', not both")
    if isinstance(bandwidth, str):
        if bandwidth != RULES["bandwidth"]["select"]:
            raise ValueError(f"'bandwidth' must be a number, one per predictor, or \"cv\", "
                             f"not {bandwidth!r}")
        return _cross_validate(x, y, code, workers, degree)
    if h is not None:
        v = scalar(h, "h")
        if not v > 0:
            raise ValueError("'h' must be positive")
        return _Choice(None, v, math.sqrt(v), False)
    if bandwidth is None:
        raise ValueError("give 'bandwidth' (a number, one per predictor, or \"cv\") or 'h'")
    if np.ndim(bandwidth) == 0:
        b = _positive_bandwidth(scalar(bandwidth, "bandwidth"), "bandwidth")
        return _Choice(None, b * b, b, False)
    per = vector(bandwidth, "bandwidth", finite=True)
    if per.size != ndim:
        raise ValueError(f"'bandwidth' must be a single number or one per predictor ({ndim})")
    for b in per:
        _positive_bandwidth(float(b), "bandwidth")
    # Each column on its own bandwidth: the columns divided by theirs, kreg's h = 1 on them.
    return _Choice(per, 1.0, per.copy(), False)


def _estimate(x: Float64Array, y: Float64Array, xp: Float64Array, code: int, degree: int,
              choice: _Choice, workers: _parallel.Workers,
              progress: _parallel.Progress, label: str) -> Estimates:
    n, ndim = x.shape
    npred = xp.shape[0]
    est = np.full(npred, np.nan)
    reasons = np.zeros(npred, np.int32)
    xs = _columns(x)
    core = _native.lib("cumulon_host").cumulon_kernel_estimates
    kreg = _kreg_pointer()
    per_chunk = min(max(_MIN_POINTS_PER_CHUNK, _PAIRS_PER_CHUNK // max(1, n * ndim)),
                    -(-npred // (_CHUNKS_PER_WORKER * _parallel.worker_count(workers))))

    def piece(a: int, b: int) -> None:
        o = _native.KregOptions()
        _native.lib("cumulon_host").cumulon_kreg_options_init(ctypes.byref(o))
        o.kernel, o.degree, o.threads, o.kreg = code, degree, 1, kreg
        part, why = np.empty(b - a), np.empty(b - a, np.int32)
        status = core(xs, y, n, ndim, _columns(xp[a:b]), b - a, choice.scale, choice.h,
                      ctypes.byref(o), part, why, None)
        _fail(status, label)
        est[a:b], reasons[a:b] = part, why

    _parallel.run(piece, _parallel.chunks(npred, per_chunk), workers, progress, label)
    result = est.view(Estimates)
    result.bandwidth = choice.bandwidth
    result.h = choice.h
    result.kernel = kernel_name(code)
    result.degree = degree
    result.zero_weight = np.flatnonzero((reasons == _NO_SUPPORT) | (reasons == _UNDERFLOW))
    result.singular = np.flatnonzero(reasons == _SINGULAR)
    result.selected = choice.selected
    return result


def _warn(result: Estimates, code: int, stacklevel: int) -> None:
    """One warning for the whole call, with the count of points without an estimate."""
    zero, singular = result.zero_weight, result.singular
    if not zero.size and not singular.size:
        return
    infinite = next(t["support"] == "infinite" for t in RULES["kernels"]["table"]
                    if t["code"] == code)
    parts: List[str] = []
    if zero.size:
        first = ", ".join(str(i) for i in zero[:5]) + (", ..." if zero.size > 5 else "")
        why = _ZERO["reason_gaussian"] if infinite else _ZERO["reason_compact"]
        parts.append(f"kernel weights sum to zero at {zero.size} prediction point(s) "
                     f"({first}): {why}")
    if singular.size:
        first = ", ".join(str(i) for i in singular[:5]) + (", ..." if singular.size > 5 else "")
        parts.append(f"the local linear fit is singular at {singular.size} prediction "
                     f"point(s) ({first}): the weighted predictors there do not span a line "
                     "(plane, ...)")
    warnings.warn("; ".join(parts) + "; they are NaN, every other point is estimated",
                  ZeroWeightWarning, stacklevel=stacklevel)


def select_bandwidth(x: ArrayLike, y: ArrayLike, kernel: str = RULES["kernels"]["default"],
                     workers: _parallel.Workers = 1,
                     degree: int = 0) -> Union[float, Float64Array]:
    """The bandwidth chosen by least-squares leave-one-out cross-validation.

    Of the fit of `degree` itself, 0 local constant (Nadaraya-Watson) or 1 local linear
    (host_rules.json, bandwidth.cv.core), as every host chooses it.

    Parameters
    ----------
    x : array_like
        (n, ndim) training points, or a vector for one predictor; finite.
    y : array_like
        n responses, finite.
    kernel : str, optional
        A name or alias of host_rules.json (case-insensitive; a prefix naming one kernel).
    workers : int or "all", optional
        Threads; the choice does not depend on their number.
    degree : {0, 1}, optional
        The fit whose leave-one-out error is minimised: 0 local constant, 1 local linear.

    Returns
    -------
    float or ndarray
        One predictor: a number in its units. Several: one bandwidth per predictor (factor *
        standard deviation).

    Raises
    ------
    ValueError
        Bad training data or kernel; a constant predictor, or no candidate that gives every
        held-out row an estimate.

    See Also
    --------
    kernel_regression : ``bandwidth="cv"`` uses this choice.
    KernelRegression

    Notes
    -----
    All rows up to 20,000 take part (above, a systematic sample, its choice carried to n
    rows); a grid of 2 down to 2^-9 standard deviations refined by parabolic steps. A
    candidate that leaves some held-out row without an estimate (no weight; for degree 1
    also too few points in reach to fit a line) is never chosen. Several predictors: each
    column is put on its own standard deviation and one factor chosen. The choice does not
    depend on the order of the rows nor on the number of workers.

    Examples
    --------
    >>> import numpy as np
    >>> import cumulon
    >>> rng = np.random.default_rng(0)
    >>> x = rng.uniform(size=200)
    >>> y = np.sin(2 * np.pi * x) + rng.normal(scale=0.3, size=200)
    >>> round(cumulon.select_bandwidth(x, y), 4)
    0.0317
    """
    x, y = _training(x, y)
    return _cross_validate(x, y, kernel_code(kernel), workers, _degree(degree)).bandwidth


def kernel_regression(x: ArrayLike, y: ArrayLike, xpred: ArrayLike,
                      bandwidth: Bandwidth = None,
                      kernel: str = RULES["kernels"]["default"], *, h: Optional[float] = None,
                      degree: int = 0, workers: _parallel.Workers = 1,
                      progress: _parallel.Progress = False) -> Estimates:
    """Kernel regression with Euclidean distance: Nadaraya-Watson or local linear.

    The estimate at a prediction point is the kernel-weighted mean of y (degree 0), or the
    value at the point of the line (plane, ...) fitted there by weighted least squares
    (degree 1), a training point's weight being the kernel of its distance d.

    Parameters
    ----------
    x : array_like
        (n, ndim) training points, or a vector for one coordinate; finite.
    y : array_like
        n responses, finite.
    xpred : array_like
        (npred, ndim) prediction points (a vector is one column when ndim is 1, else one
        point); finite.
    bandwidth : float, array_like or "cv", optional
        In the predictors' units: the support radius of the kernels with a cut-off, the
        standard deviation of the Gaussian; one number, or one per predictor (each column
        is then divided by its own); "cv" chooses it by select_bandwidth(), cross-validating
        the fit of this degree.
    kernel : str, optional
        A name or alias of host_rules.json (case-insensitive; a prefix naming one kernel).
    h : float, optional
        Instead of bandwidth, the squared bandwidth kreg takes (never both).
    degree : {0, 1}, optional
        0 Nadaraya-Watson, 1 local linear.
    workers : int or "all", optional
        Threads sharing the prediction points: 1 (the default) or more, or "all" (the cores
        this process may use); the estimates are the same bits for any count.
    progress : bool or callable, optional
        True prints a progress line on sys.stderr; a callable(done, total) is called on the
        calling thread after each chunk.

    Returns
    -------
    Estimates
        A float64 array with .bandwidth, .h, .kernel, .degree, .zero_weight, .singular and
        .selected.

    Raises
    ------
    ValueError
        Naming the argument at fault: bad shapes, values that are not finite, an unknown
        kernel, a bandwidth that is not positive, both bandwidth and h, a bad degree or
        workers.
    KeyboardInterrupt
        Ctrl-C stops between chunks.

    Warns
    -----
    ZeroWeightWarning
        A point whose weights all vanish (no training point within the bandwidth, or
        Gaussian weights that underflow) is NaN, as is a point where a local linear fit is
        singular; one warning says how many and why; every other point is estimated.

    See Also
    --------
    KernelRegression : The same as an estimator.
    select_bandwidth
    cumulon.dask.kernel_regression : Over a dask array of prediction points.

    Notes
    -----
    With u = d / bandwidth the kernels are "uniform" 1/2, "cosine" cos(pi u / 2),
    "triangular" 1 - u, "epanechnikov" 1 - u^2, "biweight" (1 - u^2)^2, "triweight"
    (1 - u^2)^3, each for u < 1 and 0 beyond, and "gaussian" exp(-u^2 / 2). A degree-0
    estimate is bit for bit smoothel's kreg's.

    Examples
    --------
    >>> import numpy as np
    >>> import cumulon
    >>> x = np.linspace(0, 1, 11)
    >>> cumulon.kernel_regression(x, x ** 2, [0.0, 0.5], bandwidth=0.2, kernel="epan")
    Estimates([0.00428571, 0.256     ])

    The local linear fit has no bias at the boundary here:

    >>> cumulon.kernel_regression(x, x ** 2, [0.0, 0.5], bandwidth=0.2, kernel="epan",
    ...                           degree=1)
    Estimates([0.   , 0.256])
    """
    x, y = _training(x, y)
    xp = _prediction_points(xpred, x.shape[1])
    code = kernel_code(kernel)
    deg = _degree(degree)
    _parallel.worker_count(workers)
    choice = _choose(x, y, code, bandwidth, h, workers, deg)
    result = _estimate(x, y, xp, code, deg, choice, workers, progress, "kernel_regression")
    _warn(result, code, stacklevel=3)
    return result


class KernelRegression:
    """Kernel regression as a scikit-learn style estimator (scikit-learn is not needed).

    ``fit(X, y)`` checks and keeps the training data and fixes the bandwidth (cross-validated
    once, there); ``predict(X)`` gives Estimates at the rows of X. get_params / set_params,
    clone-able and picklable as scikit-learn estimators are.

    Parameters
    ----------
    kernel : str, optional
        As for kernel_regression().
    bandwidth : float, array_like or "cv", optional
        A number, one per predictor, or "cv" (the default: leave-one-out cross-validation
        of the fit of this degree).
    degree : {0, 1}, optional
        0 (Nadaraya-Watson) or 1 (local linear).
    workers : int or "all", optional
        As for kernel_regression().

    Attributes
    ----------
    bandwidth_ : float or ndarray
        The bandwidth used (one per predictor for several).
    kernel_ : str
        The kernel's full name.
    n_features_in_ : int
        The number of predictors.
    cv_score_ : float
        The mean squared leave-one-out error of the fit of this degree at a cross-validated
        choice, else NaN.
    X_train_, y_train_ : ndarray
        The training data, as checked.

    See Also
    --------
    kernel_regression, select_bandwidth

    Examples
    --------
    >>> import numpy as np
    >>> import cumulon
    >>> x = np.linspace(0, 1, 11)
    >>> model = cumulon.KernelRegression(kernel="epanechnikov").fit(x, x ** 2)
    >>> model
    KernelRegression(kernel='epanechnikov')
    >>> model.bandwidth_           # cross-validated (one per predictor for several)
    0.16310973992...
    >>> model.predict([0.25, 0.5])
    Estimates([0.06791021, 0.25555211])
    """

    _PARAMS = ("kernel", "bandwidth", "degree", "workers")

    def __init__(self, kernel: str = RULES["kernels"]["default"], bandwidth: Bandwidth = "cv",
                 degree: int = 0, workers: _parallel.Workers = 1) -> None:
        self.kernel = kernel
        self.bandwidth = bandwidth
        self.degree = degree
        self.workers = workers

    def get_params(self, deep: bool = True) -> Dict[str, Any]:
        """The estimator's parameters, as scikit-learn's get_params.

        Parameters
        ----------
        deep : bool, optional
            Accepted for scikit-learn; there are no nested estimators.

        Returns
        -------
        dict
            kernel, bandwidth, degree and workers.

        Examples
        --------
        >>> import cumulon
        >>> cumulon.KernelRegression().get_params()
        {'kernel': 'gaussian', 'bandwidth': 'cv', 'degree': 0, 'workers': 1}
        """
        return {k: getattr(self, k) for k in self._PARAMS}

    def set_params(self, **params: Any) -> "KernelRegression":
        """Set parameters, as scikit-learn's set_params; a later fit uses them.

        Parameters
        ----------
        **params
            kernel, bandwidth, degree or workers.

        Returns
        -------
        KernelRegression
            The estimator itself.

        Raises
        ------
        ValueError
            A name that is not a parameter.

        Examples
        --------
        >>> import cumulon
        >>> cumulon.KernelRegression().set_params(degree=1, bandwidth=0.5)
        KernelRegression(bandwidth=0.5, degree=1)
        """
        for k, v in params.items():
            if k not in self._PARAMS:
                raise ValueError(f"invalid parameter {k!r} for KernelRegression: the "
                                 f"parameters are {', '.join(self._PARAMS)}")
            setattr(self, k, v)
        return self

    def __repr__(self) -> str:
        defaults = KernelRegression()
        shown = [f"{k}={getattr(self, k)!r}" for k in self._PARAMS
                 if not _same(getattr(self, k), getattr(defaults, k))]
        return f"KernelRegression({', '.join(shown)})"

    def fit(self, X: ArrayLike, y: ArrayLike) -> "KernelRegression":
        """Check and keep the training data, and fix the bandwidth.

        Parameters
        ----------
        X : array_like
            (n, ndim) training points, or a vector for one predictor; finite.
        y : array_like
            n responses, finite.

        Returns
        -------
        KernelRegression
            The estimator itself, fitted.

        Raises
        ------
        ValueError
            As for kernel_regression; a cross-validated choice as for select_bandwidth.
        """
        x, yy = _training(X, y)
        self._code = kernel_code(self.kernel)
        self._degree = _degree(self.degree)
        _parallel.worker_count(self.workers)
        self._choice = _choose(x, yy, self._code, self.bandwidth, None, self.workers,
                               self._degree)
        self.X_train_, self.y_train_ = x, yy
        self.n_features_in_ = x.shape[1]
        self.kernel_ = kernel_name(self._code)
        self.bandwidth_ = self._choice.bandwidth
        self.cv_score_ = self._choice.score
        return self

    def predict(self, X: ArrayLike) -> Estimates:
        """The estimates at the rows of X.

        Parameters
        ----------
        X : array_like
            (npred, ndim) prediction points (a vector: one column for one predictor).

        Returns
        -------
        Estimates

        Raises
        ------
        ValueError
            The estimator is not fitted yet, or X does not fit the training data's shape.

        Warns
        -----
        ZeroWeightWarning
            As for kernel_regression.
        """
        if not hasattr(self, "X_train_"):
            raise ValueError("this KernelRegression is not fitted yet: call fit(X, y) first")
        xp = _prediction_points(X, self.n_features_in_)
        result = _estimate(self.X_train_, self.y_train_, xp, self._code, self._degree,
                           self._choice, self.workers, False, "KernelRegression.predict")
        _warn(result, self._code, stacklevel=3)
        return result


def _same(a: Any, b: Any) -> bool:
    try:
        return bool(np.all(np.asarray(a) == np.asarray(b))) and np.shape(a) == np.shape(b) \
            and type(a) is type(b)
    except Exception:
        return False
