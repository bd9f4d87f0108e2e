"""Correlation tests with scipy's interfaces: Kendall's tau (kendalltau), Spearman's rho
(spearmanr) and Pearson's r (pearsonr), and the matrix of rank correlations of a table.

Everything numerical (the ranks, the statistics, the null distributions and tails, the
filtering of missing values, the matrix and its threads) is the host core's
(hosts/native/correlation_tests.h, loaded from libcumulon_host), the same code depreport and
the R package run. This module checks and converts the arguments, hands the library's tau_EC
and an interrupt callback to the core, and presents the outcome as scipy does: a result that
unpacks as ``statistic, pvalue``, warnings for the flags, exceptions for the statuses.
"""

from __future__ import annotations

import contextlib
import ctypes
import math
import signal
import threading
import warnings
from typing import Any, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np

from . import _native
from ._parallel import Workers, worker_count
from ._rules import RULES

try:  # scipy is optional; its users filter on its warning class
    from scipy.stats import ConstantInputWarning as _ConstantBase
except ImportError:
    _ConstantBase = RuntimeWarning


class ConstantInputWarning(_ConstantBase):
    """A constant input: the correlation is not defined and is returned as NaN.

    A subclass of scipy.stats.ConstantInputWarning when scipy is importable, else of
    RuntimeWarning, so filters written for scipy's warning catch it.

    Examples
    --------
    >>> import warnings
    >>> import cumulon
    >>> with warnings.catch_warnings(record=True) as caught:
    ...     warnings.simplefilter("always")
    ...     tau = cumulon.kendall_tau([1, 1, 1], [1, 2, 3])
    >>> tau, caught[0].category.__name__
    (nan, 'ConstantInputWarning')
    """


# What every host prints, from the rules file (ranks.messages). A constant input's warning
# starts with scipy's words, which its users match on; the rest is R's and the other hosts'.
_MESSAGES = RULES["ranks"]["messages"]
_CONSTANT = _MESSAGES["constant_python_prefix"] + _MESSAGES["constant"]

# ---- the core's codes (correlation_tests.h) ----------------------------------------------
_OK, _BAD_ARGUMENT, _NO_MEMORY, _INTERRUPTED, _MISSING = 0, 1, 2, 3, 4
_COLUMN_DOUBLE, _COLUMN_INT64 = 0, 1
_KENDALL, _SPEARMAN, _PEARSON = 0, 1, 2
_EXACT_NO, _EXACT_YES, _EXACT_AUTO_R, _EXACT_AUTO_SCIPY = 0, 1, 2, 3
_TAU_B, _TAU_C = 0, 1
_PROPAGATE, _RAISE, _COMPLETE, _PAIRWISE = 0, 1, 2, 3
_FLAG_CONSTANT, _FLAG_EXACT, _FLAG_TIES_NOT_EXACT, _FLAG_LIBRARY = 1, 2, 4, 8
_FLAG_MISSING, _FLAG_TOO_FEW, _FLAG_MISSING_IN_X, _FLAG_MISSING_IN_Y = 16, 32, 64, 128
_FLAG_EXACT_TOO_LARGE = 256

# Python's spellings, with the core's codes, from the rules file (ranks.alternatives), in
# the order scipy's messages list them.
_ALTERNATIVES = dict(sorted(((a["python"], a["code"]) for a in RULES["ranks"]["alternatives"]),
                            key=lambda a: a[1] == 0))


def _statistic_name(kind: int) -> Optional[str]:
    """The name cor.test() gives the core's statistic of this kind; None for none."""
    name = _native.lib("cumulon_host").cumulon_statistic_name(kind)
    return None if name is None else name.decode("ascii")


def _spelt(table: str, key: str) -> Dict[str, int]:
    """A ranks table of the rules file as {Python's spelling: the core's code}, in its
    order; the rows without a Python spelling (or with a note, not a word) left out."""
    return {row[key]: row["code"] for row in RULES["ranks"][table]
            if isinstance(row.get(key), str) and " " not in row[key]}


_MISSING_POLICIES = _spelt("missing", "python")  # nan_policy -> the core's policy
_NAN_POLICIES = tuple(_MISSING_POLICIES)
_KENDALL_METHODS = _spelt("exact", "python_kendall")
_SPEARMAN_METHODS = _spelt("exact", "python_spearman")
_VARIANTS = _spelt("variants", "name")
_MATRIX_METHODS = _spelt("methods", "name")
# One test sorts its two columns on two threads inside the core (the same values as one).
_PAIR_THREADS = 2
_INT64_MAX = np.iinfo(np.int64).max
_XY = ("'x'", "'y'")  # the arguments as messages name them


# ---- results --------------------------------------------------------------------------

def _rebuild(cls: type, statistic: Any, pvalue: Any, attributes: Dict[str, Any]) -> Any:
    return cls(statistic, pvalue, **attributes)


