"""Every golden case of hosts/rules/golden/, with the tolerances each file states: the same
answers as R and the other hosts."""
import math
import os
import warnings

import numpy as np
import pytest

import cumulon
from conftest import GOLDEN, golden

RANKS = golden("ranks.json")["cases"]
KREG = golden("kernel_regression.json")["cases"]
CV = golden("bandwidth_cv.json")["cases"]
NAMES = golden("names.json")
COR = (golden("correlation_tests.json")
       if os.path.exists(os.path.join(GOLDEN, "correlation_tests.json")) else None)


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
    want = case["expect"]["bandwidth"]
    b = cumulon.select_bandwidth(case["x"], case["y"], case["kernel"])
    np.testing.assert_allclose(b, want, rtol=1e-9, atol=0)
    at = np.asarray(case["x"], float)[:1]
    est = cumulon.kernel_regression(case["x"], case["y"], at, "cv", case["kernel"])
    assert np.array_equal(est.bandwidth, b) and est.selected
    model = cumulon.KernelRegression(case["kernel"]).fit(case["x"], case["y"])
    assert np.array_equal(model.bandwidth_, b)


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


# ---- correlation_tests.json: every case, scipy's with scipy's options, R's through the
# explicit options that give R's answer ---------------------------------------------------

CASES = COR["cases"] if COR else []
ALTERNATIVE = {"two_sided": "two-sided", "less": "less", "greater": "greater"}


def number(v):
    return math.nan if v is None else {"Inf": math.inf, "-Inf": -math.inf}.get(v, v)


def column(values, int64=False):
    return np.array(values, dtype=np.int64) if int64 else \
        np.array([number(v) for v in values], dtype=float)


def close(got, want, tol):
    want = number(want)
    if math.isnan(want) or math.isinf(want):
        return got == want or (math.isnan(want) and math.isnan(got))
    return abs(got - want) <= tol["abs"] + tol["rel"] * abs(want)


def tolerances(case):
    tol = dict(COR["tolerance"])
    tol.update({k: v for k, v in case.get("tolerance", {}).items() if isinstance(v, dict)})
    return tol, set(case.get("tolerance", {}).get("unchecked", []))


def untied(*columns):
    return all(np.unique(c).size == c.size for c in columns)


def pair_call(case):
    """The Python call that gives the case's answer: scipy's options as they are; R's
    through their explicit equivalents (exact = NULL: exact only where R chooses it; an exact
    p-value R cannot give on ties: the asymptotic one it falls back to; missing rows left out)."""
    o, smp = case["options"], COR["samples"][case["sample"]]
    x, y = column(smp["x"], smp.get("int64")), column(smp["y"], smp.get("int64"))
    complete = ~(np.isnan(x.astype(float)) | np.isnan(y.astype(float)))
    n, tie_free = int(complete.sum()), untied(x[complete], y[complete])
    policy = {"propagate": "propagate", "raise": "raise", "complete": "omit"}[o["missing"]]
    kw = {"alternative": ALTERNATIVE[o["alternative"]]}
    if o["method"] == "pearson":
        if policy == "omit":
            x, y = x[complete], y[complete]
        return lambda: cumulon.pearson_test(x, y, **kw)
    exact = o["exact"]
    if case["peer"] == "R" and exact == "yes" and not tie_free:
        exact = "no"
    if exact == "auto_r":
        # cor.test(exact = NULL): Kendall's exact below 50 pairs, Spearman's AS 89 up to 1290
        limit = 49 if o["method"] == "kendall" else 1290
        exact = "yes" if tie_free and n <= limit else "no"
    kw.update(nan_policy=policy, continuity=o["continuity"])
    if o["method"] == "kendall":
        kw.update(variant=o["variant"],
                  method={"yes": "exact", "no": "asymptotic", "auto_scipy": "auto"}[exact])
        return lambda: cumulon.kendall_test(x, y, **kw)
    kw["method"] = "exact" if exact == "yes" else "asymptotic"
    return lambda: cumulon.spearman_test(x, y, **kw)


def table(name):
    return np.column_stack([column(c) for c in COR["tables"][name]["columns"]])


def data_of(case):
    a = table(case["a"])
    return a if case.get("b") is None else np.column_stack([a, table(case["b"])])


