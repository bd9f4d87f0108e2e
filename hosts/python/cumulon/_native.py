"""Finding and loading the shared libraries, and where their printed lines go.

Besides the three libraries, the package loads its own small helper, cumulon_host (the rank
layout every host shares, hosts/native/rank_layout.h). Each is found, first match wins, by
the arguments of load(), the environment variables CUMULON_LIB, SMOOTHEL_LIB, SQPE_LIB and
CUMULON_HOST_LIB, the directory of this package (an installed
package ships them beside its modules), the build tree this package sits in (the most
recently built build/<preset>/), and the system's library search.

cumulon is taken in its hosted build (build/<preset>/cumulon/hosted/), which prints through
sqpe like smoothel does; sqpe then hands every line to the writer installed here, which
writes it to sys.stdout or sys.stderr as they are at that moment (so
contextlib.redirect_stdout and notebooks see the lines). A plain cumulon prints on the
process's own standard output instead; its buffered line is flushed after each call.
"""

from __future__ import annotations

import contextlib
import ctypes
import ctypes.util
import os
import sys
import threading
from typing import Any, Dict, Iterator, List, Literal, Optional


import numpy as np

_f64 = np.ctypeslib.ndpointer(dtype=np.float64, ndim=1, flags="C_CONTIGUOUS")
_f64_out = np.ctypeslib.ndpointer(dtype=np.float64, ndim=1, flags=("C_CONTIGUOUS", "WRITEABLE"))
_i32 = np.ctypeslib.ndpointer(dtype=np.int32, ndim=1, flags="C_CONTIGUOUS")
_i32_out = np.ctypeslib.ndpointer(dtype=np.int32, ndim=1, flags=("C_CONTIGUOUS", "WRITEABLE"))
_u32_out = np.ctypeslib.ndpointer(dtype=np.uint32, ndim=1, flags=("C_CONTIGUOUS", "WRITEABLE"))
_u64 = np.ctypeslib.ndpointer(dtype=np.uint64, ndim=1, flags="C_CONTIGUOUS")
_u64_out = np.ctypeslib.ndpointer(dtype=np.uint64, ndim=1, flags=("C_CONTIGUOUS", "WRITEABLE"))


def _or_null(array_type: Any) -> Any:
    """An ndpointer argument type that also takes None, passed as NULL."""
    class OrNull(array_type):
        @classmethod
        def from_param(cls, obj: Any) -> Any:
            return None if obj is None else array_type.from_param(obj)
    return OrNull


_int = ctypes.POINTER(ctypes.c_int32)
_dbl = ctypes.POINTER(ctypes.c_double)
_unused = ctypes.c_void_p  # parameters the libraries never read hold their place as NULL
_i64_out = np.ctypeslib.ndpointer(dtype=np.int64, ndim=1, flags=("C_CONTIGUOUS", "WRITEABLE"))


# ---- the host core's correlation tests (hosts/native/correlation_tests.h) ----------------
# Field by field as the header declares them; any change there is a change here.

class CorColumn(ctypes.Structure):
    """cumulon_column: n doubles or n int64 values, and NULL or n missing-value flags."""
    _fields_ = [("values", ctypes.c_void_p),
                ("missing", ctypes.c_void_p),
                ("type", ctypes.c_int32)]


# cumulon_interrupt_fn and cumulon_tau_ec_fn.
INTERRUPT_FN = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p)
TAU_EC_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p,
                             ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_int32),
                             ctypes.POINTER(ctypes.c_double))


class CorTestOptions(ctypes.Structure):
    """cumulon_test_options."""
    _fields_ = [("method", ctypes.c_int32),
                ("alternative", ctypes.c_int32),
                ("exact", ctypes.c_int32),
                ("variant", ctypes.c_int32),
                ("continuity", ctypes.c_int32),
                ("missing", ctypes.c_int32),
                ("conf_level", ctypes.c_double),
                ("threads", ctypes.c_int32),
                ("tau_ec", TAU_EC_FN),
                ("interrupt", INTERRUPT_FN),
                ("interrupt_context", ctypes.c_void_p)]