class CorrelationResult(tuple):
    """The outcome of a correlation test, as scipy's SignificanceResult.

    It unpacks as ``statistic, pvalue`` (a sequence of exactly these two) and carries the rest
    as attributes; it pickles and prints readably.

    Attributes
    ----------
    statistic : float or ndarray
        The correlation: Kendall's tau-b (or tau-c), Spearman's rho or Pearson's r; a matrix
        for a matrix of tests.
    pvalue : float or ndarray
        Its p-value under independence, for the alternative asked.
    correlation : float or ndarray
        The statistic under the name scipy 1.10's results also give it.
    n : int or ndarray
        The pairs used (after missing values were left out).
    tied_pairs : int
        Pairs tied in x or in y (or both).
    method : str
        "library" when Kendall's S came from the cumulon library's tau_EC, "host" when the
        host core counted it (and for Spearman and Pearson).
    exact : bool
        Whether the p-value is the exact one (Spearman: AS 89) rather than asymptotic.
    test_statistic, test_statistic_name : float, str or None
        The statistic the p-value comes from, as R's cor.test() names it: "z" (Kendall,
        asymptotic), "T" (Kendall, exact: concordant pairs), "S" (Spearman), "t" (Pearson).
    score : int
        Kendall: S, the concordant less the discordant pairs (0 otherwise).
    alternative : str
        The alternative hypothesis of the p-value.

    See Also
    --------
    kendall_test, spearman_test, rank_correlation_matrix, PearsonResult

    Examples
    --------
    >>> import cumulon
    >>> result = cumulon.kendall_test([1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7])
    >>> statistic, pvalue = result
    >>> statistic, pvalue
    (0.7142857142857143, 0.01413690476190476)
    >>> result.score, result.test_statistic_name, result.exact
    (20, 'T', True)
    """

    # Set per result from the keyword arguments of __new__.
    n: Any
    tied_pairs: Any
    method: Any
    exact: Any
    test_statistic: Any
    test_statistic_name: Any
    score: Any
    alternative: str

    def __new__(cls, statistic: Any, pvalue: Any, **attributes: Any) -> "CorrelationResult":
        self = super().__new__(cls, (statistic, pvalue))
        self.__dict__.update(attributes)
        return self

    @property
    def statistic(self) -> Any:
        """The correlation (the first of the pair)."""
        return self[0]

    @property
    def pvalue(self) -> Any:
        """The p-value (the second of the pair)."""
        return self[1]

    @property
    def correlation(self) -> Any:
        """The statistic under the name scipy 1.10's results also give it."""
        return self[0]

    def __reduce__(self) -> Tuple[Any, ...]:
        return (_rebuild, (type(self), self[0], self[1], dict(self.__dict__)))

    def __repr__(self) -> str:
        shown = [f"statistic={self[0]!r}", f"pvalue={self[1]!r}"]
        shown += [f"{k}={v!r}" for k, v in self.__dict__.items()
                  if not k.startswith("_") and np.ndim(v) == 0]
        return f"{type(self).__name__}({', '.join(shown)})"


class ConfidenceInterval(NamedTuple):
    """The bounds of a confidence interval, as scipy's.

    A named pair: it unpacks as ``low, high``.

    See Also
    --------
    PearsonResult.confidence_interval

    Examples
    --------
    >>> import cumulon
    >>> low, high = cumulon.pearson_test([1, 2, 3, 4, 5], [1, 3, 2, 5, 4]).confidence_interval()
    >>> round(low, 4), round(high, 4)
    (-0.2796, 0.9862)
    """
    low: float
    high: float


class PearsonResult(CorrelationResult):
    """A Pearson test's result, as scipy.stats.pearsonr's.

    ``statistic, pvalue`` and, besides the attributes of `CorrelationResult`, ``df``
    (n - 2) and `confidence_interval`.

    Attributes
    ----------
    df : float
        The degrees of freedom of the t statistic, n - 2.

    See Also
    --------
    pearson_test

    Examples
    --------
    >>> import cumulon
    >>> result = cumulon.pearson_test([1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7])
    >>> result.df, result.test_statistic_name
    (6.0, 't')
    """

    df: Any
    _level: float
    _interval: Tuple[float, float]
    _sample: Tuple[Any, Any]

    def confidence_interval(self, confidence_level: float = 0.95) -> ConfidenceInterval:
        """The Fisher-z confidence interval of the correlation.

        Parameters
        ----------
        confidence_level : float, optional
            In (0, 1); 0.95 by default.

        Returns
        -------
        ConfidenceInterval
            (low, high); a one-sided alternative's interval is open at -1 ("greater": at 1
            for "less"). Below 4 pairs, where it is not defined, (-1, 1) as scipy gives;
            NaN for a constant input.

        Raises
        ------
        ValueError
            A `confidence_level` that is not a number in (0, 1).

        Examples
        --------
        >>> import cumulon
        >>> result = cumulon.pearson_test([1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7])
        >>> result.confidence_interval()
        ConfidenceInterval(low=0.55206282..., high=0.98282422...)
        >>> cumulon.pearson_test([1, 2, 3], [1, 3, 2]).confidence_interval()
        ConfidenceInterval(low=-1.0, high=1.0)
        """
        if (isinstance(confidence_level, (bool, np.bool_))
                or not isinstance(confidence_level, (int, float, np.integer, np.floating))
                or not 0.0 < float(confidence_level) < 1.0):
            raise ValueError("'confidence_level' must be a number in (0, 1), not "
                             f"{confidence_level!r}")
        level = float(confidence_level)
        if level == self._level:
            return ConfidenceInterval(*self._interval)
        # The interval is the core's: the test is run again at this level.
        (x, y), options = self._sample, _options(_PEARSON, self.alternative, "raise")
        options.conf_level = level
        return _interval(_call_test(x, y, options, _XY))


