# The package under test is whichever `cumulon` the interpreter imports: the source tree's
# (CTest puts hosts/python on PYTHONPATH and names the libraries of its build) or an
# installed one (scripts/test-python-package, which sets CUMULON_EXPECT_INSTALLED).
import json
import os

import pytest

import cumulon

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.environ.get("CUMULON_GOLDEN") or os.path.join(HERE, "..", "..", "rules", "golden")


def golden(name):
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as f:
        return json.load(f)


def pytest_configure(config):
    # The marks of scipy's own tests, which test_scipy_suite.py collects.
    for mark in ("slow", "xslow"):
        config.addinivalue_line("markers", f"{mark}: a mark of scipy's own tests")


def pytest_report_header(config):
    return f"cumulon {cumulon.__version__} from {os.path.dirname(cumulon.__file__)}"


@pytest.fixture(scope="session", autouse=True)
def installed_package_is_tested():
    if os.environ.get("CUMULON_EXPECT_INSTALLED"):
        source = os.path.normpath(os.path.join(HERE, ".."))
        assert not os.path.abspath(cumulon.__file__).startswith(source + os.sep)
        paths = cumulon.load()
        assert all(os.path.dirname(p) == os.path.dirname(cumulon.__file__)
                   for p in paths.values()), paths


@pytest.fixture
def default_sigint():
    """Python's own SIGINT handler for the test: a shell that starts the suite in the
    background hands it SIGINT ignored, and the package then leaves Ctrl-C alone (it only
    takes over the default handler)."""
    import signal
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)