class CorTestResult(ctypes.Structure):
    """cumulon_test_result."""
    _fields_ = [("estimate", ctypes.c_double),
                ("statistic", ctypes.c_double),
                ("df", ctypes.c_double),
                ("p_value", ctypes.c_double),
                ("conf_low", ctypes.c_double),
                ("conf_high", ctypes.c_double),
                ("n", ctypes.c_int64),
                ("score", ctypes.c_int64),
                ("tied_pairs", ctypes.c_uint64),
                ("statistic_kind", ctypes.c_int32),
                ("flags", ctypes.c_int32)]


# ---- the host core's BB copulas (hosts/native/bb_copulas.h) -------------------------------

class BBCounts(ctypes.Structure):
    """cumulon_bb_counts."""
    _fields_ = [("library", ctypes.c_int64), ("refined", ctypes.c_int64),
                ("rejected", ctypes.c_int64), ("overflow", ctypes.c_int64)]


class BBFitResult(ctypes.Structure):
    """cumulon_bb_fit_result."""
    _fields_ = [("delta", ctypes.c_double), ("theta", ctypes.c_double),
                ("se_delta", ctypes.c_double), ("se_theta", ctypes.c_double),
                ("covariance", ctypes.c_double), ("loglik", ctypes.c_double),
                ("aic", ctypes.c_double), ("tau", ctypes.c_double),
                ("lower", ctypes.c_double), ("upper", ctypes.c_double),
                ("evaluations", ctypes.c_int32), ("at_boundary", ctypes.c_int32)]


class BBGofResult(ctypes.Structure):
    """cumulon_bb_gof_result."""
    _fields_ = [("fit", BBFitResult), ("statistic", ctypes.c_double),
                ("p_value", ctypes.c_double), ("counts", BBCounts)]


# cumulon_inverse_deriv_phi_fn: the library's inverseDerivPhiBB, handed over by address.
INVERSE_DPHI_FN = ctypes.CFUNCTYPE(None, *([ctypes.c_void_p] * 10))


_columns = ctypes.POINTER(CorColumn)

# cumulon_empircop_fn (hosts/native/empirical_copula.h): the library's empircop.
EMPIRCOP_FN = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_int32),
                               ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_int32))
_copula_args = [_f64, _f64, ctypes.c_int64, _f64, _f64, ctypes.c_int64, EMPIRCOP_FN, _f64_out]

# ---- the host core's kernel regression (hosts/native/kernel_regression.h) ----------------

# cumulon_kreg_fn (smoothel's kreg, as a pointer) and cumulon_progress_fn.
KREG_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                           ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                           ctypes.c_void_p, ctypes.c_void_p)
PROGRESS_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int64, ctypes.c_int64)


class KregOptions(ctypes.Structure):
    """cumulon_kreg_options."""
    _fields_ = [("kernel", ctypes.c_int32),
                ("degree", ctypes.c_int32),
                ("threads", ctypes.c_int32),
                ("kreg", KREG_FN),
                ("progress", PROGRESS_FN),
                ("progress_context", ctypes.c_void_p),
                ("interrupt", INTERRUPT_FN),
                ("interrupt_context", ctypes.c_void_p)]


class CvResult(ctypes.Structure):
    """cumulon_cv_result."""
    _fields_ = [("bandwidth", ctypes.c_double),
                ("factor", ctypes.c_double),
                ("score", ctypes.c_double),
                ("rows", ctypes.c_int64),
                ("candidates", ctypes.c_int32),
                ("flags", ctypes.c_int32)]