def _interval(r: _native.CorTestResult) -> ConfidenceInterval:
    # Below 4 pairs the Fisher-z interval is not defined (the core gives none, R none):
    # scipy's users get the whole range there, as scipy gives it.
    if 2 <= r.n < 4 and not r.flags & _FLAG_CONSTANT and math.isnan(r.conf_low):
        return ConfidenceInterval(-1.0, 1.0)
    return ConfidenceInterval(float(r.conf_low), float(r.conf_high))


# ---- conversion -----------------------------------------------------------------------

class _Column(NamedTuple):
    values: np.ndarray          # float64 or int64, contiguous
    missing: Optional[np.ndarray]  # uint8 flags, or None


def _column(v: Any, name: str) -> _Column:
    """One variable as the core takes it (name: as messages name it, "'x'"): integers (bool, every int dtype, Python ints) as
    int64, so that large ones are ranked exactly; everything else real as float64. Masked
    elements are missing values."""
    missing = None
    if _is_pandas_nullable(v):
        v = _from_pandas(v)
    if np.ma.isMaskedArray(v):
        mask = np.ma.getmaskarray(v)
        missing = mask.astype(np.uint8).ravel() if mask.any() else None
        v = np.ma.getdata(v)
    try:
        a = np.asarray(v)
    except Exception as e:  # ragged nesting and the like
        raise ValueError(f"{name} must be a numeric vector") from e
    if a.dtype.kind == "O":  # Python ints beyond int64, or mixed objects
        try:
            a = a.astype(np.int64)
        except (TypeError, ValueError, OverflowError):
            try:
                a = a.astype(np.float64)
            except (TypeError, ValueError) as e:
                raise ValueError(f"{name} must be a numeric vector") from e
    kind = a.dtype.kind
    if kind == "c":
        # scipy's wording, which its users match on
        raise ValueError(f"This function does not support complex data: {name} is complex")
    if kind not in "biuf":
        raise ValueError(f"{name} must be a numeric vector, not {a.dtype}")
    a = a.ravel()
    if kind in "bi" or (kind == "u" and (a.dtype.itemsize < 8 or a.size == 0
                                         or int(a.max()) <= _INT64_MAX)):
        a = np.ascontiguousarray(a, dtype=np.int64)
    else:  # floats, and uint64 values beyond int64 (as their nearest doubles)
        a = np.ascontiguousarray(a, dtype=np.float64)
    if missing is not None and missing.size != a.size:  # a masked array of another shape
        missing = np.broadcast_to(missing, a.shape).astype(np.uint8)
    return _Column(a, missing)


def _is_pandas_nullable(v: Any) -> bool:
    """A pandas Series (or array) of one of pandas' own dtypes (nullable Int64, boolean,
    Float64), whose NA numpy cannot hold."""
    dtype = getattr(v, "dtype", None)
    return dtype is not None and not isinstance(dtype, np.dtype) and hasattr(v, "isna") \
        and hasattr(v, "to_numpy")


def _from_pandas(s: Any) -> np.ndarray:
    """A pandas column as a masked array: integers and booleans as int64, NA masked."""
    import pandas as pd
    na = np.asarray(s.isna(), dtype=bool)
    whole = pd.api.types.is_integer_dtype(s.dtype) or pd.api.types.is_bool_dtype(s.dtype)
    try:
        values = s.to_numpy(dtype=np.int64 if whole else np.float64,
                            na_value=0 if whole else np.nan)
    except (TypeError, ValueError) as e:
        raise ValueError(f"a column of dtype {s.dtype} is not numeric") from e
    return np.ma.MaskedArray(values, mask=na)


def _struct(c: _Column) -> _native.CorColumn:
    return _native.CorColumn(c.values.ctypes.data,
                             None if c.missing is None else c.missing.ctypes.data,
                             _COLUMN_INT64 if c.values.dtype == np.int64 else _COLUMN_DOUBLE)


def _same_length(x: _Column, y: _Column, names: Sequence[str]) -> None:
    if x.values.size != y.values.size:
        raise ValueError(f"{names[0]} ({x.values.size} values) and {names[1]} "
                         f"({y.values.size} values) must have the same length")


def _choice(value: Any, allowed: Sequence[str], name: str) -> None:
    if not isinstance(value, str) or value not in allowed:
        # scipy's wording for these options, which its users (and its tests) match on
        listed = ", ".join(repr(a) for a in allowed[:-1]) + f" or {allowed[-1]!r}"
        raise ValueError(f"{name} must be {'one of ' if name == 'nan_policy' else ''}{listed}, "
                         f"not {value!r}")


# ---- the library's tau_EC and interrupts -------------------------------------------------

_tau_ec_pointer: Optional[Any] = None
_muted_tau_ec: Optional[Any] = None


def _tau_ec() -> Any:
    """The library's tau_EC as the core's callback type: the core then scores S with it."""
    global _tau_ec_pointer
    if _tau_ec_pointer is None:
        _tau_ec_pointer = ctypes.cast(_native.lib("cumulon").tau_EC, _native.TAU_EC_FN)
    return _tau_ec_pointer


