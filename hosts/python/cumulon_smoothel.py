"""Python front end to the cumulon (empirical copula) and smoothel (kernel regression) libraries.

    import cumulon_smoothel as cs
    cs.spearman_rho(x, y)

The libraries take every argument as a pointer to a vector and write their results into output
vectors; they validate nothing. Every wrapper here converts its arguments to contiguous arrays of
the exact element type (float64, int32), checks lengths, ranges and the orderings the libraries
rely on, raising ValueError naming the argument, builds the layouts the libraries expect itself,
and pre-fills each output element a library may leave unwritten. Whatever a caller passes, a
library is only ever handed arrays whose lengths match the sizes passed with them.

Ties: the rank-based wrappers (spearman_rho, kendall_tau, ecop_counts, ecop_interp) break ties by
order of appearance and warn when they do; no tie correction is made. On tie-free data
spearman_rho and kendall_tau agree with scipy.stats.spearmanr and kendalltau.

Diagnostic lines: cumulon prints one line on standard output for ecdf_counts, cumulative_counts,
ecop_counts, spearman_rho and kendall_tau (flushed after each call, so it keeps its place among
Python's own output); smoothel prints its failure message on standard error.

Libraries are found, first match wins, by the arguments of load(), the environment variables
CUMULON_LIB, SMOOTHEL_LIB and SQPE_LIB, the build tree this file sits in (the most recently built
build/<preset>/<lib>/), and the system's library search.
"""

import ctypes
import ctypes.util
import math
import os
import sys
import warnings
from collections import namedtuple

import numpy as np

__all__ = [
    "load", "ecdf_counts", "cumulative_counts", "ecop_counts", "spearman_rho", "kendall_tau",
    "hist2d", "two_largest", "ecop_interp", "bb_inverse_dphi", "kernel_regression",
    "KERNELS", "FAMILIES", "Peaks", "Inversion",
]

INT32_MAX = 2**31 - 1

_f64 = np.ctypeslib.ndpointer(dtype=np.float64, ndim=1, flags="C_CONTIGUOUS")
_f64_out = np.ctypeslib.ndpointer(dtype=np.float64, ndim=1, flags="C_CONTIGUOUS,WRITEABLE")
_i32 = np.ctypeslib.ndpointer(dtype=np.int32, ndim=1, flags="C_CONTIGUOUS")
_i32_out = np.ctypeslib.ndpointer(dtype=np.int32, ndim=1, flags="C_CONTIGUOUS,WRITEABLE")
_int = ctypes.POINTER(ctypes.c_int32)
_dbl = ctypes.POINTER(ctypes.c_double)
_unused = ctypes.c_void_p  # parameters the libraries never read hold their place as NULL

_SIGNATURES = {
    "cumulon": {
        "cumulon": [_f64, _f64, _int, _int, _i32_out],
        "empircop": [_int, _i32, _i32_out],
        "rho_EC": [_unused, _unused, _i32, _int, _dbl],
        "tau_EC": [_unused, _unused, _i32, _int, _dbl],
        "jointDensity": [_f64, _f64, _int, _f64, _f64, _int, _unused, _f64_out, _dbl, _dbl],
        "get2peaks": [_f64, _f64, _f64_out, _f64_out, _int, _unused, _int, _int],
        "interpcopR": [_f64, _f64, _i32, _int, _f64, _f64, _int, _f64_out],
        "inverseDerivPhiBB": [_f64, _int, _dbl, _dbl, _f64_out, _int, _dbl, _dbl, _int,
                              _i32_out],
    },
    "smoothel": {
        "kreg": [_f64, _f64, _f64, _f64_out, _int, _int, _int, _int, _dbl],
    },
}

_loaded = {}
_here = os.path.dirname(os.path.abspath(__file__))


def _file_name(lib):
    if sys.platform == "win32":
        return lib + ".dll"
    return "lib" + lib + (".dylib" if sys.platform == "darwin" else ".so")


_SANITIZER_HOOKS = (b"__asan_init", b"__tsan_init", b"__msan_init", b"__hwasan_init")


def _needs_sanitizer(path):
    """A library built with a sanitizer loads only into a process started with its runtime."""
    with open(path, "rb") as f:
        data = f.read()
    return any(hook in data for hook in _SANITIZER_HOOKS)