_SIGNATURES: Dict[str, Dict[str, List[Any]]] = {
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
    # Outputs a caller does not want are passed as None (NULL).
    "cumulon_host": {
        "cumulon_rank_layout": [_f64, _f64, ctypes.c_int32, ctypes.c_int32, _or_null(_i32_out),
                                _or_null(_u32_out), _or_null(_i32_out), _or_null(_u32_out),
                                _or_null(_i32_out), _or_null(_i32_out), _u64_out],
        "cumulon_count_double": [_u64, ctypes.c_int32],
        "cumulon_test_options_init": [ctypes.POINTER(CorTestOptions)],
        "cumulon_statistic_name": [ctypes.c_int32],
        "cumulon_cor_test": [_columns, _columns, ctypes.c_int64, ctypes.POINTER(CorTestOptions),
                             ctypes.POINTER(CorTestResult)],
        # b is NULL for the matrix of a's columns against one another.
        "cumulon_cor_matrix": [_columns, ctypes.c_int32, _columns, ctypes.c_int32,
                               ctypes.c_int64, ctypes.POINTER(CorTestOptions),
                               _or_null(_f64_out), _or_null(_f64_out), _or_null(_f64_out),
                               _or_null(_i64_out), _or_null(_i32_out),
                               ctypes.POINTER(ctypes.c_int32)],
        "cumulon_empirical_copula": _copula_args,
        "cumulon_empirical_copula_bilinear": _copula_args,
        "cumulon_kreg_options_init": [ctypes.POINTER(KregOptions)],
        # scale, reasons and counts may be None (NULL).
        "cumulon_kernel_estimates": [_f64, _f64, ctypes.c_int64, ctypes.c_int32, _f64,
                                     ctypes.c_int64, _or_null(_f64), ctypes.c_double,
                                     ctypes.POINTER(KregOptions), _f64_out, _or_null(_i32_out),
                                     _or_null(_i64_out)],
        "cumulon_bandwidth_cv": [_f64, _f64, ctypes.c_int64, ctypes.c_int32,
                                 ctypes.POINTER(KregOptions), _f64_out, ctypes.POINTER(CvResult)],
        # The BB copulas; sizes are int64, the seed a uint64, outputs n doubles each.
        "cumulon_bb_check": [ctypes.c_int32, ctypes.c_double, ctypes.c_double],
        "cumulon_bb_copula": [ctypes.c_int32, ctypes.c_double, ctypes.c_double, ctypes.c_int32,
                              _f64, _f64, ctypes.c_int64, _f64_out],
        "cumulon_bb_dependence": [ctypes.c_int32, ctypes.c_double, ctypes.c_double, _dbl, _dbl,
                                  _dbl],
        # The interrupt callback and its context follow the solver (NULL: none).
        "cumulon_bb_simulate": [ctypes.c_int32, ctypes.c_double, ctypes.c_double, ctypes.c_int64,
                                ctypes.c_uint64, ctypes.c_int32, INVERSE_DPHI_FN, INTERRUPT_FN,
                                ctypes.c_void_p, _f64_out, _f64_out, ctypes.POINTER(BBCounts)],
        "cumulon_bb_fit": [ctypes.c_int32, _f64, _f64, ctypes.c_int64, INTERRUPT_FN,
                           ctypes.c_void_p, ctypes.POINTER(BBFitResult)],
        "cumulon_bb_gof": [ctypes.c_int32, _f64, _f64, ctypes.c_int64, ctypes.c_int32,
                           ctypes.c_uint64, ctypes.c_int32, INVERSE_DPHI_FN, INTERRUPT_FN,
                           ctypes.c_void_p, ctypes.POINTER(BBGofResult)],
    },
}
# The result types where a function returns one.
_RESTYPES = {"cumulon_rank_layout": ctypes.c_int, "cumulon_count_double": ctypes.c_double,
             "cumulon_statistic_name": ctypes.c_char_p,
             "cumulon_cor_test": ctypes.c_int, "cumulon_cor_matrix": ctypes.c_int,
             "cumulon_empirical_copula": ctypes.c_int,
             "cumulon_empirical_copula_bilinear": ctypes.c_int,
             "cumulon_kernel_estimates": ctypes.c_int, "cumulon_bandwidth_cv": ctypes.c_int,
             **{name: ctypes.c_int for name in ("cumulon_bb_check", "cumulon_bb_copula",
                                                "cumulon_bb_dependence", "cumulon_bb_simulate",
                                                "cumulon_bb_fit", "cumulon_bb_gof")}}