def _tau_ec_on_any_thread() -> Any:
    """tau_EC through a Python trampoline that mutes its line on whichever thread calls it:
    the matrix's worker threads are the core's own, where the muting of the calling thread
    does not reach."""
    global _muted_tau_ec
    if _muted_tau_ec is None:
        raw = _tau_ec()

        def call(unused1: Any, unused2: Any, ranks: Any, n: Any, tau: Any) -> None:
            with _native.muted():
                raw(unused1, unused2, ranks, n, tau)
        _muted_tau_ec = _native.TAU_EC_FN(call)  # kept for good: the core may call it later
    return _muted_tau_ec


class _Interrupt:
    requested = False


@contextlib.contextmanager
def _interrupt_callback() -> Iterator[Tuple[_Interrupt, Any]]:
    """Ctrl-C during a core call: a SIGINT handler that only sets a flag (main thread only,
    and only over Python's default handler), and a callback the core asks between its
    phases, which returns the flag; a NULL one where the package leaves SIGINT alone. A Python
    exception cannot leave a ctypes callback, hence the flag; the caller raises
    KeyboardInterrupt after the call, with the handler restored."""
    flag = _Interrupt()
    previous = None
    if threading.current_thread() is threading.main_thread():
        try:
            if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
                previous = signal.signal(signal.SIGINT,
                                         lambda signum, frame: setattr(flag, "requested", True))
        except (ValueError, OSError):  # no signals here (an embedded interpreter)
            previous = None
    callback = (_native.INTERRUPT_FN(lambda context: 1 if flag.requested else 0)
                if previous is not None else _native.INTERRUPT_FN())  # type: ignore[call-overload]
    try:
        yield flag, callback
    finally:
        if previous is not None:
            signal.signal(signal.SIGINT, previous)


@contextlib.contextmanager
def _interruptible(options: _native.CorTestOptions) -> Iterator[_Interrupt]:
    """_interrupt_callback's callback in the options for the length of the call."""
    with _interrupt_callback() as (flag, callback):
        options.interrupt = callback
        try:
            yield flag
        finally:
            options.interrupt = _native.INTERRUPT_FN()  # type: ignore[call-overload]


def _options(method: int, alternative: str, nan_policy: str) -> _native.CorTestOptions:
    _choice(alternative, tuple(_ALTERNATIVES), "alternative")
    _choice(nan_policy, _NAN_POLICIES, "nan_policy")
    o = _native.CorTestOptions()
    _native.lib("cumulon_host").cumulon_test_options_init(ctypes.byref(o))
    o.method = method
    o.alternative = _ALTERNATIVES[alternative]
    o.exact = _EXACT_AUTO_SCIPY if method == _KENDALL else _EXACT_NO
    o.missing = _MISSING_POLICIES[nan_policy]
    o.threads = _PAIR_THREADS
    if method == _KENDALL:
        o.tau_ec = _tau_ec()
    return o


def _missing_message(name: str) -> str:
    # "The input contains nan values" is scipy's wording, which its users match on.
    verb = "hold" if " and " in name else "holds"
    return (f"The input contains nan values: {name} {verb} a NaN or a masked element "
            "(nan_policy='raise')")


def _raise_for(status: int, flags: int, columns: Sequence[_Column],
               names: Sequence[str]) -> None:
    if status == _OK:
        return
    if status == _NO_MEMORY:
        raise MemoryError(f"not enough memory for the correlation of {names[0]} and "
                          f"{names[1]}")
    if status == _INTERRUPTED:
        raise KeyboardInterrupt
    if status == _MISSING:
        if flags & (_FLAG_MISSING_IN_X | _FLAG_MISSING_IN_Y):
            name = " and ".join(nm for bit, nm in zip((_FLAG_MISSING_IN_X, _FLAG_MISSING_IN_Y),
                                                      names) if flags & bit)
        else:
            name = next((nm for c, nm in zip(columns, names) if _has_missing(c)), names[0])
        raise ValueError(_missing_message(name))
    # Every argument is checked here first: what is left is a sample beyond 32-bit sizes.
    raise ValueError(f"{names[0]} and {names[1]} must hold at most 2^31 - 1 values")


def _has_missing(c: _Column) -> bool:
    return bool((c.missing is not None and c.missing.any())
                or (c.values.dtype == np.float64 and np.isnan(c.values).any()))


def _call_test(x: _Column, y: _Column, options: _native.CorTestOptions,
               names: Sequence[str]) -> _native.CorTestResult:
    result = _native.CorTestResult()
    cx, cy = _struct(x), _struct(y)
    # tau_EC prints its value on the layout it is given, not the statistic returned: muted,
    # as the R package and depreport's default keep it from the user.
    with _interruptible(options) as stop, _native.muted():
        status = _native.lib("cumulon_host").cumulon_cor_test(
            ctypes.byref(cx), ctypes.byref(cy), x.values.size, ctypes.byref(options),
            ctypes.byref(result))
    _native.flush_process_output()
    if stop.requested:
        raise KeyboardInterrupt
    _raise_for(status, result.flags, (x, y), names)
    return result


def _warn_constant(flags: int, stacklevel: int = 3) -> None:
    if flags & _FLAG_CONSTANT:
        warnings.warn(_CONSTANT, ConstantInputWarning, stacklevel=stacklevel)


