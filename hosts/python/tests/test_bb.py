# The BB families through cumulon.bb: seeded samples are reproducible (here, for any number
# of workers, and against the sample the R package draws), their margins are uniform and
# their Kendall's tau is the family's; fits recover the parameters; the goodness-of-fit test
# tells a wrong family; bad arguments are refused by name.
import math
import pickle
import signal
import threading
import warnings

import numpy as np
import pytest
from scipy import stats

from cumulon import _ranks, bb

from conftest import golden

# (family, delta, theta): one middling case per family, where the fit is well determined.
CASES = [("BB1", 1.5, 1.0), ("BB2", 1.0, 1.0), ("BB3", 1.0, 1.5), ("BB6", 1.5, 2.0),
         ("BB7", 1.0, 1.5)]


def test_golden_samples_are_drawn_again():
    for case in golden("bb_samples.json")["cases"]:
        uv = bb.rvs(case["n"], case["family"], case["delta"], case["theta"],
                    random_state=case["seed"])
        np.testing.assert_array_equal(uv[:, 0], case["u"], err_msg=case["family"])
        np.testing.assert_array_equal(uv[:, 1], case["v"], err_msg=case["family"])
        assert bb.kendall_tau(case["family"], case["delta"], case["theta"]) == \
            pytest.approx(case["tau"], rel=1e-14)
        assert tuple(bb.tail_dependence(case["family"], case["delta"], case["theta"])) == \
            pytest.approx((case["lower"], case["upper"]), rel=1e-14)


def test_seed_fixes_the_sample_for_any_workers():
    a = bb.rvs(10000, "bb6", 1.5, 2.0, random_state=99)
    np.testing.assert_array_equal(a, bb.rvs(10000, 6, 1.5, 2.0, random_state=99, workers=4))
    np.testing.assert_array_equal(a, bb.rvs(10000, "BB6", 1.5, 2.0, random_state=np.int64(99)))
    assert a.shape == (10000, 2)
    assert not np.array_equal(a, bb.rvs(10000, "bb6", 1.5, 2.0, random_state=100))
    # A Generator yields one seed per call: equal states, equal samples; it moves on.
    g1, g2 = np.random.default_rng(5), np.random.default_rng(5)
    first = bb.rvs(50, "bb1", 2, 1, random_state=g1)
    np.testing.assert_array_equal(first, bb.rvs(50, "bb1", 2, 1, random_state=g2))
    assert not np.array_equal(first, bb.rvs(50, "bb1", 2, 1, random_state=g1))
    assert bb.rvs(0, "bb1", 2, 1, random_state=1).shape == (0, 2)


@pytest.mark.parametrize("family,delta,theta", CASES)
def test_samples_have_uniform_margins_and_the_family_tau(family, delta, theta):
    uv = bb.rvs(20000, family, delta, theta, random_state=2024, workers=2)
    assert ((uv > 0) & (uv < 1)).all()
    for margin in (uv[:, 0], uv[:, 1]):
        assert stats.kstest(margin, "uniform").pvalue > 1e-3
    # Kendall's tau of 20000 points has a standard deviation below 0.005.
    assert stats.kendalltau(uv[:, 0], uv[:, 1])[0] == \
        pytest.approx(bb.kendall_tau(family, delta, theta), abs=0.02)


@pytest.mark.parametrize("family,delta,theta", CASES)
def test_fit_recovers_the_parameters(family, delta, theta):
    uv = bb.rvs(2000, family, delta, theta, random_state=2024)
    fit = bb.fit(uv[:, 0], uv[:, 1], family=family.lower())
    assert isinstance(fit, bb.BBFit) and fit.family == family and fit.n == 2000
    assert not fit.at_boundary
    assert abs(fit.delta - delta) < 4 * fit.se_delta
    assert abs(fit.theta - theta) < 4 * fit.se_theta
    assert fit.aic == pytest.approx(4 - 2 * fit.loglik)
    assert fit.covariance[0, 0] == pytest.approx(fit.se_delta ** 2)
    assert fit.covariance[0, 1] == fit.covariance[1, 0]
    assert fit.tau == pytest.approx(bb.kendall_tau(family, fit.delta, fit.theta))
    assert (fit.lower, fit.upper) == pytest.approx(
        tuple(bb.tail_dependence(family, fit.delta, fit.theta)))
    # Only the ranks matter.
    again = bb.fit(np.exp(uv[:, 0]), -np.log1p(-uv[:, 1]), family=family)
    assert (again.delta, again.theta) == (fit.delta, fit.theta)


