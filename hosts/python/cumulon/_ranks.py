"""Kendall's tau-b and Spearman's rho with mid-ranks, as R's cor() / cor.test(exact = FALSE)
and scipy's kendalltau / spearmanr give them, ties included (host_rules.json, "ranks").

Every sort that breaks ties is stable (NumPy's default quicksort is not, from 17 elements on),
so the result never depends on the order of the rows.
"""

from __future__ import annotations

import ctypes
import math
import warnings
from concurrent.futures import ThreadPoolExecutor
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


def _pairs(sizes: np.ndarray) -> int:
    """Pairs within groups of the given sizes, exactly (Python integers)."""
    s = sizes.astype(np.int64)
    return int((s * (s - 1) // 2).sum())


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


def _dense(a: np.ndarray) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """The stable order of a, a's dense 0-based ranks (ties equal) and its tie group sizes."""
    order = np.argsort(a, kind="stable")
    s = a[order]
    change = np.empty(a.size, dtype=bool)
    change[:1] = True
    np.not_equal(s[1:], s[:-1], out=change[1:])
    dense = np.empty(a.size, dtype=np.int64)
    dense[order] = np.cumsum(change) - 1
    return order, dense, np.diff(np.r_[np.flatnonzero(change), a.size])


def _mid_ranks(dense) -> np.ndarray:
    """1-based mid-ranks (ties share the average of their ranks), from _dense's result."""
    _, d, sizes = dense
    ends = np.cumsum(sizes)
    return (ends - (sizes - 1) / 2.0)[d]


def _both_dense(x: np.ndarray, y: np.ndarray):
    """_dense of x and of y, the two sorts on two threads (NumPy sorts without the GIL)."""
    if x.size < 100000:
        return _dense(x), _dense(y)
    with ThreadPoolExecutor(max_workers=1) as pool:
        fy = pool.submit(_dense, y)
        dx = _dense(x)
        return dx, fy.result()


def _order_and_ties(dense_x, dense_y, y_descending: bool):
    """From the dense ranks and tie groups of x and y (_both_dense): the rows ordered by x
    ascending and, within ties of x, by y (descending or ascending), y's dense ranks in that
    order, and the pairs tied in x or y (n1 + n2 - n12). The order is fixed by the values
    alone, so nothing depends on the order of the rows."""
    (ox, dx, xsizes), (oy, dy, ysizes) = dense_x, dense_y
    if xsizes.size == dx.size:  # no ties in x: its order is the whole order
        order = ox
    elif xsizes.size <= 1 << 16:
        # The rows in y's order (reversed for descending; rows tied in both x and y are
        # interchangeable), then a stable sort by x's rank: a radix sort on 16 bits.
        by_y = oy[::-1] if y_descending else oy
        order = by_y[np.argsort(dx[by_y].astype(np.uint16), kind="stable")]
    else:
        # One sort of one integer key (x's rank major, y's minor) instead of lexsort's two.
        k = int(ysizes.size)
        order = np.argsort(dx * k + ((k - 1 - dy) if y_descending else dy), kind="stable")
    xd, yd = dx[order], dy[order]
    same = np.r_[True, (xd[1:] != xd[:-1]) | (yd[1:] != yd[:-1])]
    both = _pairs(np.diff(np.r_[np.flatnonzero(same), dx.size]))
    return yd, _pairs(xsizes) + _pairs(ysizes) - both


def _kendall(x: np.ndarray, y: np.ndarray):
    """S (concordant minus discordant pairs), the tie group sizes of x and y, the pairs tied
    in x or y, and which way S was obtained."""
    n = x.size
    n0 = n * (n - 1) // 2
    dxs, dys = _both_dense(x, y)
    if n <= _R["kendall"]["library_max_n"]:
        # Rows ordered by x ascending and, within ties of x, by y descending, y as dense
        # ranks: tau_EC then scores every pair tied in x or y as discordant (-1), and adding
        # the tied pairs back gives S. tau * n0 is within rounding of that integer.
        ranks, tied = _order_and_ties(dxs, dys, y_descending=True)
        s = int(round(_tau_ec(ranks.astype(np.int32)) * n0)) + tied
        return s, dxs[2], dys[2], tied, "library"
    # Above that tau_EC's double no longer carries S exactly: the discordant pairs are the
    # strict inversions of y's ranks with the rows ordered by x and, within ties, by y.
    ranks, tied = _order_and_ties(dxs, dys, y_descending=False)
    return n0 - tied - 2 * _inversions(ranks), dxs[2], dys[2], tied, "host"


def _kendall_result(x: Any, y: Any) -> RankTestResult:
    x, y = _sample(x, y)
    n = x.size
    s, xt, yt, tied, method = _kendall(x, y)
    n0 = n * (n - 1) // 2
    n1, n2 = _pairs(xt), _pairs(yt)
    if n0 == n1 or n0 == n2:
        warnings.warn(_CONSTANT, RuntimeWarning, stacklevel=3)
        return RankTestResult(math.nan, math.nan, n, tied, method)
    tau = _clamp(s / math.sqrt(float((n0 - n1) * (n0 - n2))))
    p = math.nan
    if n >= 3:
        # The tie-corrected variance of S, as R's cor.test(exact = FALSE) forms it.
        xt = [int(t) for t in xt[xt > 1]]  # exact integer sums below
        yt = [int(t) for t in yt[yt > 1]]
        v0 = n * (n - 1) * (2 * n + 5)
        vt = sum(t * (t - 1) * (2 * t + 5) for t in xt)
        vu = sum(t * (t - 1) * (2 * t + 5) for t in yt)
        v1 = sum(t * (t - 1) for t in xt) * sum(t * (t - 1) for t in yt)
        v2 = sum(t * (t - 1) * (t - 2) for t in xt) * sum(t * (t - 1) * (t - 2) for t in yt)
        var_s = (v0 - vt - vu) / 18 + v1 / (2 * n * (n - 1)) + v2 / (9 * n * (n - 1) * (n - 2))
        z = s / math.sqrt(var_s)
        p = math.erfc(abs(z) / math.sqrt(2.0))
    return RankTestResult(tau, p, n, tied, method)


def _spearman_result(x: Any, y: Any) -> RankTestResult:
    x, y = _sample(x, y)
    n = x.size
    dxs, dys = _both_dense(x, y)
    rx, ry = _mid_ranks(dxs), _mid_ranks(dys)
    xsizes, ysizes = dxs[2], dys[2]
    tied = _order_and_ties(dxs, dys, y_descending=False)[1]
    if xsizes.size == 1 or ysizes.size == 1:
        warnings.warn(_CONSTANT, RuntimeWarning, stacklevel=3)
        return RankTestResult(math.nan, math.nan, n, tied, "host")
    if tied == 0 and n <= _R["spearman"]["library_max_n"]:
        # Without ties the dense ranks are the ranks: element i of the permutation is the
        # rank of y of the row whose x has rank i.
        perm = np.empty(n, dtype=np.int32)
        perm[dxs[1]] = dys[1]
        out = ctypes.c_double(math.nan)
        with _native.muted():  # as tau_EC's line above
            _native.lib("cumulon").rho_EC(None, None, perm, _checks.i32(n), ctypes.byref(out))
        _native.flush_process_output()
        rho, method = out.value, "library"
    else:
        # Pearson's correlation of the mid-ranks, centred first.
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
