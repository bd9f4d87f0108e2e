"""Kendall's tau-b and Spearman's rho with mid-ranks, as R's cor() / cor.test(exact = FALSE)
and scipy's kendalltau / spearmanr give them, ties included (host_rules.json, "ranks").

The rank layout, the tie counts and the mid-ranks come from the package's helper library
(cumulon_host: hosts/native/rank_layout.h, the same code as depreport's and the R package's);
they depend on the values alone, so the result never depends on the order of the rows.
"""

from __future__ import annotations

import ctypes
import math
import warnings
from typing import Any, NamedTuple, Tuple

import numpy as np

from . import _checks, _native
from ._rules import RULES
from ._tdist import t_two_sided

_R = RULES["ranks"]
_CONSTANT = "the standard deviation is zero"


class RankTestResult(NamedTuple):
    """A rank correlation and its two-sided p-value under independence, like scipy's result.

    statistic: tau-b or Spearman's rho; pvalue: the asymptotic p-value (NaN for n < 3 or a
    constant column); n: the number of pairs; tied_pairs: pairs tied in x or in y (or both);
    method: "library" when the statistic came from the library's tau_EC / rho_EC, "host" when
    this package computed it.
    """
    statistic: float
    pvalue: float
    n: int
    tied_pairs: int
    method: str


def _sample(x: Any, y: Any) -> Tuple[np.ndarray, np.ndarray]:
    x = _checks.vector(x, "x", allow_nan=True)
    y = _checks.vector(y, "y", allow_nan=True)
    for a, name in ((x, "x"), (y, "y")):
        if not np.isfinite(a).all():
            raise ValueError(f"'{name}' must not contain NaN, NA or infinite values")
    _checks.same_length(x, y, "x", "y")
    if x.size < _R["min_n"]:
        raise ValueError(f"'x' and 'y' must hold at least {_R['min_n']} values")
    return x, y


def _clamp(v: float) -> float:
    return min(1.0, max(-1.0, v))


def _tau_ec(ranks: np.ndarray) -> float:
    tau = ctypes.c_double(math.nan)
    # The line tau_EC prints shows its value on the tie-broken layout, not the tau-b returned:
    # muted, as the R package and depreport's default keep it from the user.
    with _native.muted():
        _native.lib("cumulon").tau_EC(None, None, ranks, _checks.i32(ranks.size),
                                      ctypes.byref(tau))
    _native.flush_process_output()
    return tau.value