def _find(lib, path=None):
    if path:
        return path
    env = os.environ.get(lib.upper() + "_LIB")
    if env:
        return env
    # In the build tree, the most recently built of the presets' libraries that a plain
    # interpreter can load.
    build = os.path.join(_here, "..", "..", "build")
    presets = sorted(os.listdir(build)) if os.path.isdir(build) else []
    built = [os.path.abspath(os.path.join(build, p, lib, _file_name(lib))) for p in presets]
    built = [c for c in built if os.path.isfile(c) and not _needs_sanitizer(c)]
    if built:
        return max(built, key=os.path.getmtime)
    return ctypes.util.find_library(lib)


class _Exports:
    """A library's exports, each bound on first use with the argtypes of _SIGNATURES."""

    def __init__(self, lib, handle):
        self._lib = lib
        self._handle = handle

    def __getattr__(self, name):
        fn = getattr(self._handle, name)
        fn.argtypes = _SIGNATURES[self._lib][name]
        fn.restype = None
        setattr(self, name, fn)
        return fn


def _bind(lib, handle):
    _loaded[lib] = _Exports(lib, handle)


def load(cumulon=None, smoothel=None, sqpe=None):
    """Load the libraries, by the paths given or found (see the module's documentation).

    The wrappers load a library on first use; call this to name the files. smoothel binds the
    host engine library sqpe at load time, so sqpe is loaded first, from beside smoothel (its
    build directory's sibling sqpe/, or the same directory) unless named.
    Returns the dict of paths loaded.
    """
    paths = {}
    path = _find("cumulon", cumulon)
    if path:
        _bind("cumulon", ctypes.CDLL(path))
        paths["cumulon"] = path
    path = _find("smoothel", smoothel)
    if path:
        paths.update(_load_smoothel(path, sqpe))
    return paths


def _load_smoothel(path, sqpe=None):
    paths = {}
    q = sqpe or os.environ.get("SQPE_LIB")
    if not q:
        for candidate in (os.path.join(os.path.dirname(path), "..", "sqpe", _file_name("sqpe")),
                          os.path.join(os.path.dirname(path), _file_name("sqpe"))):
            if os.path.isfile(candidate):
                q = os.path.normpath(candidate)
                break
    if q:
        ctypes.CDLL(q, mode=ctypes.RTLD_GLOBAL)
        paths["sqpe"] = q
    _bind("smoothel", ctypes.CDLL(path))
    paths["smoothel"] = path
    return paths


def _lib(lib):
    if lib not in _loaded:
        path = _find(lib)
        if not path:
            raise OSError(f"the {lib} library was not found: set {lib.upper()}_LIB to its path "
                          "or call load()")
        if lib == "smoothel":
            _load_smoothel(path)
        else:
            _bind(lib, ctypes.CDLL(path))
    return _loaded[lib]


try:
    _libc = ctypes.CDLL(None)
    _libc.fflush.argtypes = [ctypes.c_void_p]
except (OSError, AttributeError, TypeError):  # no process-wide C library handle (Windows)
    _libc = None


def _flush():
    """Push the library's buffered diagnostic line out before Python writes more."""
    sys.stdout.flush()
    if _libc is not None:
        _libc.fflush(None)


# ---- argument checks -----------------------------------------------------------------------

def _i(v):
    return ctypes.byref(ctypes.c_int32(v))


def _d(v):
    return ctypes.byref(ctypes.c_double(v))


def _vector(x, name, allow_nan=False, min_len=0):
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
    return a


def _scalar(x, name, finite=True):
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, (int, float, np.integer, np.floating)):
        raise ValueError(f"'{name}' must be a single number")
    v = float(x)
    if math.isnan(v):
        raise ValueError(f"'{name}' must be a single number, not NaN")
    if finite and not math.isfinite(v):
        raise ValueError(f"'{name}' must be finite")
    return v


def _whole(x, name, lo, hi=INT32_MAX):
    if isinstance(x, (bool, np.bool_)):
        raise ValueError(f"'{name}' must be a whole number")
    if isinstance(x, (float, np.floating)) and math.isfinite(x) and float(x).is_integer():
        x = int(x)
    if not isinstance(x, (int, np.integer)):
        raise ValueError(f"'{name}' must be a whole number")
    if not lo <= x <= hi:
        raise ValueError(f"'{name}' must lie in {lo}..{hi}")
    return int(x)


