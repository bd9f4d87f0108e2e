"""Argument checks shared by every wrapper: each failure is a ValueError naming the argument.

The libraries validate nothing. Every wrapper converts its arguments to contiguous arrays of
the exact element type (float64, int32) with these helpers, so that a library is only ever
handed arrays whose lengths match the sizes passed with them.
"""

from __future__ import annotations

import ctypes
import math
from typing import Any, Tuple

import numpy as np
import numpy.typing as npt

from ._rules import INT32_MAX

# What the wrappers take (anything numpy.asarray turns into numbers: lists, arrays, pandas
# columns) and what they return.
ArrayLike = npt.ArrayLike
Float64Array = npt.NDArray[np.float64]
Int32Array = npt.NDArray[np.int32]


def vector(x: ArrayLike, name: str, allow_nan: bool = False, min_len: int = 0,
           finite: bool = False) -> Float64Array:
    """A 1-D float64 copy of x, contiguous; ValueError naming x otherwise."""
    try:
        a = np.asarray(x)
    except Exception as e:  # ragged nesting and the like
        raise ValueError(f"'{name}' must be a numeric vector") from e
    if a.dtype.kind not in "biuf":
        raise ValueError(f"'{name}' must be a numeric vector, not {a.dtype}")
    if a.ndim == 0:
        a = a.reshape(1)
    if a.ndim != 1:
        raise ValueError(f"'{name}' must be one-dimensional, not of shape {a.shape}")
    if a.size > INT32_MAX:
        raise ValueError(f"'{name}' has more than 2^31 - 1 elements")
    if a.size < min_len:
        raise ValueError(f"'{name}' must have at least {min_len} element(s)")
    a = np.array(a, dtype=np.float64, order="C")  # always a copy: the caller's data stay put
    if not allow_nan and np.isnan(a).any():
        raise ValueError(f"'{name}' must not contain NaN")
    if finite and not np.isfinite(a).all():
        raise ValueError(f"'{name}' must be finite")
    return a


def scalar(x: Any, name: str, finite: bool = True) -> float:
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, (int, float, np.integer, np.floating)):
        raise ValueError(f"'{name}' must be a single number")
    v = float(x)
    if math.isnan(v):
        raise ValueError(f"'{name}' must be a single number, not NaN")
    if finite and not math.isfinite(v):
        raise ValueError(f"'{name}' must be finite")
    return v


def whole(x: Any, name: str, lo: int, hi: int = INT32_MAX) -> int:
    if isinstance(x, (bool, np.bool_)):
        raise ValueError(f"'{name}' must be a whole number")
    if isinstance(x, (float, np.floating)) and math.isfinite(x) and float(x).is_integer():
        x = int(x)
    if not isinstance(x, (int, np.integer)):
        raise ValueError(f"'{name}' must be a whole number")
    if not lo <= x <= hi:
        raise ValueError(f"'{name}' must lie in {lo}..{hi}")
    return int(x)


def ascending(a: np.ndarray, name: str, strict: bool = False) -> None:
    # Neighbours compared directly: a difference of two equal infinities would be NaN.
    later, earlier = a[1:], a[:-1]
    if (later <= earlier).any() if strict else (later < earlier).any():
        raise ValueError(f"'{name}' must be sorted {'strictly ' if strict else ''}ascending")


def same_length(a: np.ndarray, b: np.ndarray, an: str, bn: str) -> None:
    if a.size != b.size:
        raise ValueError(f"'{an}' ({a.size} values) and '{bn}' ({b.size} values) must have the "
                         "same length")


def pair(x: ArrayLike, y: ArrayLike, min_len: int) -> Tuple[Float64Array, Float64Array]:
    x = vector(x, "x")
    y = vector(y, "y")
    same_length(x, y, "x", "y")
    if x.size < min_len:
        raise ValueError(f"'x' and 'y' must hold at least {min_len} values")
    return x, y


def points(a: ArrayLike, name: str) -> Float64Array:
    """A float64 vector or matrix of finite values."""
    try:
        m = np.asarray(a)
    except Exception as e:
        raise ValueError(f"'{name}' must be a numeric vector or matrix") from e
    if m.dtype.kind not in "biuf" or m.ndim not in (1, 2):
        raise ValueError(f"'{name}' must be a numeric vector or matrix")
    if m.size > INT32_MAX:
        raise ValueError(f"'{name}' has more than 2^31 - 1 elements")
    m = m.astype(np.float64)
    if np.isnan(m).any():
        raise ValueError(f"'{name}' must not contain NaN")
    if not np.isfinite(m).all():
        raise ValueError(f"'{name}' must be finite")
    return m


def i32(v: int) -> Any:
    """A pointer to one 32-bit integer, as the libraries take their counts."""
    return ctypes.byref(ctypes.c_int32(v))


def f64(v: float) -> Any:
    """A pointer to one double."""
    return ctypes.byref(ctypes.c_double(v))