def _attributes(r: _native.CorTestResult, alternative: str) -> Dict[str, Any]:
    return {"n": int(r.n), "tied_pairs": int(r.tied_pairs),
            "method": "library" if r.flags & _FLAG_LIBRARY else "host",
            "exact": bool(r.flags & _FLAG_EXACT), "alternative": alternative,
            "test_statistic": float(r.statistic),
            "test_statistic_name": _statistic_name(r.statistic_kind),
            "score": int(r.score)}


def _pair(x: Any, y: Any) -> Tuple[_Column, _Column]:
    cx, cy = _column(x, _XY[0]), _column(y, _XY[1])
    _same_length(cx, cy, _XY)
    return cx, cy


# ---- the tests ------------------------------------------------------------------------

def kendall_test(x: Any, y: Any, *, alternative: str = "two-sided", method: str = "auto",
                 variant: str = "b", nan_policy: str = "propagate",
                 continuity: bool = False) -> CorrelationResult:
    """Kendall's tau and its p-value under independence.

    As scipy.stats.kendalltau (scipy 1.10) and R's cor.test(method = "kendall") give them,
    ties included.

    Parameters
    ----------
    x, y : array_like
        The same number of values (flattened, as scipy does). Integers (any numpy integer
        dtype, Python ints) are ranked as integers: int64 values beyond 2^53 stay apart.
        Infinities are values; NaN and masked elements are missing values.
    alternative : {'two-sided', 'less', 'greater'}
        The alternative hypothesis: 'greater' a positive association.
    method : {'auto', 'exact', 'asymptotic'}
        The p-value: 'auto' is exact without ties for n <= 33 or a score one step from its
        extreme, else asymptotic (the normal approximation with the tie-corrected variance);
        'exact' with ties in x or y is a ValueError, as in scipy, and beyond the largest n
        whose null distribution is computed gives the asymptotic p-value with a
        RuntimeWarning.
    variant : {'b', 'c'}
        tau-b (adjusted for ties, as R's) or Stuart's tau-c; the p-value is the same.
    nan_policy : {'propagate', 'omit', 'raise'}
        A missing value gives NaN ('propagate'), is left out with its pair ('omit'), or is a
        ValueError naming the argument ('raise').
    continuity : bool
        R's cor.test(continuity = TRUE): a continuity correction of the asymptotic p-value
        (scipy has none).

    Returns
    -------
    CorrelationResult
        ``statistic, pvalue``, with n, tied_pairs, method ("library" or "host"), exact,
        score (S), test_statistic ("z" or "T") and alternative as attributes. A constant x
        or y (or fewer than two pairs) gives NaN.

    Raises
    ------
    ValueError
        Naming the argument at fault: an unknown choice, lengths that differ, a missing
        value under nan_policy='raise', or method='exact' with ties.
    KeyboardInterrupt
        Ctrl-C stops the computation.

    Warns
    -----
    ConstantInputWarning
        A constant x or y.
    RuntimeWarning
        method='exact' beyond the largest n whose null distribution is computed.

    See Also
    --------
    kendall_tau : tau alone.
    spearman_test, pearson_test
    rank_correlation_matrix : Every pair of columns of a table.

    Examples
    --------
    >>> import cumulon
    >>> x = [1, 2, 3, 4, 5, 6, 7, 8]
    >>> y = [2, 1, 4, 3, 6, 5, 8, 7]
    >>> statistic, pvalue = cumulon.kendall_test(x, y)
    >>> statistic, pvalue
    (0.7142857142857143, 0.01413690476190476)
    >>> cumulon.kendall_test(x, y, alternative="greater").pvalue
    0.00706845238095238
    """
    return _kendall(x, y, alternative, method, variant, nan_policy, continuity)


def _kendall(x: Any, y: Any, alternative: str, method: str, variant: str, nan_policy: str,
             continuity: bool, stacklevel: int = 4) -> CorrelationResult:
    _choice(method, tuple(_KENDALL_METHODS), "method")
    _choice(variant, tuple(_VARIANTS), "variant")
    options = _options(_KENDALL, alternative, nan_policy)
    options.exact = _KENDALL_METHODS[method]
    options.variant = _VARIANTS[variant]
    options.continuity = _flag(continuity, "continuity")
    cx, cy = _pair(x, y)
    r = _call_test(cx, cy, options, _XY)
    _check_exact(r, method == "exact", _XY, stacklevel)
    _warn_constant(r.flags, stacklevel)
    return CorrelationResult(float(r.estimate), float(r.p_value), variant=variant,
                             **_attributes(r, alternative))


def _flag(value: Any, name: str) -> int:
    if not isinstance(value, (bool, np.bool_)):
        raise ValueError(f"'{name}' must be True or False, not {value!r}")
    return int(bool(value))


def _check_exact(r: _native.CorTestResult, asked: bool, names: Sequence[str],
                 stacklevel: int = 4) -> None:
    """An exact p-value asked for: ties make it an error (scipy's rule), a sample beyond
    the exact distribution's reach a warning (the asymptotic p-value is given)."""
    if not asked:
        return
    if r.flags & _FLAG_TIES_NOT_EXACT:
        raise ValueError(_MESSAGES["ties_exact_error"].format(x=names[0], y=names[1]))
    if r.flags & _FLAG_EXACT_TOO_LARGE:
        warnings.warn(_MESSAGES["exact_too_large"].format(n=int(r.n)), RuntimeWarning,
                      stacklevel=stacklevel)


