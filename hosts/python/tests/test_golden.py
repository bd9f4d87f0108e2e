"""Every golden case of hosts/rules/golden/, with the tolerances each file states: the same
answers as R and the other hosts."""
import math
import warnings

import numpy as np
import pytest

import cumulon
from conftest import golden

RANKS = golden("ranks.json")["cases"]
KREG = golden("kernel_regression.json")["cases"]
CV = golden("bandwidth_cv.json")["cases"]
NAMES = golden("names.json")


def same(got, want, rel):
    if want is None:
        return math.isnan(got)
    return got == pytest.approx(want, rel=rel, abs=0 if want else 1e-300)


@pytest.mark.parametrize("case", RANKS, ids=[c["label"] for c in RANKS])
def test_ranks(case):
    e = case["expect"]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        k = cumulon.kendall_test(case["x"], case["y"], method="asymptotic")
        s = cumulon.spearman_test(case["x"], case["y"])
    assert same(k.statistic, e["kendall_tau_b"], 1e-12)
    assert same(s.statistic, e["spearman_rho"], 1e-12)
    assert same(k.pvalue, e["kendall_p_value"], 1e-9)
    assert same(s.pvalue, e["spearman_p_value"], 1e-9)
    assert (k.n, k.tied_pairs, s.tied_pairs) == (e["n"], e["tied_pairs"], e["tied_pairs"])
    warned = [w for w in caught if "the standard deviation is zero" in str(w.message)]
    assert len(warned) == (2 if e["constant"] else 0) == len(caught)


@pytest.mark.parametrize("case", KREG, ids=[c["label"] for c in KREG])
def test_kernel_regression(case):
    want = np.array([np.nan if v is None else v for v in case["expect"]["estimates"]])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        got = cumulon.kernel_regression(case["x"], case["y"], case["at"], case["bandwidth"],
                                        case["kernel"])
    np.testing.assert_allclose(got, want, rtol=1e-12, atol=0)
    np.testing.assert_array_equal(got.zero_weight, np.flatnonzero(np.isnan(want)))


@pytest.mark.parametrize("case", CV, ids=[c["label"] for c in CV])
def test_bandwidth_cv(case):
    b = cumulon.select_bandwidth(case["x"], case["y"], case["kernel"])
    assert b == pytest.approx(case["expect"]["bandwidth"], rel=1e-12)
    est = cumulon.kernel_regression(case["x"], case["y"], [3.0], "cv", case["kernel"])
    assert (est.bandwidth, est.selected) == (b, True)


@pytest.mark.parametrize("case", NAMES["kernels"], ids=[repr(c["input"]) for c in NAMES["kernels"]])
def test_kernel_names(case):
    x = [0.0, 1.0, 2.0]
    if case["code"] is None:
        with pytest.raises(ValueError, match="'kernel' must name one of"):
            cumulon.kernel_regression(x, x, x, 1.0, case["input"])
    else:
        name = cumulon.RULES["kernels"]["table"][case["code"] - 1]["name"]
        assert cumulon.kernel_regression(x, x, x, 1.0, case["input"]).kernel == name


@pytest.mark.parametrize("case", NAMES["bb"],
                         ids=lambda c: f"{c['family']}-{c['delta']}-{c['theta']}")
def test_bb_parameters(case):
    call = lambda: cumulon.bb_inverse_dphi([-1.0], case["family"], case["delta"], case["theta"])
    if case["valid"]:
        assert call().solution.size == 1
    else:
        with pytest.raises(ValueError, match="'(family|delta|theta)' must"):
            call()