def test_fit_of_several_families_is_a_table_by_aic():
    uv = bb.rvs(2000, "BB1", 1.5, 1.0, random_state=11)
    table = bb.fit(uv)
    assert isinstance(table, bb.BBFitTable)
    assert sorted(f.family for f in table) == ["BB1", "BB2", "BB3", "BB6", "BB7"]
    assert [f.aic for f in table] == sorted(f.aic for f in table)
    assert table.best is table[0]
    lines = repr(table).splitlines()
    assert lines[2].startswith("* " + table.best.family)
    assert sum(line.startswith("*") for line in lines) == 1
    two = bb.fit(uv[:, 0], uv[:, 1], family=["bb7", 1, "BB1"])
    assert len(two) == 2 and {f.family for f in two} == {"BB1", "BB7"}
    assert bb.fit(uv, family=[6]).best.family == "BB6"


def test_negative_dependence_is_fitted_with_a_warning():
    uv = bb.rvs(300, "BB1", 1.5, 1.0, random_state=12)
    with pytest.warns(RuntimeWarning, match="fit x and -y"):
        assert bb.fit(uv[:, 0], -uv[:, 1], family="BB1").family == "BB1"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        bb.fit(uv, family="BB1")


def test_gof_rejects_a_wrong_family_and_is_the_same_on_any_workers():
    uv = bb.rvs(500, "BB6", 2.0, 2.0, random_state=3)
    wrong = bb.gof(bb.fit(uv, family="BB2"), uv, n_boot=99, random_state=1, workers=4)
    statistic, pvalue = wrong
    assert pvalue < 0.05 and statistic == wrong.statistic
    right = bb.gof(bb.fit(uv), uv[:, 0], uv[:, 1], n_boot=99, random_state=1, workers=4)
    assert right.pvalue > 0.05
    assert wrong.fit.family == "BB2" and wrong.n_boot == 99
    # Replicate r draws from the stream (seed, r): the thread count does not matter.
    one = bb.gof("bb2", uv, n_boot=99, random_state=1, workers=1)
    assert (one.statistic, one.pvalue) == (wrong.statistic, wrong.pvalue)
    # p = (1 + #{S* >= S}) / (B + 1)
    assert (one.pvalue * 100) == pytest.approx(round(one.pvalue * 100))


def test_a_fit_keeps_its_data_for_gof():
    uv = bb.rvs(200, "BB1", 1.5, 1.0, random_state=4)
    x = uv[:, 0].copy()
    table = bb.fit(x, uv[:, 1])
    fit = table.best
    np.testing.assert_array_equal(fit.x, uv[:, 0])
    assert all(f.x is fit.x and f.y is fit.y for f in table)
    # A copy, read-only: the caller's array may change, the fit's data do not.
    x[:] = 0
    assert fit.x[0] == uv[0, 0] and not fit.x.flags.writeable
    with pytest.raises(ValueError):
        fit.y[0] = 1.0
    again = pickle.loads(pickle.dumps(fit))
    np.testing.assert_array_equal(again.y, fit.y)
    assert not again.x.flags.writeable and not again.y.flags.writeable
    kept = bb.gof(again, n_boot=19, random_state=7)
    assert tuple(kept) == tuple(bb.gof(fit, uv, n_boot=19, random_state=7))
    assert tuple(kept) == tuple(bb.gof(table, n_boot=19, random_state=7))
    np.testing.assert_array_equal(kept.fit.x, fit.x)
    assert kept.fit.family == fit.family and kept.fit.delta == fit.delta
    for call, name in [(lambda: bb.gof("BB1"), "'x' must be given"),
                       (lambda: bb.gof(fit, y=uv[:, 1]), "'x' must be given with 'y'")]:
        with pytest.raises(ValueError, match=name):
            call()