def pearson_test(x: Any, y: Any, *, alternative: str = "two-sided") -> PearsonResult:
    """Pearson's correlation and its p-value.

    The p-value is Student's t with n - 2 degrees of freedom, as scipy.stats.pearsonr and
    R's cor.test(method = "pearson") give it.

    Parameters
    ----------
    x, y : array_like
        One-dimensional, the same length >= 2. Integers are taken as their nearest doubles.
        A NaN (or a masked element) is a ValueError naming the argument, as in scipy.
    alternative : {'two-sided', 'less', 'greater'}
        The alternative hypothesis.

    Returns
    -------
    PearsonResult
        ``statistic, pvalue``; attributes n, df, test_statistic (t), alternative, and
        confidence_interval(confidence_level=0.95). Two pairs give r = 1 or -1 with the
        p-value 1, as scipy. A constant input gives NaN.

    Raises
    ------
    ValueError
        Naming the argument at fault: more than one dimension, lengths that differ, fewer
        than 2 values, or a missing value.

    Warns
    -----
    ConstantInputWarning
        A constant input.

    See Also
    --------
    kendall_test, spearman_test

    Examples
    --------
    >>> import cumulon
    >>> r = cumulon.pearson_test([1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7])
    >>> r.statistic, r.pvalue
    (0.9047619047619048, 0.002008275505429469)
    """
    options = _options(_PEARSON, alternative, "raise")
    for v, name in ((x, "x"), (y, "y")):
        if np.ndim(v) > 1:
            raise ValueError(f"'{name}' must be one-dimensional, not of shape {np.shape(v)}")
    cx, cy = _pair(x, y)
    if cx.values.size < 2:
        raise ValueError("'x' and 'y' must hold at least 2 values")
    r = _call_test(cx, cy, options, _XY)
    _warn_constant(r.flags)
    p = float(r.p_value)
    if r.n == 2 and not r.flags & _FLAG_CONSTANT:
        # Two points always lie on a line: no t test (the core, as R, gives none), and
        # scipy's users get its p-value of 1 for every alternative.
        p = 1.0
    attributes = _attributes(r, alternative)
    del attributes["tied_pairs"], attributes["score"], attributes["exact"]
    return PearsonResult(float(r.estimate), p, df=float(r.df),
                         _sample=(cx, cy), _level=options.conf_level,
                         _interval=tuple(_interval(r)), **attributes)


def _variables(v: Any, name: str, axis: Optional[int]) -> Tuple[List[_Column], List[str], int]:
    """The variables of one argument of spearman_test: its columns (axis 0) or rows
    (axis 1), or itself when it is one-dimensional; and how many observations each has."""
    if np.ma.isMaskedArray(v):
        m = v
    else:
        try:
            m = np.asarray(v)
        except Exception as e:  # ragged nesting and the like
            raise ValueError(f"'{name}' must be a numeric array") from e
    nd = m.ndim
    if nd > 2 and axis is not None:
        raise ValueError(f"'{name}' must have at most two dimensions, not {nd}")
    if axis is None or nd < 2:  # axis None: the whole array, flattened, is one variable
        c = _column(m, f"'{name}'")
        return [c], [f"'{name}'"], c.values.size
    if axis == 1:
        m = m.T
    names = [f"{'column' if axis == 0 else 'row'} {j} of '{name}'" for j in range(m.shape[1])]
    return [_column(m[:, j], nm) for j, nm in enumerate(names)], names, m.shape[0]


