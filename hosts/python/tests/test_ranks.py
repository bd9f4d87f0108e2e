"""The correlation tests (Kendall, Spearman, Pearson) and the rank correlation matrix: scipy's
interfaces and answers, missing values, integer inputs, warnings, threads, interrupts."""
import math
import os
import pickle
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pytest
from scipy import stats

import cumulon
from cumulon import _ranks

SEED = 20261225
ALTERNATIVES = ("two-sided", "less", "greater")


@pytest.fixture
def samples():
    print("seed", SEED)
    rng = np.random.default_rng(SEED)
    out = []
    for n, levels in [(3, None), (17, 3), (30, None), (40, 5), (300, None), (2500, None),
                      (3000, 40)]:
        x = rng.standard_normal(n) if levels is None else rng.integers(0, levels, n) * 1.0
        y = 0.6 * x + rng.standard_normal(n)
        if levels is not None:
            y = np.round(y)
        out.append((x, y))
    return out


def test_statistics_and_pvalues_match_scipy(samples):
    for x, y in samples:
        for alt in ALTERNATIVES:
            for ours, theirs in [
                    (cumulon.kendall_test(x, y, alternative=alt),
                     stats.kendalltau(x, y, alternative=alt)),
                    (cumulon.kendall_test(x, y, alternative=alt, method="asymptotic"),
                     stats.kendalltau(x, y, alternative=alt, method="asymptotic")),
                    (cumulon.kendall_test(x, y, alternative=alt, variant="c"),
                     stats.kendalltau(x, y, alternative=alt, variant="c")),
                    (cumulon.spearman_test(x, y, alternative=alt),
                     stats.spearmanr(x, y, alternative=alt)),
                    (cumulon.pearson_test(x, y, alternative=alt),
                     stats.pearsonr(x, y, alternative=alt))]:
                assert ours.statistic == pytest.approx(theirs.statistic, rel=1e-12, abs=1e-15)
                assert ours.pvalue == pytest.approx(theirs.pvalue, rel=1e-9, abs=1e-300)
            if x.size >= 4:  # below, the core gives no interval (R gives none)
                ci = cumulon.pearson_test(x, y, alternative=alt).confidence_interval(0.9)
                assert tuple(ci) == pytest.approx(tuple(stats.pearsonr(x, y, alternative=alt)
                                                        .confidence_interval(0.9)), rel=1e-9)
        assert cumulon.kendall_tau(x, y) == cumulon.kendall_test(x, y).statistic
        assert cumulon.spearman_rho(x, y) == cumulon.spearman_test(x, y).statistic


def test_exact_kendall_p_values_as_scipy():
    rng = np.random.default_rng(SEED)
    for n in (2, 3, 5, 9, 33, 34, 60):
        x, y = rng.permutation(n), rng.permutation(n)
        for alt in ALTERNATIVES:
            ours = cumulon.kendall_test(x, y, alternative=alt, method="exact")
            theirs = stats.kendalltau(x, y, alternative=alt, method="exact")
            assert ours.exact and ours.test_statistic_name == "T"
            assert ours.pvalue == pytest.approx(theirs.pvalue, rel=1e-9)
            auto = cumulon.kendall_test(x, y, alternative=alt)
            assert auto.pvalue == pytest.approx(stats.kendalltau(x, y, alternative=alt).pvalue,
                                                rel=1e-9)
    with pytest.raises(ValueError, match="method='exact' cannot be used: 'x' or 'y' has ties"):
        cumulon.kendall_test([1, 2, 2, 3], [1, 2, 3, 4], method="exact")


def test_result_unpacks_as_statistic_and_pvalue_and_pickles():
    r = cumulon.kendall_test([1, 2, 3, 4, 5], [2, 1, 4, 3, 5])
    tau, p = r
    assert (tau, p) == (r.statistic, r.pvalue) == (r[0], r[1]) and len(r) == 2
    assert r.correlation == tau and list(r) == [tau, p]
    assert (r.n, r.tied_pairs, r.score, r.method, r.exact) == (5, 0, 6, "library", True)
    assert repr(r).startswith(f"CorrelationResult(statistic={tau!r}, pvalue={p!r}, ")
    back = pickle.loads(pickle.dumps(r))
    assert type(back) is type(r) and tuple(back) == tuple(r) and vars(back) == vars(r)
    pr = cumulon.pearson_test([1, 2, 3, 4, 5.5], [2, 1, 4, 3, 5])
    again = pickle.loads(pickle.dumps(pr))
    assert again.confidence_interval(0.8) == pr.confidence_interval(0.8)
    assert pr.confidence_interval() == (pr.confidence_interval(0.95).low,
                                        pr.confidence_interval(0.95).high)