def _ascending(a, name, strict=False):
    # Neighbours compared directly: a difference of two equal infinities would be NaN.
    later, earlier = a[1:], a[:-1]
    if (later <= earlier).any() if strict else (later < earlier).any():
        raise ValueError(f"'{name}' must be sorted {'strictly ' if strict else ''}ascending")


def _same_length(a, b, an, bn):
    if a.size != b.size:
        raise ValueError(f"'{an}' ({a.size} values) and '{bn}' ({b.size} values) must have the "
                         "same length")


def _pair(x, y, min_len):
    x = _vector(x, "x")
    y = _vector(y, "y")
    _same_length(x, y, "x", "y")
    if x.size < min_len:
        raise ValueError(f"'x' and 'y' must hold at least {min_len} values")
    return x, y


def _first_ranks(a, name):
    """0-based ranks, ties broken by order of appearance (with a warning)."""
    order = np.argsort(a, kind="stable")
    ranks = np.empty(a.size, dtype=np.int64)
    ranks[order] = np.arange(a.size)
    s = a[order]
    if (s[1:] == s[:-1]).any():
        warnings.warn(f"ties in '{name}' are broken by order of appearance", stacklevel=4)
    return ranks


def _rank_permutation(x, y):
    """Element i: the 0-based rank of the second coordinate of the observation whose first
    coordinate has rank i; always a permutation of 0..n-1, as both rank exports rely on."""
    rx = _first_ranks(x, "x")
    ry = _first_ranks(y, "y")
    perm = np.empty(x.size, dtype=np.int32)
    perm[rx] = ry
    assert np.array_equal(np.sort(perm), np.arange(x.size))
    return perm


# ---- cumulon --------------------------------------------------------------------------------

def ecdf_counts(sample, grid):
    """For each grid point, the number of sample values not above it: the same as
    numpy.searchsorted(sample, grid, side="right").

    sample, grid: numeric, sorted ascending, no NaN (infinities allowed).
    Returns an int32 array, one count per grid point.
    """
    sample = _vector(sample, "sample")
    grid = _vector(grid, "grid")
    _ascending(sample, "sample")
    _ascending(grid, "grid")
    # Grid points at or above the largest sample value are not written by the library; their
    # count is the whole sample, which is what they are pre-filled with.
    counts = np.full(grid.size, sample.size, dtype=np.int32)
    _lib("cumulon").cumulon(grid, sample, _i(grid.size), _i(sample.size), counts)
    _flush()
    return counts