def spearman_test(a: Any, b: Any = None, *, axis: Optional[int] = 0,
                  alternative: str = "two-sided", nan_policy: str = "propagate",
                  method: str = "asymptotic", continuity: bool = False) -> CorrelationResult:
    """Spearman's rho and its p-value under independence.

    Spearman's rho is the correlation of the mid-ranks; its p-value is Student's t with
    n - 2 degrees of freedom, as scipy.stats.spearmanr and R's cor.test(method =
    "spearman", exact = FALSE) give them, ties included.

    Parameters
    ----------
    a, b : array_like
        One or two arrays of one or two dimensions. Two one-dimensional arrays are one pair
        of variables; a two-dimensional one holds a variable in each column (axis 0) or row
        (axis 1), and b's variables are put after a's. Integers are ranked as integers;
        NaN and masked elements are missing values.
    axis : {0, 1, None}
        Where the observations run; None flattens both arrays into one pair.
    alternative : {'two-sided', 'less', 'greater'}
        The alternative hypothesis.
    nan_policy : {'propagate', 'omit', 'raise'}
        A missing value gives NaN for the pairs it is in ('propagate'), is left out with the
        other values of its row, pair by pair ('omit'), or is a ValueError naming the
        argument ('raise').
    method : {'asymptotic', 'exact'}
        The p-value: scipy's t approximation, or R's cor.test(exact = TRUE) (by enumeration
        for n < 10, the AS 89 series up to n = 1290, beyond which the asymptotic one is given
        with a RuntimeWarning); 'exact' with ties is a ValueError, as for kendall_test.
    continuity : bool
        R's continuity correction of the asymptotic p-value (scipy has none).

    Returns
    -------
    CorrelationResult
        For two variables, ``statistic, pvalue`` floats with n, tied_pairs, method, exact,
        test_statistic (S) and alternative as attributes; for more, the matrices of rho and
        of the p-values (and n, the pairs each used), as scipy. A constant variable gives
        NaN.

    Raises
    ------
    ValueError
        Naming the argument at fault: a bad choice or axis, fewer than 2 variables, a
        different number of observations in a and b, a missing value under
        nan_policy='raise', or method='exact' with ties.

    Warns
    -----
    ConstantInputWarning
        A constant variable.
    RuntimeWarning
        method='exact' beyond n = 1290.

    See Also
    --------
    spearman_rho : rho alone.
    kendall_test, pearson_test, rank_correlation_matrix

    Examples
    --------
    >>> import cumulon
    >>> x = [1, 2, 3, 4, 5, 6, 7, 8]
    >>> y = [2, 1, 4, 3, 6, 5, 8, 7]
    >>> cumulon.spearman_test(x, y).pvalue
    0.002008275505429469
    >>> cumulon.spearman_test(x, y, method="exact").pvalue
    0.004563492063492064
    """
    if axis not in (0, 1, None) or isinstance(axis, bool):
        raise ValueError(f"'axis' must be 0, 1 or None, not {axis!r}")
    _choice(method, tuple(_SPEARMAN_METHODS), "method")
    options = _options(_SPEARMAN, alternative, nan_policy)
    options.exact = _SPEARMAN_METHODS[method]
    options.continuity = _flag(continuity, "continuity")
    cols, names, n = _variables(a, "a", axis)
    if b is not None:
        more, more_names, nb = _variables(b, "b", axis)
        if nb != n:
            raise ValueError(f"'a' ({n} observations) and 'b' ({nb} observations) must "
                             "have the same number of observations")
        cols, names = cols + more, names + more_names
    if len(cols) < 2:
        raise ValueError("spearman_test needs at least 2 variables: give 'b', or 'a' with "
                         "two or more columns")
    if len(cols) == 2:
        r = _call_test(cols[0], cols[1], options, names)
        _check_exact(r, method == "exact", names, 3)
        _warn_constant(r.flags)
        return CorrelationResult(float(r.estimate), float(r.p_value),
                                 **_attributes(r, alternative))
    if nan_policy == "omit":
        options.missing = _PAIRWISE  # scipy's matrix leaves missing values out pair by pair
    return _matrix(cols, names, options, alternative, threads=1)


def _matrix(cols: List[_Column], names: List[str], options: _native.CorTestOptions,
            alternative: str, threads: int) -> CorrelationResult:
    k, n = len(cols), cols[0].values.size
    options.threads = threads
    if options.method == _KENDALL and threads > 1:
        options.tau_ec = _tau_ec_on_any_thread()
    structs = (_native.CorColumn * k)(*[_struct(c) for c in cols])
    est, p, stat = (np.empty(k * k) for _ in range(3))
    used = np.empty(k * k, dtype=np.int64)
    flags = np.empty(k * k, dtype=np.int32)
    bad = ctypes.c_int32(-1)
    with _interruptible(options) as stop, _native.muted():
        status = _native.lib("cumulon_host").cumulon_cor_matrix(
            structs, k, None, 0, n, ctypes.byref(options), est, p, stat, used, flags,
            ctypes.byref(bad))
    _native.flush_process_output()
    if stop.requested:
        raise KeyboardInterrupt
    if status == _MISSING:
        j = bad.value
        raise ValueError(_missing_message(names[j] if 0 <= j < k else "a column"))
    _raise_for(status, 0, cols[:2], names[:2])
    if (flags & _FLAG_CONSTANT).any():
        warnings.warn(_CONSTANT, ConstantInputWarning, stacklevel=3)
    shape = (k, k)
    # Column-major from the core: the test of column i against column j at i + k j.
    return CorrelationResult(est.reshape(shape, order="F"), p.reshape(shape, order="F"),
                             n=used.reshape(shape, order="F"),
                             test_statistic=stat.reshape(shape, order="F"),
                             alternative=alternative)


def kendall_tau(x: Any, y: Any, *, variant: str = "b", nan_policy: str = "propagate") -> float:
    """Kendall's tau-b of the pairs (x[i], y[i]).

    As R's cor(x, y, method = "kendall") and scipy.stats.kendalltau give it, ties included,
    whatever the order of the rows.

    Parameters
    ----------
    x, y : array_like
        As for kendall_test.
    variant : {'b', 'c'}
        tau-b or tau-c.
    nan_policy : {'propagate', 'omit', 'raise'}
        As for kendall_test.

    Returns
    -------
    float
        tau; NaN for a constant input or fewer than 2 pairs.

    Raises
    ------
    ValueError
        As for kendall_test.

    Warns
    -----
    ConstantInputWarning
        A constant input.

    See Also
    --------
    kendall_test : tau with its p-value.
    spearman_rho
    cumulon.bb.kendall_tau : Kendall's tau of a BB copula.

    Examples
    --------
    >>> import cumulon
    >>> cumulon.kendall_tau([1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7])
    0.7142857142857143
    >>> cumulon.kendall_tau([1, 1, 2, 3], [1, 2, 2, 3])    # tau-b, with ties
    0.8
    """
    # The asymptotic p-value: the cheapest, and not returned.
    return _kendall(x, y, "two-sided", "asymptotic", variant, nan_policy, False)[0]