_here = os.path.dirname(os.path.abspath(__file__))
_lock = threading.Lock()
_loaded: Dict[str, "_Exports"] = {}
_paths: Dict[str, str] = {}
_sqpe: Optional[ctypes.CDLL] = None


def _file_name(lib: str) -> str:
    if sys.platform == "win32":
        return lib + ".dll"
    return "lib" + lib + (".dylib" if sys.platform == "darwin" else ".so")


_SANITIZER_HOOKS = (b"__asan_init", b"__tsan_init", b"__msan_init", b"__hwasan_init")


def _needs_sanitizer(path: str) -> bool:
    """A library built with a sanitizer loads only into a process started with its runtime."""
    with open(path, "rb") as f:
        data = f.read()
    return any(hook in data for hook in _SANITIZER_HOOKS)


def _elf_machine(path: str) -> bytes:
    """An ELF file's class, byte order and machine (bytes 4, 5, 18-19); b"" for anything else."""
    try:
        with open(path, "rb") as f:
            head = f.read(20)
    except OSError:
        return b""
    return head[4:6] + head[18:20] if head[:4] == b"\x7fELF" and len(head) == 20 else b""


def _loads_here(path: str) -> bool:
    """A library this interpreter can load: built for its machine (the build tree also holds
    cross builds, i686 and aarch64) and without a sanitizer's runtime."""
    if _elf_machine(path) != _elf_machine(sys.executable):
        return False
    return not _needs_sanitizer(path)


# Where each library sits inside one preset's build directory, preferred first.
_BUILD_PLACES = {"cumulon": ("cumulon/hosted", "cumulon"), "smoothel": ("smoothel",),
                 "sqpe": ("sqpe",), "cumulon_host": ("hosts/native",)}


def _find(lib: str, path: Optional[str] = None) -> Optional[str]:
    if path:
        return path
    env = os.environ.get(lib.upper() + "_LIB")
    if env:
        return env
    beside = os.path.join(_here, _file_name(lib))
    if os.path.isfile(beside):
        return beside
    # In the build tree, the most recently built preset whose library a plain interpreter
    # can load; within a preset, the hosted cumulon before the plain one.
    build = os.path.normpath(os.path.join(_here, "..", "..", "..", "build"))
    presets = sorted(os.listdir(build)) if os.path.isdir(build) else []
    best = None
    for p in presets:
        for place in _BUILD_PLACES[lib]:
            c = os.path.join(build, p, place, _file_name(lib))
            if os.path.isfile(c) and _loads_here(c):
                if best is None or os.path.getmtime(c) > os.path.getmtime(best):
                    best = c
                break
    return best or ctypes.util.find_library(lib)


class _Exports:
    """A library's exports, each bound on first use with the argtypes of _SIGNATURES."""

    def __init__(self, lib: str, handle: ctypes.CDLL) -> None:
        self._lib = lib
        self._handle = handle

    def __getattr__(self, name: str) -> Any:
        fn = getattr(self._handle, name)
        fn.argtypes = _SIGNATURES[self._lib][name]
        fn.restype = _RESTYPES.get(name)
        setattr(self, name, fn)
        return fn


# ---- the library's lines ----------------------------------------------------------------

_WRITER = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p)

# Where the libraries' lines go (set_library_output).
OutputMode = Literal["python", "silent", "process"]


_thread_state = threading.local()


