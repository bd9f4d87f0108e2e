"""The libraries' lines through Python's own streams, or silenced."""
import contextlib
import io
import warnings

import pytest

import cumulon
from cumulon import _native

cumulon.load()
needs_writer = pytest.mark.skipif(
    _native._sqpe is None or not hasattr(_native._sqpe, "sqpe_set_writer"),
    reason="this sqpe has no sqpe_set_writer")


def zero_weight_call():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cumulon.kernel_regression([0.0], [1.0], [5.0, 0.5], 1.0, "uniform")


@needs_writer
@pytest.mark.parametrize("mode", ["python", "silent"])
def test_lines_follow_sys_streams(mode, capfd):
    previous = cumulon.set_library_output(mode)
    try:
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            zero_weight_call()
            cumulon.ecdf_counts([1.0, 2.0, 3.0], [2.5])
    finally:
        assert cumulon.set_library_output(previous) == mode
    fd = capfd.readouterr()
    assert fd.err == ""  # nothing went around Python to the process's own streams
    if mode == "silent":
        assert (out.getvalue(), err.getvalue(), fd.out) == ("", "", "")
    else:
        assert err.getvalue() != ""  # smoothel's message on the zero weight sum
        if _native._hosted:
            assert out.getvalue() == "Total length of the array  3\n" and fd.out == ""


def test_output_modes():
    assert cumulon.library_output() == "python"
    with pytest.raises(ValueError, match="'mode' must be one of 'python', 'silent', 'process'"):
        cumulon.set_library_output("quiet")