def spearman_rho(x: Any, y: Any, *, nan_policy: str = "propagate") -> float:
    """Spearman's rho of the pairs (x[i], y[i]).

    Spearman's rho is the correlation of the mid-ranks, as R's cor(x, y, method =
    "spearman") and scipy.stats.spearmanr give it, within [-1, 1].

    Parameters
    ----------
    x, y : array_like
        One-dimensional, the same length, as for spearman_test.
    nan_policy : {'propagate', 'omit', 'raise'}
        As for spearman_test.

    Returns
    -------
    float
        rho; NaN for a constant input or fewer than 2 pairs.

    Raises
    ------
    ValueError
        As for spearman_test.

    Warns
    -----
    ConstantInputWarning
        A constant input.

    See Also
    --------
    spearman_test : rho with its p-value.
    kendall_tau

    Examples
    --------
    >>> import cumulon
    >>> cumulon.spearman_rho([1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7])
    0.9047619047619048
    """
    options = _options(_SPEARMAN, "two-sided", nan_policy)
    cx, cy = _pair(x, y)
    r = _call_test(cx, cy, options, _XY)
    _warn_constant(r.flags, stacklevel=3)
    return float(r.estimate)


def _table(data: Any) -> Tuple[List[_Column], List[str], Any]:
    """The columns of a 2-D array or a pandas DataFrame, and the DataFrame's labels."""
    try:
        import pandas as pd
    except ImportError:
        pd = None
    if pd is not None and isinstance(data, pd.DataFrame):
        cols = []
        for label in data.columns:
            # pandas' own dtypes (nullable integers, booleans, floats) keep NA as missing
            cols.append(_column(data[label], f"column {label!r} of 'data'"))
        return cols, [f"column {label!r} of 'data'" for label in data.columns], data.columns
    m = data if np.ma.isMaskedArray(data) else np.asarray(data)
    if m.ndim != 2:
        raise ValueError(f"'data' must be a two-dimensional array or a DataFrame, not of "
                         f"shape {m.shape}")
    names = [f"column {j} of 'data'" for j in range(m.shape[1])]
    return [_column(m[:, j], nm) for j, nm in enumerate(names)], names, None


def rank_correlation_matrix(data: Any, method: str = "kendall", *,
                            nan_policy: str = "propagate",
                            workers: Workers = 1) -> CorrelationResult:
    """The rank correlations of every pair of columns of a table, with their p-values.

    As scipy.stats.spearmanr(data) gives Spearman's (and R's cor(data, method = ...)).

    Parameters
    ----------
    data : 2-D array_like or pandas.DataFrame
        The variables in its columns (at least 2), the observations in its rows. Integers
        are ranked as integers; NaN, masked elements and pandas' NA are missing values.
    method : {'kendall', 'spearman', 'pearson'}
        Kendall's tau-b (p-values as kendall_test's method='auto'), Spearman's rho, or (as
        R's cor() and pandas' DataFrame.corr() also offer it) Pearson's r.
    nan_policy : {'propagate', 'omit', 'raise'}
        A missing value gives NaN for the pairs of its column ('propagate'), is left out of
        each pair it is in, pair by pair ('omit', pandas' and scipy's way), or is a
        ValueError naming its column ('raise').
    workers : int or "all"
        The threads the pairs run on; every value is the same for any number.

    Returns
    -------
    CorrelationResult
        ``statistic, pvalue``: the symmetric matrices of the correlations (1 on the
        diagonal of a column that is not constant) and of their two-sided p-values; n, the
        pairs each used. DataFrames labelled by the columns when data is a DataFrame. A
        constant column gives NaN in its row and column.

    Raises
    ------
    ValueError
        Naming the argument or column at fault: a bad method, data that is not a
        two-dimensional table of at least 2 columns, or a missing value under
        nan_policy='raise'.
    KeyboardInterrupt
        Ctrl-C stops the computation.

    Warns
    -----
    ConstantInputWarning
        A constant column.

    See Also
    --------
    kendall_test, spearman_test, pearson_test

    Examples
    --------
    >>> import numpy as np
    >>> import cumulon
    >>> data = np.column_stack([[1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7],
    ...                         [8, 7, 6, 5, 4, 3, 2, 1]])
    >>> tau, p = cumulon.rank_correlation_matrix(data, workers=2)
    >>> tau
    array([[ 1.        ,  0.71428571, -1.        ],
           [ 0.71428571,  1.        , -0.71428571],
           [-1.        , -0.71428571,  1.        ]])
    >>> float(p[0, 1])
    0.01413690476190476
    """
    _choice(method, tuple(_MATRIX_METHODS), "method")
    threads = worker_count(workers)
    options = _options(_MATRIX_METHODS[method], "two-sided", nan_policy)
    if nan_policy == "omit":
        options.missing = _PAIRWISE
    cols, names, labels = _table(data)
    if len(cols) < 2:
        raise ValueError("'data' must have at least 2 columns")
    result = _matrix(cols, names, options, "two-sided", threads=threads)
    if labels is None:
        return result
    import pandas as pd
    frame = lambda m: pd.DataFrame(m, index=labels, columns=labels)  # noqa: E731
    return CorrelationResult(frame(result[0]), frame(result[1]), n=frame(result.n),
                             test_statistic=frame(result.test_statistic),
                             alternative="two-sided")