@contextlib.contextmanager
def muted() -> Iterator[None]:
    """The lines printed by library calls on this thread are dropped meanwhile (where they
    travel through the writer), whatever set_library_output chose for everyone else."""
    before = getattr(_thread_state, "muted", False)
    _thread_state.muted = True
    try:
        yield
    finally:
        _thread_state.muted = before


def _to_python(stream: int, text: Optional[bytes], context: Optional[int]) -> None:
    # The writer runs on the thread whose library call prints.
    if getattr(_thread_state, "muted", False):
        return
    out = sys.stderr if stream == 2 else sys.stdout
    if out is not None and text is not None:
        out.write(text.decode("utf-8", "replace"))
        out.flush()


def _discard(stream: int, text: Optional[bytes], context: Optional[int]) -> None:
    pass


# ctypes callbacks must outlive every call that may use them: kept here for good. "process"
# is sqpe's null writer (a null function pointer of the writer's type), which restores the
# standard streams.
_WRITERS = {"python": _WRITER(_to_python), "silent": _WRITER(_discard), "process": _WRITER(0)}
_output: OutputMode = "python"


def _install_writer(mode: str) -> None:
    if _sqpe is not None and hasattr(_sqpe, "sqpe_set_writer"):
        _sqpe.sqpe_set_writer(_WRITERS[mode], None)


def set_library_output(mode: OutputMode) -> OutputMode:
    """Choose where the libraries' printed lines go; returns the previous choice.

    Parameters
    ----------
    mode : {"python", "silent", "process"}
        "python" (the default): to sys.stdout / sys.stderr as they are when a line is
        printed, so contextlib.redirect_stdout, pytest's capture and notebooks see them.
        "silent": nowhere. "process": the process's own standard output and error,
        bypassing Python.

    Returns
    -------
    str
        The previous choice.

    Raises
    ------
    ValueError
        An unknown mode.

    See Also
    --------
    library_output

    Notes
    -----
    With a plain (not hosted) cumulon library, cumulon's lines always go to the process's
    standard output; smoothel's follow the choice.

    Examples
    --------
    >>> import cumulon
    >>> previous = cumulon.set_library_output("silent")
    >>> cumulon.library_output()
    'silent'
    >>> cumulon.set_library_output(previous)
    'silent'
    """
    global _output
    if mode not in _WRITERS:
        raise ValueError("'mode' must be one of " + ", ".join(repr(m) for m in _WRITERS))
    with _lock:
        # Installed first: the choice is recorded only once sqpe has it (or, before the
        # libraries are loaded, for the load to install).
        _install_writer(mode)
        previous, _output = _output, mode
    return previous


def library_output() -> OutputMode:
    """The current choice of set_library_output().

    Returns
    -------
    str
        "python", "silent" or "process".

    See Also
    --------
    set_library_output

    Examples
    --------
    >>> import cumulon
    >>> cumulon.library_output() in ("python", "silent", "process")
    True
    """
    return _output


def _binds_sqpe(path: str) -> bool:
    """Whether a library prints through sqpe (names its console routine among its imports)."""
    with open(path, "rb") as f:
        return b"S_newio_printf" in f.read()


_libc: Optional[ctypes.CDLL]
try:
    _libc = ctypes.CDLL(None)
    _libc.fflush.argtypes = [ctypes.c_void_p]
except (OSError, AttributeError, TypeError):  # no process-wide C library handle (Windows)
    _libc = None


def flush_process_output() -> None:
    """Push a line the libraries left in the process's buffered standard output (a plain
    cumulon's, or any under "process") out before Python writes more."""
    if _libc is not None and (not _hosted or _output == "process"):
        sys.stdout.flush()
        _libc.fflush(None)


_hosted = False


# ---- loading --------------------------------------------------------------------------