FUNCTIONS = [
    pytest.param(lambda x, y, **kw: cumulon.kendall_test(x, y, **kw), id="kendall"),
    pytest.param(lambda x, y, **kw: cumulon.spearman_test(x, y, **kw), id="spearman"),
]


@pytest.mark.parametrize("test", FUNCTIONS)
@pytest.mark.parametrize("masked", [False, True], ids=["nan", "masked"])
def test_missing_values_each_policy(test, masked):
    x = np.array([1.0, 4.0, 2.0, 8.0, 5.0, 7.0, 3.0])
    y = np.array([2.0, 3.0, 1.0, 7.0, 6.0, 9.0, 4.0])
    if masked:
        yy = np.ma.masked_array(y, mask=[0, 0, 0, 1, 0, 0, 0])
    else:
        yy = y.copy()
        yy[3] = np.nan
    keep = np.arange(7) != 3
    r = test(x, yy)
    assert math.isnan(r.statistic) and math.isnan(r.pvalue)
    omitted, complete = test(x, yy, nan_policy="omit"), test(x[keep], y[keep])
    assert tuple(omitted) == tuple(complete) and omitted.n == 6
    with pytest.raises(ValueError, match="The input contains nan values: '[yb]' holds"):
        test(x, yy, nan_policy="raise")
    with pytest.raises(ValueError, match="The input contains nan values: '[xa]' holds"):
        test(yy, x, nan_policy="raise")
    with pytest.raises(ValueError, match="nan values: '[xa]' and '[yb]' hold a NaN"):
        test(yy, yy, nan_policy="raise")


def test_integers_are_ranked_exactly_beyond_two_to_the_53():
    x = 2**53 + np.arange(10)
    y = np.arange(10)
    # As doubles the first two values of x would tie.
    assert float(x[0]) == float(x[1])
    for xs in (x, list(map(int, x)), x.astype(np.uint64)):
        assert cumulon.kendall_tau(xs, y) == 1.0  # scipy: 1 - 1e-16
        assert cumulon.spearman_rho(xs, y) == 1.0
        assert cumulon.kendall_test(xs, y).tied_pairs == 0
    small = np.array([3, 1, 2, 5, 4], dtype=np.int8)
    assert cumulon.kendall_test(small, small.astype(np.uint16)) == \
        cumulon.kendall_test(small.astype(float), small.astype(float))
    assert cumulon.kendall_tau([True, False, True, False], [1, 0, 1, 1]) == pytest.approx(
        stats.kendalltau([1, 0, 1, 0], [1, 0, 1, 1]).statistic, rel=1e-15)


def test_constant_input_warns_with_scipys_class_and_gives_nan():
    assert issubclass(cumulon.ConstantInputWarning, stats.ConstantInputWarning)
    calls = [lambda: cumulon.kendall_test([1, 2, 3], [4, 4, 4]),
             lambda: cumulon.spearman_test([5, 5, 5], [1, 2, 3]),
             lambda: cumulon.pearson_test([1, 2, 3], [0.5, 0.5, 0.5])]
    for call in calls:
        with pytest.warns(stats.ConstantInputWarning, match="standard deviation is zero"):
            r = call()
        assert math.isnan(r.statistic) and math.isnan(r.pvalue)
    with pytest.warns(cumulon.ConstantInputWarning):
        m = cumulon.rank_correlation_matrix(np.array([[1, 5, 2], [2, 5, 1], [3, 5, 3.0]]))
    assert np.isnan(m.statistic[1]).all() and np.isnan(m.statistic[:, 1]).all()
    assert m.statistic[0, 2] == cumulon.kendall_tau([1, 2, 3], [2, 1, 3])
    # Fewer than two pairs: NaN without a warning, as scipy.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for r in (cumulon.kendall_test([], []), cumulon.spearman_test([1], [2])):
            assert np.isnan(r).all()
        # Two pairs: scipy's Pearson convention, r = -1 with p = 1 and the whole interval.
        for alt in ALTERNATIVES:
            r = cumulon.pearson_test([1, 2], [5, 3], alternative=alt)
            assert tuple(r) == (-1.0, 1.0) and r.confidence_interval() == (-1.0, 1.0)


