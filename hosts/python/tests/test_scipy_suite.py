"""scipy's own tests of kendalltau, spearmanr and pearsonr, run against cumulon's functions.

The tests are those of the scipy installed (Debian's test module, not changed): collected from
it here, with scipy.stats.kendalltau / spearmanr / pearsonr swapped, while each test runs, for
thin wrappers that pass every argument on to cumulon.kendall_test / spearman_test /
pearson_test. A test that uses an option cumulon does not offer is skipped by the wrapper with
the option's name; the few cases where cumulon answers differently on purpose are skipped
below with the reason. Everything else must pass.
"""
import numpy as np
import pytest

stats = pytest.importorskip("scipy.stats")
try:
    from scipy.stats.tests import test_stats as scipy_tests
except ImportError:  # Debian's python3-scipy ships its tests; other installs may not
    pytest.skip("scipy's own test modules are not installed", allow_module_level=True)

import cumulon

_SUITE = ("TestCorrPearsonr", "TestCorrSpearmanr", "TestCorrSpearmanr2", "test_kendalltau",
          "test_kendalltau_vs_mstats_basic", "test_kendalltau_nan_2nd_arg",
          "test_kendalltau_dep_initial_lexsort", "TestKendallTauAlternative",
          "test_kendall_tau_large")
for _name in _SUITE:
    if hasattr(scipy_tests, _name):  # another scipy may have renamed one
        globals()[_name] = getattr(scipy_tests, _name)

# Tests whose expectations differ from cumulon's on purpose (node name: reason).
DIFFERENT = {
    "test_kendalltau": "its last case passes a masked array with nan_policy='propagate': "
                       "scipy 1.10 ignores the mask, cumulon treats masked elements as missing "
                       "values (NaN under 'propagate')",
}


def _not_offered(option):
    pytest.skip(f"cumulon does not offer {option}")


def kendalltau(x, y, initial_lexsort=None, nan_policy="propagate", method="auto",
               variant="b", alternative="two-sided"):
    if initial_lexsort is not None:
        _not_offered("initial_lexsort (deprecated in scipy)")
    return cumulon.kendall_test(x, y, alternative=alternative, method=method, variant=variant,
                                nan_policy=nan_policy)


def spearmanr(a, b=None, axis=0, nan_policy="propagate", alternative="two-sided"):
    return cumulon.spearman_test(a, b, axis=axis, alternative=alternative,
                                 nan_policy=nan_policy)


def pearsonr(x, y, *, alternative="two-sided"):
    return cumulon.pearson_test(x, y, alternative=alternative)


@pytest.fixture(autouse=True)
def cumulon_in_place_of_scipy(request, monkeypatch):
    reason = DIFFERENT.get(request.node.name) or DIFFERENT.get(request.node.originalname)
    if reason:
        pytest.skip(reason)
    monkeypatch.setattr(stats, "kendalltau", kendalltau)
    monkeypatch.setattr(stats, "spearmanr", spearmanr)
    monkeypatch.setattr(stats, "pearsonr", pearsonr)
    # scipy's near-constant check has no counterpart here
    if request.node.originalname == "test_near_constant_input":
        _not_offered("NearConstantInputWarning")
    with np.errstate(all="ignore"):
        yield