def cumulative_counts(cells):
    """Two-dimensional cumulative sums: element [r, c] is cells[:r+1, :c+1].sum().

    cells: square 2-D array of non-negative whole numbers whose total is below 2^31.
    Returns an int32 array of the same shape.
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
    _lib("cumulon").empircop(_i(n), np.ascontiguousarray(v, dtype=np.int32), out)
    _flush()
    return out.reshape((n, n), order="F")


def ecop_counts(x, y):
    """n times the empirical copula at the grid nodes: element [r, c] is the number of
    observations whose first coordinate has 0-based rank <= r and whose second has rank <= c.

    x, y: numeric, same length 1 to 46340, no NaN; ties broken by order of appearance.
    Returns an (n, n) int32 array; the last row and column run 1..n.
    """
    x, y = _pair(x, y, 1)
    if x.size > 46340:
        raise ValueError("'x' and 'y' may hold at most 46340 values here")
    perm = _rank_permutation(x, y)
    cells = np.zeros((x.size, x.size), dtype=np.int32)
    cells[np.arange(x.size), perm] = 1
    return cumulative_counts(cells)


def spearman_rho(x, y):
    """Spearman's rho, by the library through the empirical copula of the ranks; equal to
    scipy.stats.spearmanr on tie-free data (to rounding).

    x, y: numeric, same length >= 2, no NaN; ties broken by order of appearance. The library's
    scratch is one row of n counts, so any n is fine; time grows as n^2.
    """
    x, y = _pair(x, y, 2)
    rho = ctypes.c_double(math.nan)
    _lib("cumulon").rho_EC(None, None, _rank_permutation(x, y), _i(x.size), ctypes.byref(rho))
    _flush()
    return rho.value


def kendall_tau(x, y):
    """Kendall's tau, by the library from the pair count; equal to scipy.stats.kendalltau on
    tie-free data.

    x, y: numeric, same length >= 2, no NaN; ties broken by order of appearance.
    """
    x, y = _pair(x, y, 2)
    tau = ctypes.c_double(math.nan)
    _lib("cumulon").tau_EC(None, None, _rank_permutation(x, y), _i(x.size), ctypes.byref(tau))
    _flush()
    return tau.value


def hist2d(x, y, breaks_x, breaks_y=None, shift_x=0.0, shift_y=0.0):
    """Two-dimensional histogram counts.

    Bin m of an axis holds the values in (breaks[m] - shift, breaks[m+1] - shift]; the last bin
    is open above. A small positive shift moves a value equal to an edge into the bin that
    starts there.

    x, y: numeric, same length, no NaN; every point strictly above the lowest shifted edge of
    each axis. breaks_x, breaks_y: lower bin edges, strictly ascending, as many for both axes
    (the grid is square); breaks_y defaults to breaks_x. shift_x, shift_y: finite numbers.
    Returns a float64 array [bin of x, bin of y].
    """
    x, y = _pair(x, y, 0)
    bx = _vector(breaks_x, "breaks_x", min_len=1)
    by = bx.copy() if breaks_y is None else _vector(breaks_y, "breaks_y", min_len=1)
    _same_length(bx, by, "breaks_x", "breaks_y")
    _ascending(bx, "breaks_x", strict=True)
    _ascending(by, "breaks_y", strict=True)
    sx = _scalar(shift_x, "shift_x")
    sy = _scalar(shift_y, "shift_y")
    # A point at or below the lowest edge has no bin; the same double subtraction as the
    # library's decides it.
    if (x <= bx[0] - sx).any():
        raise ValueError("'x' has values at or below breaks_x[0] - shift_x")
    if (y <= by[0] - sy).any():
        raise ValueError("'y' has values at or below breaks_y[0] - shift_y")
    nb = bx.size
    if nb * nb > INT32_MAX:
        raise ValueError("'breaks_x' holds too many edges")
    counts = np.zeros(nb * nb, dtype=np.float64)
    _lib("cumulon").jointDensity(x, y, _i(x.size), bx, by, _i(nb), None, counts, _d(sx), _d(sy))
    return counts.reshape((nb, nb), order="F")


Peaks = namedtuple("Peaks", "group top1 top2 gap")


def two_largest(keys, values, ngroups=None):
    """The two largest values in each integer group of keyed data (group g: keys in [g, g+1)).

    keys: numeric, finite, non-negative, below 2^31 - 1, sorted ascending.
    values: numeric, same length, each greater than -999 (the library's empty-slot marker) or
    NaN (NaN values are ignored).
    ngroups: number of slots; by default one per group number 0..floor(max(keys)).
    Returns Peaks(group, top1, top2, gap): per slot the group closed there (NaN once the data
    ran out), its largest and second-largest value (NaN where it had fewer), and gap, True when
    some group number differs from its slot index (a group without data in between).
    """
    keys = _vector(keys, "keys")
    values = _vector(values, "values", allow_nan=True)
    _same_length(keys, values, "keys", "values")
    if (~np.isfinite(keys)).any() or (keys < 0).any() or (keys >= INT32_MAX).any():
        raise ValueError("'keys' must be finite, non-negative and below 2^31 - 1")
    _ascending(keys, "keys")
    if (values[~np.isnan(values)] <= -999).any():
        raise ValueError("'values' must be greater than -999")
    if ngroups is None:
        ngroups = int(np.floor(keys.max())) + 1 if keys.size else 0
    ngroups = _whole(ngroups, "ngroups", 0)
    top1 = np.zeros(ngroups)
    top2 = np.zeros(ngroups)
    gap = ctypes.c_int32(0)  # the library only ever raises the flag
    _lib("cumulon").get2peaks(keys, values, top1, top2, _i(ngroups), None, _i(keys.size),
                              ctypes.byref(gap))
    # -9999 (first slot) and -999 (later slots) mark values the group did not have; no accepted
    # value can equal either.
    for t in (top1, top2):
        t[(t == -999.0) | (t == -9999.0)] = np.nan
    groups = np.unique(np.floor(keys))
    group = np.full(ngroups, np.nan)
    k = min(ngroups, groups.size)
    group[:k] = groups[:k]
    return Peaks(group, top1, top2, gap.value != 0)


def ecop_interp(x, y, u, v):
    """The empirical copula of the sample (x, y), interpolated bilinearly inside the cells of
    the n-by-n grid at the multiples of 1/n, at the points (u, v).

    At the grid nodes it equals ecop_counts(x, y) / n. For u, v in [0, 1] it is the copula
    proper; a little beyond 1 (below 1 + 2/n) the library extends it by its margins
    (C(u, v) = C(min(u, 1), min(v, 1))). Points further out, or below 0, give NaN with a warning;
    NaN in u or v gives NaN.

    x, y: the sample, numeric, same length >= 1, no NaN; ties broken by order of appearance.
    u, v: numeric, same length. Returns a float64 array, one value per point.
    """
    x, y = _pair(x, y, 1)
    u = _vector(u, "u", allow_nan=True)
    v = _vector(v, "v", allow_nan=True)
    _same_length(u, v, "u", "v")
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
    if ok.any():
        uu = np.ascontiguousarray(u[ok])
        vv = np.ascontiguousarray(v[ok])
        res = np.full(uu.size, np.nan)
        _lib("cumulon").interpcopR(xval, yval, yrank, _i(nval), uu, vv, _i(uu.size), res)
        cop[ok] = res
    return cop


FAMILIES = {"BB1": 1, "BB2": 2, "BB3": 3, "BB6": 6, "BB7": 7}
Inversion = namedtuple("Inversion", "solution status")


def bb_inverse_dphi(y, family, delta, theta, tol_step=1e-10, tol_resid=1e-10, max_iter=100):
    """For each target y, the t in [0, 1] with phi'(t) = y, by safeguarded Newton steps; phi is
    the generator of the BB1, BB2, BB3, BB6 or BB7 copula family with parameters delta, theta.

    phi' is negative on (0, 1), so only negative targets have a solution. The first target
    starts from t = 0.5, every later one from the solution of the target before it.

    family: "BB1", "BB2", "BB3", "BB6", "BB7" or the code 1, 2, 3, 6, 7. Parameter ranges: BB1
    theta > 0, delta >= 1; BB2 theta > 0, delta > 0; BB3 theta >= 1, delta > 0; BB6 theta >= 1,
    delta >= 1; BB7 theta >= 1, delta > 0. Tolerances non-negative; max_iter 0 to 2^31 - 11.
    Returns Inversion(solution, status); status 1 both tolerances met, 2 the step became small
    but the residual did not, 3 the passes ended on the residual test alone, 0 the iteration
    limit was reached.
    """
    y = _vector(y, "y")
    if isinstance(family, str) and family.upper() in FAMILIES:
        code = FAMILIES[family.upper()]
    elif (isinstance(family, (int, np.integer)) and not isinstance(family, (bool, np.bool_))
          and int(family) in FAMILIES.values()):
        code = int(family)
    else:
        raise ValueError("'family' must be one of BB1, BB2, BB3, BB6, BB7 (or 1, 2, 3, 6, 7)")
    name = next(k for k, c in FAMILIES.items() if c == code)
    delta = _scalar(delta, "delta")
    theta = _scalar(theta, "theta")
    if code in (1, 2):
        if not theta > 0:
            raise ValueError(f"'theta' must be > 0 for {name}")
    elif not theta >= 1:
        raise ValueError(f"'theta' must be >= 1 for {name}")
    if code in (1, 6):
        if not delta >= 1:
            raise ValueError(f"'delta' must be >= 1 for {name}")
    elif not delta > 0:
        raise ValueError(f"'delta' must be > 0 for {name}")
    tol_step = _scalar(tol_step, "tol_step")
    tol_resid = _scalar(tol_resid, "tol_resid")
    if tol_step < 0:
        raise ValueError("'tol_step' must be non-negative")
    if tol_resid < 0:
        raise ValueError("'tol_resid' must be non-negative")
    # An unsupported code adds 10 to the count; the limit keeps that inside 32 bits.
    max_iter = _whole(max_iter, "max_iter", 0, INT32_MAX - 10)
    solution = np.full(y.size, np.nan)
    status = np.full(y.size, -1, dtype=np.int32)
    _lib("cumulon").inverseDerivPhiBB(y, _i(y.size), _d(delta), _d(theta), solution, _i(code),
                                      _d(tol_step), _d(tol_resid), _i(max_iter), status)
    return Inversion(solution, status)


# ---- smoothel -------------------------------------------------------------------------------

KERNELS = ("uniform", "cosine", "triangular", "epanechnikov", "biweight", "triweight",
           "gaussian")


def _points(a, name):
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


def kernel_regression(x, y, xpred, h, kernel="gaussian"):
    """Nadaraya-Watson kernel regression with Euclidean distance.

    The estimate at a prediction point is the kernel-weighted mean of y, a training point's
    weight being the kernel of its distance d: with u = d / sqrt(h), "uniform" 1/2, "cosine"
    cos(pi u / 2), "triangular" 1 - u, "epanechnikov" 1 - u^2, "biweight" (1 - u^2)^2,
    "triweight" (1 - u^2)^3, each for u < 1 and 0 beyond, and "gaussian" exp(-u^2 / 2).
    h is on the scale of a squared distance: sqrt(h) is the support radius of the kernels with
    a cut-off and the standard deviation of the Gaussian.

    A prediction point whose weights all vanish (no training point closer than sqrt(h), or
    Gaussian weights that underflow) stops the library there: that estimate and all later ones
    are NaN, with a warning.

    x: (n, ndim) training points, or a vector for one coordinate; y: n responses; xpred:
    (npred, ndim) prediction points (a vector is one column when ndim is 1, else one point);
    all finite. h: positive finite. kernel: a name above (unique prefixes allowed).
    Returns a float64 array of npred estimates.
    """
    x = _points(x, "x")
    if x.ndim == 1:
        x = x.reshape(-1, 1)
    n, ndim = x.shape
    y = _vector(y, "y")
    if not np.isfinite(y).all():
        raise ValueError("'y' must be finite")
    if n < 1:
        raise ValueError("'x' must hold at least one training point")
    if ndim < 1:
        raise ValueError("'x' must have at least one column")
    if y.size != n:
        raise ValueError(f"'y' must have one value per row of 'x' ({n})")
    xp = _points(xpred, "xpred")
    if xp.ndim == 1:
        xp = xp.reshape(-1, 1) if ndim == 1 else xp.reshape(1, -1)
    if xp.shape[1] != ndim:
        raise ValueError(f"'xpred' must have {ndim} column(s), as 'x' has")
    h = _scalar(h, "h")
    if h <= 0:
        raise ValueError("'h' must be positive")
    if not isinstance(kernel, str):
        raise ValueError(f"'kernel' must be one of {', '.join(KERNELS)}")
    matches = [k for k in KERNELS if k.startswith(kernel.lower())] if kernel else []
    if len(matches) != 1:
        raise ValueError(f"'kernel' must be one of {', '.join(KERNELS)}")
    code = KERNELS.index(matches[0]) + 1
    npred = xp.shape[0]
    # The library takes column-major matrices.
    xs = np.ascontiguousarray(x.ravel(order="F"))
    xps = np.ascontiguousarray(xp.ravel(order="F"))
    # A zero weight sum stops the library at that point and leaves the later estimates
    # unwritten: they are NaN then, not whatever memory held.
    est = np.full(npred, np.nan)
    _lib("smoothel").kreg(xs, y, xps, est, _i(n), _i(ndim), _i(npred), _i(code), _d(h))
    bad = np.flatnonzero(np.isnan(est))
    if bad.size:
        why = ("the Gaussian weights of every training point underflow to 0" if code == 7 else
               f"no training point lies closer than sqrt(h) = {math.sqrt(h):g}")
        warnings.warn(f"kernel weights sum to zero at prediction point {bad[0]} ({why}); "
                      f"estimates {bad[0]} to {npred - 1} are NaN", stacklevel=2)
    return est