def _inversions(v: np.ndarray) -> int:
    """Pairs i < j with v[i] > v[j] (v: non-negative integers), by bottom-up merging: at each
    width every right run is searched against its left run in one vectorised step, and a
    stable sort merges the pairs of runs; O(n log^2 n)."""
    n = v.size
    a = v.astype(np.int64)
    big = int(a.max()) + 1 if n else 1
    idx = np.arange(n, dtype=np.int64)
    count = 0
    width = 1
    while width < n:
        block = idx // (2 * width)  # the pair of runs an element belongs to
        right = (idx // width) % 2 == 1
        keyed = block * big + a  # sorted within each run; blocks apart by their key range
        left = keyed[~right]
        greater_from = np.searchsorted(left, keyed[right], side="right")
        left_end = np.searchsorted(left, (block[right] + 1) * big, side="left")
        count += int((left_end - greater_from).sum())
        a = np.sort(keyed, kind="stable") - block * big
        width *= 2
    return count


class _Layout(NamedTuple):
    """ranks: y's dense ranks (1 for the smallest) with the rows ordered by x ascending and,
    within ties of x, by y descending; counts: the exact tie counts (Python integers, by the
    names below); centred_x/_y: each row's mid-rank doubled less n + 1 (or None)."""
    ranks: np.ndarray
    counts: dict
    centred_x: Any
    centred_y: Any


# The counts array's entries (rank_layout.h), the cubic sums in two 64-bit words.
_COUNTS = ("tied_x", "tied_y", "tied_both", "distinct_x", "distinct_y", "t1_x", "t1_y",
           "t2_x", None, "t2_y", None, "t5_x", None, "t5_y", None)


def _layout(x: np.ndarray, y: np.ndarray, centred: bool) -> _Layout:
    n = x.size
    ranks = np.empty(n, dtype=np.int32)
    cx = np.empty(n, dtype=np.int32) if centred else None
    cy = np.empty(n, dtype=np.int32) if centred else None
    words = np.zeros(len(_COUNTS), dtype=np.uint64)
    # The two columns sort on two threads inside the helper (ctypes releases the GIL for
    # the call).
    status = _native.lib("cumulon_host").cumulon_rank_layout(
        np.ascontiguousarray(x, dtype=np.float64), np.ascontiguousarray(y, dtype=np.float64),
        n, 2, ranks, None, None, None, cx, cy, words)
    if status != 0:
        raise MemoryError("not enough memory for the ranks of 'x' and 'y'")
    w = [int(v) for v in words]
    counts = {}
    for i, name in enumerate(_COUNTS):
        if name is None:
            continue
        counts[name] = w[i] + (w[i + 1] << 64 if name[:2] in ("t2", "t5") else 0)
    return _Layout(ranks, counts, cx, cy)


def _mid_ranks(centred: np.ndarray, n: int) -> np.ndarray:
    """1-based mid-ranks (ties share the average of their ranks), exactly, from the doubled
    centred ones."""
    return (centred.astype(np.float64) + (n + 1)) / 2.0


def _kendall(x: np.ndarray, y: np.ndarray):
    """S (concordant minus discordant pairs), the layout's counts, the pairs tied in x or y,
    and which way S was obtained."""
    n = x.size
    n0 = n * (n - 1) // 2
    lay = _layout(x, y, centred=False)
    c = lay.counts
    n1, n2, n12 = c["tied_x"], c["tied_y"], c["tied_both"]
    tied = n1 + n2 - n12
    if n <= _R["kendall"]["library_max_n"]:
        # In the layout tau_EC scores every pair tied in x or y as discordant (-1), and adding
        # the tied pairs back gives S. tau * n0 is within rounding of that integer.
        s = int(round(_tau_ec(lay.ranks) * n0)) + tied
        return s, c, tied, "library"
    # Above that tau_EC's double no longer carries S exactly: the falls of the layout's
    # ranks (pairs i < j with r[i] > r[j]) are the discordant pairs plus the pairs tied in x
    # alone, and the pairs tied in y are the equal ranks.
    falls = _inversions(lay.ranks)
    return (n0 - n2 - falls) - (falls - (n1 - n12)), c, tied, "host"


def _kendall_result(x: Any, y: Any) -> RankTestResult:
    x, y = _sample(x, y)
    n = x.size
    s, c, tied, method = _kendall(x, y)
    n0 = n * (n - 1) // 2
    n1, n2 = c["tied_x"], c["tied_y"]
    if n0 == n1 or n0 == n2:
        warnings.warn(_CONSTANT, RuntimeWarning, stacklevel=3)
        return RankTestResult(math.nan, math.nan, n, tied, method)
    tau = _clamp(s / math.sqrt(float((n0 - n1) * (n0 - n2))))
    p = math.nan
    if n >= 3:
        # The tie-corrected variance of S, as R's cor.test(exact = FALSE) forms it, from the
        # exact integer sums over the tie groups.
        v0 = n * (n - 1) * (2 * n + 5)
        vt, vu = c["t5_x"], c["t5_y"]
        v1 = c["t1_x"] * c["t1_y"]
        v2 = c["t2_x"] * c["t2_y"]
        var_s = (v0 - vt - vu) / 18 + v1 / (2 * n * (n - 1)) + v2 / (9 * n * (n - 1) * (n - 2))
        z = s / math.sqrt(var_s)
        p = math.erfc(abs(z) / math.sqrt(2.0))
    return RankTestResult(tau, p, n, tied, method)


def _spearman_result(x: Any, y: Any) -> RankTestResult:
    x, y = _sample(x, y)
    n = x.size
    lay = _layout(x, y, centred=True)
    c = lay.counts
    tied = c["tied_x"] + c["tied_y"] - c["tied_both"]
    if c["distinct_x"] == 1 or c["distinct_y"] == 1:
        warnings.warn(_CONSTANT, RuntimeWarning, stacklevel=3)
        return RankTestResult(math.nan, math.nan, n, tied, "host")
    if tied == 0 and n <= _R["spearman"]["library_max_n"]:
        # Without ties the layout is x's order and its dense ranks are the ranks: element i
        # of the permutation is the (0-based) rank of y of the row whose x has rank i.
        perm = lay.ranks - np.int32(1)
        out = ctypes.c_double(math.nan)
        with _native.muted():  # as tau_EC's line above
            _native.lib("cumulon").rho_EC(None, None, perm, _checks.i32(n), ctypes.byref(out))
        _native.flush_process_output()
        rho, method = out.value, "library"
    else:
        # Pearson's correlation of the mid-ranks, centred first.
        rx, ry = _mid_ranks(lay.centred_x, n), _mid_ranks(lay.centred_y, n)
        a = rx - rx.mean()
        b = ry - ry.mean()
        rho, method = float(a @ b / math.sqrt(float(a @ a) * float(b @ b))), "host"
    rho = _clamp(rho)
    p = math.nan
    if n >= 3:
        if abs(rho) == 1.0:
            p = 0.0
        else:
            p = t_two_sided(rho * math.sqrt((n - 2) / (1.0 - rho * rho)), n - 2)
    return RankTestResult(rho, p, n, tied, method)


def kendall_tau(x: Any, y: Any) -> float:
    """Kendall's tau-b of the pairs (x[i], y[i]): equal to R's cor(x, y, method = "kendall")
    and scipy.stats.kendalltau, ties included, whatever the order of the rows.

    x, y: numeric, same length >= 2, finite (NaN or infinity is an error naming the argument).
    A constant x or y gives NaN with a RuntimeWarning "the standard deviation is zero".
    """
    return _kendall_result(x, y).statistic


def spearman_rho(x: Any, y: Any) -> float:
    """Spearman's rho (the correlation of the mid-ranks) of the pairs (x[i], y[i]): equal to
    R's cor(x, y, method = "spearman") and scipy.stats.spearmanr, ties included, within
    [-1, 1], whatever the order of the rows. Arguments as for kendall_tau."""
    return _spearman_result(x, y).statistic


def kendall_test(x: Any, y: Any) -> RankTestResult:
    """Kendall's tau-b with its two-sided p-value under independence: the normal
    approximation with the tie-corrected variance, as R's cor.test(method = "kendall",
    exact = FALSE) and scipy's kendalltau(method = "asymptotic"). Returns a RankTestResult
    (.statistic, .pvalue, .n, .tied_pairs, .method)."""
    return _kendall_result(x, y)


def spearman_test(x: Any, y: Any) -> RankTestResult:
    """Spearman's rho with its two-sided p-value under independence: the t approximation
    with n - 2 degrees of freedom, as R's cor.test(method = "spearman", exact = FALSE) and
    scipy's spearmanr. Returns a RankTestResult."""
    return _spearman_result(x, y)