def matrix_call(case):
    """R's cor() through rank_correlation_matrix (x against y: the block of the matrix of
    both; complete.obs: the complete rows first), scipy's spearmanr through spearman_test."""
    o = case["options"]
    a, data = table(case["a"]), data_of(case)
    policy = {"propagate": "propagate", "raise": "raise", "complete": "propagate",
              "pairwise": "omit"}[o["missing"]]
    if o["missing"] == "complete":
        data = data[~np.isnan(data).any(axis=1)]
    na = a.shape[1]
    block = (lambda m: m) if case.get("b") is None else (lambda m: m[:na, na:])
    if case["peer"] == "scipy":
        call = lambda: cumulon.spearman_test(data, nan_policy=policy,  # noqa: E731
                                             alternative=ALTERNATIVE[o["alternative"]])
    else:
        call = lambda: cumulon.rank_correlation_matrix(data, o["method"],  # noqa: E731
                                                       nan_policy=policy)
    return call, block


ERRORS = {"missing": "The input contains nan values", "ties_exact": "method='exact' cannot"}
# Fields of a case this host does not compare, and why.
UNCHECKED = {
    "int64 beyond 2^53, Spearman, scipy": (
        {"p_value"}, "scipy's rho is 1 - 2^-52 here (its mid-ranks of the int64 values, as "
        "doubles, round), so its p-value is 6.6e-64; the core's rho is exactly 1 and p 0"),
}


@pytest.mark.skipif(COR is None, reason="correlation_tests.json is not there")
@pytest.mark.parametrize("case", CASES, ids=[f"{i}: {c['label']}" for i, c in enumerate(CASES)])
def test_correlation_tests(case):
    e = case["expect"]
    if e.get("error") == "too_few":
        pytest.skip("R refuses Pearson's test below 3 pairs; the Python host follows scipy")
    call, block = (pair_call(case), None) if case["kind"] == "test" else matrix_call(case)
    if e.get("error"):
        with pytest.raises(ValueError, match=ERRORS[e["error"]]):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                call()
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = call()
    constant = any(issubclass(w.category, cumulon.ConstantInputWarning) for w in caught)
    if case["peer"] == "scipy" and case["options"]["method"] == "kendall":
        # scipy's kendalltau gives a constant input's NaN silently; this package warns, as
        # for the other tests
        assert constant == (e["estimate"] is None and e.get("n", 0) >= 2)
    else:
        assert constant == ("constant" in e["warnings"])
    tol, unchecked = tolerances(case)
    unchecked |= UNCHECKED.get(case["label"], (set(), ""))[0]
    if case["kind"] == "matrix":
        est = block(np.asarray(r.statistic if np.ndim(r.statistic) == 2 else
                               [[1.0, r.statistic], [r.statistic, 1.0]]))
        want = np.array([[number(v) for v in row] for row in e["estimate"]])
        assert est.shape == want.shape
        for (i, j), w in np.ndenumerate(want):
            # R's cor(use = "everything") puts 1 on the diagonal of a column with missing
            # values; scipy, and this package, NaN (the column's correlation is unknown).
            if not (case["peer"] == "R" and i == j and case.get("b") is None
                    and np.isnan(data_of(case)[:, i]).any()):
                assert close(est[i, j], w, tol["estimate"]), (est, want)
        if "p_value" in e:
            p = block(np.asarray(r.pvalue))
            wp = np.array([[number(v) for v in row] for row in e["p_value"]])
            for (i, j), w in np.ndenumerate(wp):
                if not (i == j and e.get("p_value_skip_diagonal")):
                    assert close(p[i, j], w, tol["p_value"]), (p, wp)
        return
    assert close(r.statistic, e["estimate"], tol["estimate"])
    p_want = e.get("p_value_exact", e["p_value"])
    if "p_value" not in unchecked:
        assert close(r.pvalue, p_want, tol["p_value"]), (r.pvalue, p_want)
    if "n" in e:
        assert r.n == e["n"]
    if e.get("statistic") is not None and "statistic" not in unchecked:
        assert r.test_statistic_name == e["statistic_kind"]
        assert close(r.test_statistic, e["statistic"], tol["statistic"])
    if e.get("df") is not None:
        assert r.df == e["df"]
    # R gives no interval below 4 pairs, scipy (and this package) the whole range [-1, 1]:
    # the scipy case of the same sample checks it.
    if case["options"]["method"] == "pearson" and "conf_int" in e and not (
            case["peer"] == "R" and e["conf_int"] is None):
        ci = r.confidence_interval(case["options"]["conf_level"])
        want = e["conf_int"] or [None, None]
        assert close(ci.low, want[0], tol["conf_int"]) and close(ci.high, want[1],
                                                                 tol["conf_int"]), (ci, want)
