"""Kendall's tau-b and Spearman's rho with their p-values against scipy, on data with ties."""
import math
import warnings

import numpy as np
import pytest
from scipy import special, stats

import cumulon
from cumulon import _ranks, _tdist

SEED = 20261225


@pytest.fixture
def samples():
    print("seed", SEED)
    rng = np.random.default_rng(SEED)
    out = []
    for n, levels in [(3, None), (17, 3), (40, 5), (300, None), (2500, None), (3000, 40)]:
        x = rng.standard_normal(n) if levels is None else rng.integers(0, levels, n) * 1.0
        y = 0.6 * x + rng.standard_normal(n)
        if levels is not None:
            y = np.round(y)
        out.append((x, y))
    return out


def test_statistics_and_pvalues_match_scipy(samples):
    for x, y in samples:
        k, s = cumulon.kendall_test(x, y), cumulon.spearman_test(x, y)
        sk = stats.kendalltau(x, y, method="asymptotic")
        ss = stats.spearmanr(x, y)
        assert k.statistic == pytest.approx(sk.statistic, rel=1e-12, abs=1e-15)
        assert s.statistic == pytest.approx(ss.statistic, rel=1e-12, abs=1e-15)
        assert k.pvalue == pytest.approx(sk.pvalue, rel=1e-9)
        assert s.pvalue == pytest.approx(ss.pvalue, rel=1e-9)
        assert cumulon.kendall_tau(x, y) == k.statistic
        assert cumulon.spearman_rho(x, y) == s.statistic
        # Both ways to the same numbers: the library on tie-free data of up to 2000 rows.
        tie_free = np.unique(x).size == x.size and np.unique(y).size == y.size
        assert s.method == ("library" if tie_free and x.size <= 2000 else "host")
        assert k.method == "library"


def test_ties_among_more_groups_than_16_bits_count(samples):
    # Above 65536 distinct x values the rows are ordered by one 64-bit key instead of the
    # 16-bit radix pass: both orders give scipy's answer.
    rng = np.random.default_rng(SEED)
    x = rng.integers(0, 100000, 150000).astype(float)
    y = np.round(x / 1000 + rng.standard_normal(x.size), 1)
    assert np.unique(x).size > 1 << 16
    for a, b in ((x, y), (y, x)):
        assert cumulon.kendall_tau(a, b) == pytest.approx(stats.kendalltau(a, b).statistic,
                                                          rel=1e-12)


def test_rows_in_any_order_give_the_same_values(samples):
    rng = np.random.default_rng(SEED)
    for x, y in samples:
        p = rng.permutation(x.size)
        for f in (cumulon.kendall_test, cumulon.spearman_test):
            a, b = f(x, y), f(x[p], y[p])
            assert a.statistic == pytest.approx(b.statistic, abs=1e-15)
            assert a.pvalue == pytest.approx(b.pvalue, rel=1e-15)


def test_host_kendall_score_above_the_library_limit(samples, monkeypatch):
    want = [cumulon.kendall_test(x, y) for x, y in samples]
    monkeypatch.setitem(_ranks._R["kendall"], "library_max_n", 1)
    for (x, y), w in zip(samples, want):
        got = cumulon.kendall_test(x, y)
        assert (got.statistic, got.pvalue, got.method) == (w.statistic, w.pvalue, "host")
    v = np.random.default_rng(SEED).integers(0, 50, 777)
    assert _ranks._inversions(v) == sum(int((v[:i] > v[i]).sum()) for i in range(v.size))


def test_spearman_never_beyond_one():
    x = np.arange(3000.0)
    assert cumulon.spearman_rho(x, x) == 1.0
    assert cumulon.spearman_rho(x, -x) == -1.0
    assert cumulon.spearman_test(x, x).pvalue == 0.0


def test_constant_and_tiny_samples():
    with pytest.warns(RuntimeWarning, match="^the standard deviation is zero$"):
        r = cumulon.spearman_test([1, 2, 3], [4, 4, 4])
    assert math.isnan(r.statistic) and math.isnan(r.pvalue)
    with pytest.warns(RuntimeWarning, match="standard deviation is zero"):
        assert math.isnan(cumulon.kendall_tau([5, 5], [1, 2]))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        r = cumulon.kendall_test([1, 2], [2, 1])
    assert (r.statistic, math.isnan(r.pvalue)) == (-1.0, True)


@pytest.mark.parametrize("call,message", [
    (lambda: cumulon.kendall_tau([1], [1]), "at least 2"),
    (lambda: cumulon.spearman_rho([1, np.nan], [1, 2]), "'x' must not contain NaN, NA or inf"),
    (lambda: cumulon.kendall_test([1, 2], [1, np.inf]), "'y' must not contain NaN, NA or inf"),
    (lambda: cumulon.spearman_test([1, 2, 3], [1, 2]), r"'x' \(3 values\) and 'y' \(2"),
    (lambda: cumulon.kendall_tau([[1, 2], [3]], [1, 2]), "'x' must be a numeric"),
    (lambda: cumulon.kendall_tau(["a", "b"], [1, 2]), "'x' must be a numeric"),
])
def test_bad_input_is_rejected_naming_the_argument(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_own_t_tail_and_incomplete_beta_match_scipy():
    worst = 0.0
    for df in [1, 2, 3, 7, 10, 19, 30, 998, 1e4, 1e6]:
        for t in [0, 1e-8, 0.01, 0.5, 1, 1.5, 2, 3, 5, 10, 30, 100, 1e3, 1e5]:
            want = 2 * stats.t.sf(t, df)
            got = _tdist.t_two_sided_own(t, df)
            worst = max(worst, abs(got - want) / want if want else abs(got))
    print("worst relative error", worst)
    assert worst < 1e-10
    for a, b in [(0.5, 3), (2, 3), (10, 0.5), (50, 0.5), (30, 40), (0.2, 0.2)]:
        for x in [1e-6, 0.01, 0.3, 0.5, 0.7, 0.99]:
            assert _tdist.betainc(a, b, x, 1 - x) == pytest.approx(special.betainc(a, b, x),
                                                                    rel=1e-12)
