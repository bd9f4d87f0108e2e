"""The libraries' lines through Python's own streams, silenced, or on the process's own."""
import contextlib
import io
import subprocess
import sys

import pytest

import cumulon
from cumulon import _native

cumulon.load()
needs_writer = pytest.mark.skipif(
    _native._sqpe is None or not hasattr(_native._sqpe, "sqpe_set_writer"),
    reason="this sqpe has no sqpe_set_writer")


def zero_weight_call():
    """kreg itself on a point without weight, which makes smoothel print its line (the
    package's kernel_regression never hands it such a point)."""
    import numpy as np
    from cumulon._checks import f64, i32
    one = np.full(1, np.nan)
    _native.lib("smoothel").kreg(np.zeros(1), np.ones(1), np.full(1, 5.0), one, i32(1), i32(1),
                                 i32(1), i32(1), f64(1.0))


COUNT_LINE = "Total length of the array  3\n"  # cumulon's line for ecdf_counts below


@needs_writer
@pytest.mark.parametrize("mode", ["python", "silent", "process"])
def test_each_mode_sends_the_lines_where_it_says(mode, capfd):
    previous = cumulon.set_library_output(mode)
    try:
        assert cumulon.library_output() == mode
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            zero_weight_call()
            cumulon.ecdf_counts([1.0, 2.0, 3.0], [2.5])
    finally:
        assert cumulon.set_library_output(previous) == mode
    fd = capfd.readouterr()
    if mode == "silent":
        assert (out.getvalue(), err.getvalue(), fd.out, fd.err) == ("", "", "", "")
    elif mode == "python":
        assert fd.err == ""  # nothing went around Python to the process's own streams
        assert err.getvalue() != ""  # smoothel's message on the zero weight sum
        if _native._hosted:
            assert out.getvalue() == COUNT_LINE and fd.out == ""
    else:  # "process": around Python, straight to the process's descriptors
        assert (out.getvalue(), err.getvalue()) == ("", "")
        assert fd.err != ""
        if _native._hosted:
            assert fd.out == COUNT_LINE


@needs_writer
@pytest.mark.parametrize("mode", ["python", "silent", "process"])
def test_a_mode_chosen_before_the_libraries_load_holds(mode):
    # A fresh interpreter: the choice comes first, the load (and its writer) after it.
    script = ("import contextlib, io, cumulon\n"
              f"assert cumulon.set_library_output({mode!r}) == 'python'\n"
              "out = io.StringIO()\n"
              "with contextlib.redirect_stdout(out):\n"
              "    counts = cumulon.ecdf_counts([1.0, 2.0, 3.0], [2.5])\n"
              "print('counts', list(counts), cumulon.library_output(), repr(out.getvalue()))\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    redirected = repr(COUNT_LINE if mode == "python" else "")
    tail = f"counts [2] {mode} {redirected}\n"
    if _native._hosted:
        assert run.stdout == (COUNT_LINE if mode == "process" else "") + tail
    else:
        assert run.stdout.endswith(tail)


def test_an_unknown_mode_is_refused_and_changes_nothing():
    assert cumulon.library_output() == "python"
    with pytest.raises(ValueError, match="'mode' must be one of 'python', 'silent', 'process'"):
        cumulon.set_library_output("quiet")
    assert cumulon.library_output() == "python"


@needs_writer
def test_empirical_copula_keeps_the_library_line_off_python_streams(capsys):
    # The line counts the tie groups' cells, not anything the caller gets back.
    previous = cumulon.set_library_output("python")
    try:
        cumulon.empirical_copula([0.0, 0.0, 1.0], [1.0, 0.0, 1.0], [0.5], [0.5])
        cumulon.ecdf_counts([1.0, 2.0, 3.0], [2.5])  # the raw count function still prints
    finally:
        cumulon.set_library_output(previous)
    assert capsys.readouterr().out == (COUNT_LINE if _native._hosted else "")
