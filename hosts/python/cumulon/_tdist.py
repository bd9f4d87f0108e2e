"""The two-sided tail of Student's t distribution for the Spearman p-value: scipy's when
scipy is there, else through the regularized incomplete beta function written here, so that
the package needs no scipy at run time. Without scipy the tail agrees with scipy's to 1e-10
relative up to 1e6 degrees of freedom (tested); beyond that the continued fraction gathers
rounding (about 1e-8 at 1e9).

P(|T| >= t) with df degrees of freedom is I_x(df/2, 1/2) at x = df / (df + t^2). The
incomplete beta is the continued fraction of Numerical Recipes (modified Lentz), evaluated
on the side where it converges fast; x and 1 - x are both passed in, each computed without
cancellation, since a p-value far below 1e-16 is all in the tail.
"""

from __future__ import annotations

import math

try:
    from scipy.special import stdtr as _stdtr
except ImportError:  # scipy is optional
    _stdtr = None

_EPS = 1e-16
_TINY = 1e-300


def _continued_fraction(a: float, b: float, x: float, one_minus_x: float) -> float:
    qab, qap, qam = a + b, a + 1.0, a - 1.0
    # 1 - (a + b) x / (a + 1), written so that it does not cancel when x is close to the
    # point (a + 1) / (a + b + 2) where the fraction changes sides (large a, x near 1).
    c, d = 1.0, (1.0 - b + qab * one_minus_x) / qap
    d = 1.0 / (d if abs(d) > _TINY else _TINY)
    h = d
    for m in range(1, 1000000):
        m2 = 2 * m
        aa = m * (b - m) * x / ((qam + m2) * (a + m2))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > _TINY else _TINY)
        c = 1.0 + aa / c
        c = c if abs(c) > _TINY else _TINY
        h *= d * c
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > _TINY else _TINY)
        c = 1.0 + aa / c
        c = c if abs(c) > _TINY else _TINY
        delta = d * c
        h *= delta
        if abs(delta - 1.0) < _EPS:
            break
    return h


def _stirling_error(x: float) -> float:
    """lgamma(x) - ((x - 0.5) log x - x + log(2 pi) / 2), for x >= 10."""
    x2 = x * x
    return (1.0 / 12.0 - (1.0 / 360.0 - (1.0 / 1260.0 - (1.0 / 1680.0) / x2) / x2) / x2) / x


def _log_beta(a: float, b: float) -> float:
    """log B(a, b). With one argument large and the other not, lgamma(a + b) - lgamma(a)
    cancels most of its digits (at a = 5e5 it keeps ~6 of them), so that difference is
    taken from Stirling's series instead, where it is a sum of small exact-ish terms."""
    small, big = min(a, b), max(a, b)
    if big < 10.0 or small >= 10.0:
        return math.lgamma(a) + math.lgamma(b) - math.lgamma(a + b)
    # lgamma(big + small) - lgamma(big)
    rise = ((big - 0.5) * math.log1p(small / big) + small * math.log(big + small) - small
            + _stirling_error(big + small) - _stirling_error(big))
    return math.lgamma(small) - rise


def betainc(a: float, b: float, x: float, one_minus_x: float) -> float:
    """The regularized incomplete beta I_x(a, b) for a, b > 0, 0 <= x <= 1 (with 1 - x)."""
    if x <= 0.0:
        return 0.0
    if one_minus_x <= 0.0:
        return 1.0
    log_front = (a * math.log(x) + b * math.log1p(-x) if x < 0.5 else
                 a * math.log1p(-one_minus_x) + b * math.log(one_minus_x))
    log_front -= _log_beta(a, b)
    if x < (a + 1.0) / (a + b + 2.0):
        return math.exp(log_front) * _continued_fraction(a, b, x, one_minus_x) / a
    return 1.0 - math.exp(log_front) * _continued_fraction(b, a, one_minus_x, x) / b


def t_two_sided(t: float, df: float) -> float:
    """P(|T| >= |t|) for Student's t with df > 0 degrees of freedom."""
    if _stdtr is not None:
        return float(2.0 * _stdtr(df, -abs(t)))
    return t_two_sided_own(t, df)


def t_two_sided_own(t: float, df: float) -> float:
    """t_two_sided without scipy."""
    if math.isnan(t):
        return math.nan
    if math.isinf(t):
        return 0.0
    t2 = t * t
    return betainc(df / 2.0, 0.5, df / (df + t2), t2 / (df + t2))