def test_copula_functions_broadcast():
    u = np.linspace(0.05, 0.95, 4)[:, None]
    v = np.linspace(0.1, 0.9, 3)
    c = bb.cdf(u, v, "BB7", 1.0, 1.5)
    assert c.shape == (4, 3)
    assert c[1, 2] == bb.cdf(u[1, 0], v[2], "bb7", 1.0, 1.5)
    assert isinstance(bb.pdf(0.3, 0.4, 7, 1.0, 1.5), float)
    np.testing.assert_allclose(bb.logpdf(u, v, 7, 1.0, 1.5), np.log(bb.pdf(u, v, 7, 1.0, 1.5)),
                               rtol=1e-12)
    # Frechet bounds and the margins.
    assert ((c >= np.maximum(u + v - 1, 0)) & (c <= np.minimum(u, v))).all()
    np.testing.assert_allclose(bb.cdf(u[:, 0], 1.0, "bb7", 1.0, 1.5), u[:, 0], rtol=1e-14)
    # Parameters broadcast too, one value of each per point.
    thetas = np.array([1.0, 2.0, 1.0])
    np.testing.assert_array_equal(bb.cdf(0.4, v, "bb1", 1.5, thetas),
                                  [bb.cdf(0.4, v[k], "bb1", 1.5, thetas[k]) for k in range(3)])
    assert math.isnan(bb.cdf(1.5, 0.5, "bb1", 1.5, 1.0))
    taus = bb.kendall_tau("BB1", [1.0, 2.0], 1.0)
    np.testing.assert_allclose(taus, [1 - 2 / 3, 1 - 2 / 6], rtol=1e-14)
    low, up = bb.tail_dependence("bb1", 2.0, 0.5)
    assert (low, up) == pytest.approx((2 ** (-1 / 1.0), 2 - 2 ** 0.5), rel=1e-14)


def test_an_interrupt_ends_fit_gof_and_rvs(monkeypatch, default_sigint):
    # The flag a SIGINT sets, already set: the core's first question stops the call, which
    # raises KeyboardInterrupt with Python's handler back in place.
    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signals reach the main thread only")
    uv = bb.rvs(300, "BB1", 1.5, 1.0, random_state=1)
    fit = bb.fit(uv, family="BB1")
    monkeypatch.setattr(_ranks._Interrupt, "requested", True)
    for call in (lambda: bb.fit(uv, family="BB1"),
                 lambda: bb.gof(fit, uv, n_boot=10**6, workers=4),
                 lambda: bb.rvs(10**6, "BB2", 1.0, 1.0, random_state=1, workers=4)):
        with pytest.raises(KeyboardInterrupt):
            call()
        assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    monkeypatch.setattr(_ranks._Interrupt, "requested", False)
    assert bb.fit(uv, family="BB1").delta == fit.delta


def test_bad_arguments_are_named():
    uv = bb.rvs(100, "BB1", 1.5, 1.0, random_state=1)
    fit = bb.fit(uv, family="BB1")
    for call, name in [
        (lambda: bb.rvs(10, "BB4", 1, 1), "'family'"),
        (lambda: bb.rvs(10, True, 1, 1), "'family'"),
        (lambda: bb.rvs(10, "BB1", 0.5, 1), "'delta'"),
        (lambda: bb.rvs(10, "BB6", 1, 0.5), "'theta'"),
        (lambda: bb.rvs(10, "BB2", 1, np.inf), "'theta'"),
        (lambda: bb.rvs(10, "BB1", [1.5, 2], 1), "'delta' and 'theta'"),
        (lambda: bb.rvs(-1, "BB1", 1.5, 1), "'n'"),
        (lambda: bb.rvs(10, "BB1", 1.5, 1, random_state=-1), "'random_state'"),
        (lambda: bb.rvs(10, "BB1", 1.5, 1, random_state=1.5), "'random_state'"),
        (lambda: bb.rvs(10, "BB1", 1.5, 1, workers=0), "'workers'"),
        (lambda: bb.cdf("a", 0.5, "BB1", 1.5, 1), "'u'"),
        (lambda: bb.pdf(np.ones(3), np.ones(2), "BB1", 1.5, 1), "broadcast"),
        (lambda: bb.kendall_tau("BB3", 0, 1), "'delta'"),
        (lambda: bb.fit([1, 2, np.nan], [1, 2, 3]), "'x'"),
        (lambda: bb.fit([1, 2, 3], [1, 2]), "same length"),
        (lambda: bb.fit([1], [1]), "at least 2"),
        (lambda: bb.fit(uv, family="gauss"), "'family'"),
        (lambda: bb.fit(uv, family=[]), "'family'"),
        (lambda: bb.fit(np.ones((4, 3))), "'x'"),
        (lambda: bb.fit(np.ones(5), np.arange(5.0)), "'x' is constant"),
        (lambda: bb.fit(np.arange(5.0), np.full(5, 2.0), family="BB7"), "'y' is constant"),
        (lambda: bb.gof("BB1", np.arange(5.0), np.zeros(5)), "'y' is constant"),
        (lambda: bb.gof(fit, uv, n_boot=0), "'n_boot'"),
        (lambda: bb.gof(fit, uv[:50]), "'x'"),
        (lambda: bb.gof(None, uv), "'result'"),
        (lambda: bb.gof(fit, uv, workers="some"), "'workers'"),
    ]:
        with pytest.raises(ValueError, match=name):
            call()