def test_the_tests_need_no_scipy():
    # scipy blocked in a fresh interpreter: the warning falls back to RuntimeWarning and the
    # p-values still come (they are the core's).
    script = ("import sys, warnings; sys.modules['scipy'] = None\n"
              "import cumulon\n"
              "assert cumulon.ConstantInputWarning.__mro__[1] is RuntimeWarning\n"
              "r = cumulon.spearman_test([1, 2, 3, 4, 5], [2, 1, 4, 3, 5])\n"
              "print(repr(r.pvalue))\n"
              "with warnings.catch_warnings(record=True) as w:\n"
              "    warnings.simplefilter('always'); cumulon.kendall_tau([1, 1], [1, 2])\n"
              "assert issubclass(w[0].category, RuntimeWarning)\n")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(cumulon.__file__)))
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=env, check=True).stdout
    assert float(out) == pytest.approx(stats.spearmanr([1, 2, 3, 4, 5], [2, 1, 4, 3, 5]).pvalue,
                                       rel=1e-12)


def table(rng, n=400):
    """Columns with ties, NaN, integers and a dependent pair."""
    base = rng.standard_normal(n)
    cols = [base, np.round(base + rng.standard_normal(n)), rng.integers(0, 6, n).astype(float),
            rng.standard_normal(n), np.round(-base, 1)]
    data = np.column_stack(cols)
    data[rng.integers(0, n, 15), rng.integers(0, 5, 15)] = np.nan
    return data


@pytest.mark.parametrize("method", ["kendall", "spearman"])
@pytest.mark.parametrize("nan_policy", ["propagate", "omit"])
def test_matrix_is_the_pairwise_tests_on_any_number_of_threads(method, nan_policy, capfd):
    rng = np.random.default_rng(SEED)
    data = table(rng)
    test = cumulon.kendall_test if method == "kendall" else cumulon.spearman_test
    one = cumulon.rank_correlation_matrix(data, method, nan_policy=nan_policy)
    k = data.shape[1]
    for i in range(k):
        for j in range(k):
            if i == j:
                continue
            pair = test(data[:, i], data[:, j], nan_policy=nan_policy)
            assert (one.statistic[i, j], one.pvalue[i, j]) == pytest.approx(
                tuple(pair), rel=1e-13, nan_ok=True)
            assert one.n[i, j] == pair.n
    assert np.array_equal(one.statistic, one.statistic.T, equal_nan=True)
    for workers in (4, np.int64(4), "all"):
        many = cumulon.rank_correlation_matrix(data, method, nan_policy=nan_policy,
                                               workers=workers)
        for a, b in ((one.statistic, many.statistic), (one.pvalue, many.pvalue),
                     (one.n, many.n)):
            np.testing.assert_array_equal(a, b)
    # tau_EC's own line stays muted, on the core's worker threads too.
    assert capfd.readouterr().out == ""
    if method == "spearman":  # scipy's matrix, missing values left out pair by pair
        theirs = stats.spearmanr(data, nan_policy=nan_policy)
        ours = cumulon.spearman_test(data, nan_policy=nan_policy)
        np.testing.assert_allclose(ours.statistic, theirs.statistic, rtol=1e-12)


def test_matrix_missing_values_raise_naming_the_column():
    data = np.arange(12.0).reshape(4, 3)
    data[2, 1] = np.nan
    with pytest.raises(ValueError, match="nan values: column 1 of 'data' holds"):
        cumulon.rank_correlation_matrix(data, nan_policy="raise")