def _load_sqpe(path: Optional[str], near: str) -> None:
    global _sqpe
    if _sqpe is not None:
        return
    q = _find("sqpe", path) if path or os.environ.get("SQPE_LIB") else None
    if not q:
        d = os.path.dirname(near)
        for c in (os.path.join(d, _file_name("sqpe")),
                  os.path.join(d, "..", "sqpe", _file_name("sqpe")),
                  os.path.join(d, "..", "..", "sqpe", _file_name("sqpe"))):
            if os.path.isfile(c):
                q = os.path.normpath(c)
                break
    q = q or _find("sqpe")
    if not q:
        return
    # Loaded first and globally: smoothel and the hosted cumulon bind its names at load time.
    _sqpe = ctypes.CDLL(q, mode=ctypes.RTLD_GLOBAL)
    if hasattr(_sqpe, "sqpe_set_writer"):
        _sqpe.sqpe_set_writer.argtypes = [_WRITER, ctypes.c_void_p]
        _sqpe.sqpe_set_writer.restype = None
    _paths["sqpe"] = q
    _install_writer(_output)


def _load_one(lib: str, path: Optional[str] = None, sqpe: Optional[str] = None) -> None:
    global _hosted
    p = _find(lib, path)
    if not p:
        raise OSError(f"the {lib} library was not found: set {lib.upper()}_LIB to its path "
                      "or call cumulon.load()")
    p = os.path.abspath(p) if os.path.exists(p) else p
    binds = os.path.exists(p) and _binds_sqpe(p)
    if lib == "smoothel" or binds:
        _load_sqpe(sqpe, p)
    _loaded[lib] = _Exports(lib, ctypes.CDLL(p))
    _paths[lib] = p
    if lib == "cumulon":
        # The hosted build's lines travel through sqpe's writer; the plain build's do not.
        _hosted = binds and _sqpe is not None and hasattr(_sqpe, "sqpe_set_writer")


def load(cumulon: Optional[str] = None, smoothel: Optional[str] = None,
         sqpe: Optional[str] = None, cumulon_host: Optional[str] = None) -> Dict[str, str]:
    """Load the libraries and the package's helper, by the paths given or found.

    The functions load a library on first use; call this first only to name the files.

    Parameters
    ----------
    cumulon, smoothel, sqpe, cumulon_host : str, optional
        The paths of the libraries and of the package's helper (cumulon_host, the host
        core every host shares); None to find them.

    Returns
    -------
    dict
        The paths loaded, by library name.

    Raises
    ------
    OSError
        A library that is not found (set its ``<NAME>_LIB`` to its path) or does not load.

    See Also
    --------
    library_paths

    Notes
    -----
    Each library is found, first match wins, by the arguments given, the environment
    variables CUMULON_LIB, SMOOTHEL_LIB, SQPE_LIB and CUMULON_HOST_LIB, the directory of
    this package (an installed package ships them beside its modules), the build tree this
    package sits in (the most recently built build/<preset>/), and the system's library
    search. cumulon is taken in its hosted build (build/<preset>/cumulon/hosted/), which
    prints through sqpe as smoothel does.

    Examples
    --------
    >>> import cumulon
    >>> paths = cumulon.load()
    >>> sorted(name for name in paths if name != "sqpe")
    ['cumulon', 'cumulon_host', 'smoothel']
    """
    with _lock:
        _load_one("cumulon", cumulon, sqpe)
        _load_one("smoothel", smoothel, sqpe)
        _load_one("cumulon_host", cumulon_host)
    return dict(_paths)


def lib(name: str) -> _Exports:
    """The exports of one library, loaded on first use."""
    h = _loaded.get(name)
    if h is None:
        with _lock:
            if name not in _loaded:
                _load_one(name)
            h = _loaded[name]
    return h


def library_paths() -> Dict[str, str]:
    """The files loaded so far.

    Returns
    -------
    dict
        The path of each library loaded, by name.

    See Also
    --------
    load

    Examples
    --------
    >>> import cumulon
    >>> tau = cumulon.kendall_tau([1, 2, 3], [1, 3, 2])
    >>> "cumulon_host" in cumulon.library_paths()
    True
    """
    return dict(_paths)
