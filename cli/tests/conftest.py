"""Shared helpers: the program under test runs as a process, as a user runs it."""
import json
import os
import shlex
import subprocess

import pytest


def _binary():
    path = os.environ.get("DEPREPORT")
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError("set DEPREPORT to the built depreport program (CTest does)")
    return path


@pytest.fixture(scope="session")
def depreport_command():
    """The argument list that starts the program: a cross-built one runs through the build's
    emulator (qemu-user), as CTest runs every other test program of that build."""
    return [*shlex.split(os.environ.get("DEPREPORT_EMULATOR", "")), _binary()]


@pytest.fixture(scope="session")
def depreport(depreport_command):
    """run(*args, stdin=None) -> CompletedProcess with text stdout/stderr."""
    command = depreport_command

    def run(*args, stdin=None, check_rc=None):
        proc = subprocess.run([*command, *map(str, args)], input=stdin, capture_output=True,
                              text=True, timeout=120)
        if check_rc is not None:
            assert proc.returncode == check_rc, proc.stderr
        return proc

    return run


@pytest.fixture(scope="session")
def faithful_path():
    path = os.environ.get("DEPREPORT_DATA")
    if not path or not os.path.exists(path):
        raise RuntimeError("set DEPREPORT_DATA to data/faithful.csv (CTest does)")
    return path


@pytest.fixture(scope="session")
def faithful(faithful_path):
    import numpy as np
    data = np.loadtxt(faithful_path, delimiter=",", skiprows=1)
    return data[:, 0], data[:, 1]


@pytest.fixture(scope="session")
def report_json(depreport):
    """The JSON report of the bundled data, computed once."""
    def get(*args):
        proc = depreport("--format", "json", *args, check_rc=0)
        return json.loads(proc.stdout)
    return get