def test_dataframe_in_labelled_frames_out():
    pd = pytest.importorskip("pandas")
    rng = np.random.default_rng(SEED)
    data = table(rng, 60)
    frame = pd.DataFrame(data[:, :3], columns=["a", "b", "c"])
    frame["d"] = pd.array(np.where(np.isnan(data[:, 3]), None, np.arange(60)), dtype="Int64")
    got = cumulon.rank_correlation_matrix(frame, "spearman", nan_policy="omit")
    assert list(got.statistic.index) == list(got.statistic.columns) == ["a", "b", "c", "d"]
    d = np.ma.masked_array(np.arange(60), mask=np.isnan(data[:, 3]))
    assert got.pvalue.loc["a", "d"] == pytest.approx(
        cumulon.spearman_test(data[:, 0], d, nan_policy="omit").pvalue, rel=1e-13)
    # A nullable column alone: NA is missing, the values are integers.
    assert tuple(cumulon.kendall_test(frame["d"], frame["a"], nan_policy="omit")) == \
        tuple(cumulon.kendall_test(d, data[:, 0], nan_policy="omit"))
    frame["e"] = "text"
    with pytest.raises(ValueError, match="column 'e' of 'data' must be a numeric"):
        cumulon.rank_correlation_matrix(frame)


def test_rows_in_any_order_give_the_same_values(samples):
    rng = np.random.default_rng(SEED)
    for x, y in samples:
        p = rng.permutation(x.size)
        for f in (cumulon.kendall_test, cumulon.spearman_test, cumulon.pearson_test):
            a, b = f(x, y), f(x[p], y[p])
            assert a.statistic == pytest.approx(b.statistic, abs=1e-15)
            assert a.pvalue == pytest.approx(b.pvalue, rel=1e-14)


def test_ties_among_more_groups_than_16_bits_count():
    # Above 65536 distinct x values the rows are ordered by one 64-bit key instead of the
    # 16-bit radix pass: both orders give scipy's answer.
    rng = np.random.default_rng(SEED)
    x = rng.integers(0, 100000, 150000).astype(float)
    y = np.round(x / 1000 + rng.standard_normal(x.size), 1)
    assert np.unique(x).size > 1 << 16
    for a, b in ((x, y), (y, x)):
        assert cumulon.kendall_tau(a, b) == pytest.approx(stats.kendalltau(a, b).statistic,
                                                          rel=1e-12)


def swapped(n, k):
    """0..n-1 with k disjoint neighbours swapped: S = n (n - 1) / 2 - 2 k exactly."""
    y = np.arange(n)
    idx = np.arange(k) * (n // k)
    y[idx], y[idx + 1] = idx + 1, idx
    return y


def test_kendall_score_on_either_side_of_the_library_limit():
    # Up to 10^7 pairs S comes from the library's tau_EC, above from the core's own count:
    # the same exact S either way.
    for n, method in ((10_000_000, "library"), (10_000_001, "host")):
        x, k = np.arange(n), 1000
        r = cumulon.kendall_test(x, swapped(n, k), method="asymptotic")
        assert (r.score, r.method) == (n * (n - 1) // 2 - 2 * k, method)
        assert r.statistic == pytest.approx(1 - 4 * k / (n * (n - 1)), rel=1e-15)


def test_an_interrupt_ends_the_call_and_restores_the_handler(monkeypatch, default_sigint):
    # The flag a SIGINT sets, already set: the core's first question stops it. How soon a
    # real Ctrl-C takes effect is measured by bench/compare_python.py --interrupt.
    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signals reach the main thread only")
    monkeypatch.setattr(_ranks._Interrupt, "requested", True)
    rng = np.random.default_rng(SEED)
    x, y = rng.standard_normal(100_000), rng.standard_normal(100_000)
    for call in (lambda: cumulon.kendall_tau(x, y), lambda: cumulon.spearman_rho(x, y),
                 lambda: cumulon.rank_correlation_matrix(np.column_stack([x, y, x + y]))):
        with pytest.raises(KeyboardInterrupt):
            call()
        assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    monkeypatch.setattr(_ranks._Interrupt, "requested", False)
    assert cumulon.kendall_tau(x, x) == 1.0


@pytest.mark.parametrize("call,error,message", [
    (lambda: cumulon.kendall_test([1, 2], [1, 2], alternative="bigger"), ValueError,
     "alternative must be 'less', 'greater' or 'two-sided', not 'bigger'"),
    (lambda: cumulon.spearman_test([1, 2], [1, 2], nan_policy="drop"), ValueError,
     "nan_policy must be one of"),
    (lambda: cumulon.kendall_test([1, 2], [1, 2], method="fast"), ValueError, "method must"),
    (lambda: cumulon.kendall_tau([1, 2], [1, 2], variant="a"), ValueError, "variant must"),
    (lambda: cumulon.spearman_rho([1, 2, 3], [1, 2]), ValueError,
     r"'x' \(3 values\) and 'y' \(2"),
    (lambda: cumulon.kendall_tau([[1, 2], [3]], [1, 2]), ValueError, "'x' must be a numeric"),
    (lambda: cumulon.kendall_tau(["a", "b"], [1, 2]), ValueError, "'x' must be a numeric"),
    (lambda: cumulon.pearson_test([1j, 2j], [1, 2]), ValueError, "'x' is complex"),
    (lambda: cumulon.pearson_test([1], [2]), ValueError, "at least 2 values"),
    (lambda: cumulon.pearson_test(np.ones((2, 2)), [1, 2]), ValueError,
     "'x' must be one-dimensional"),
    (lambda: cumulon.pearson_test([1, 2, 4], [1, 3, 2]).confidence_interval(1.0), ValueError,
     "'confidence_level' must be a number in"),
    (lambda: cumulon.spearman_test(np.ones((3, 2, 2))), ValueError, "at most two dim"),
    (lambda: cumulon.spearman_test([1, 2, 3]), ValueError, "at least 2 variables"),
    (lambda: cumulon.spearman_test(np.ones((4, 3)), np.ones((3, 3))), ValueError,
     r"'a' \(4 observations\) and 'b' \(3"),
    (lambda: cumulon.spearman_test([1, 2], [1, 2], axis=2), ValueError, "'axis' must be"),
    (lambda: cumulon.rank_correlation_matrix(np.ones((3, 3)), "tau"), ValueError,
     "method must be 'kendall', 'spearman' or 'pearson', not 'tau'"),
    (lambda: cumulon.pearson_test([1, 2, np.nan], [1, 2, 3]), ValueError,
     "The input contains nan values: 'x' holds"),
    (lambda: cumulon.spearman_test([1, 2, 2, 4], [1, 2, 3, 4], method="exact"), ValueError,
     "method='exact' cannot be used: 'a' or 'b' has ties"),
    (lambda: cumulon.kendall_test([1, 2, 3], [1, 2, 3], continuity=1), ValueError,
     "'continuity' must be True or False"),
    (lambda: cumulon.rank_correlation_matrix(np.ones(3)), ValueError,
     "'data' must be a two-dimensional"),
    (lambda: cumulon.rank_correlation_matrix(np.ones((3, 3)), workers=1.0), ValueError,
     "'workers' must be a whole number"),
])
def test_bad_input_is_rejected_naming_the_argument(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_names_codes_and_messages_are_the_rules_files():
    # The spellings Python takes and the words it prints come from host_rules.json, whose
    # codes a C++ test ties to the core's header: here the codes Python hands the core.
    ranks = cumulon._rules.RULES["ranks"]
    code = {t: {e["name"]: e["code"] for e in ranks[t]} for t in ("methods", "exact", "missing")}
    assert (code["methods"]["kendall"], code["methods"]["spearman"],
            code["methods"]["pearson"]) == (_ranks._KENDALL, _ranks._SPEARMAN, _ranks._PEARSON)
    assert code["exact"]["auto_scipy"] == _ranks._EXACT_AUTO_SCIPY
    assert code["missing"]["pairwise"] == _ranks._PAIRWISE
    assert set(_ranks._ALTERNATIVES) == {e["python"] for e in ranks["alternatives"]}
    messages = ranks["messages"]
    with pytest.warns(RuntimeWarning) as caught:
        r = cumulon.kendall_test(np.arange(1000.0), np.random.default_rng(SEED).permutation(1000),
                                 method="exact")
    assert not r.exact
    assert [str(w.message) for w in caught] == [messages["exact_too_large"].format(n=1000)]
    with pytest.warns(cumulon.ConstantInputWarning) as caught:
        cumulon.spearman_test([1.0, 1.0, 1.0], [1.0, 2.0, 3.0])
    assert str(caught[0].message).endswith(messages["constant"])
