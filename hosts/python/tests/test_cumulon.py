"""The counting, copula, histogram, group-peak and BB wrappers inside a real Python process,
against numpy and scipy."""
import math
import warnings

import numpy as np
import pytest
from scipy import stats

import cumulon as cs

SEED = 20261223


@pytest.fixture
def rng():
    print("seed", SEED)
    return np.random.default_rng(SEED)


def tie_free_pairs(rng):
    """Continuous samples of several sizes and dependence strengths (ties have probability 0)."""
    out = [(np.array([1.0, 2.0]), np.array([2.0, 1.0]))]
    for n, r in [(3, 0.0), (17, 0.9), (64, -0.5), (250, 0.3), (1001, 0.7)]:
        x = rng.standard_normal(n)
        out.append((x, r * x + rng.standard_normal(n)))
    return out


def test_ecdf_counts_match_searchsorted(rng):
    sample = np.sort(np.round(rng.gamma(2.0, size=500), 1))  # rounding makes ties
    grid = np.sort(np.concatenate([np.linspace(-1, 20, 97), sample[::7], [-np.inf, np.inf]]))
    got = cs.ecdf_counts(sample, grid)
    assert got.dtype == np.int32
    np.testing.assert_array_equal(got, np.searchsorted(sample, grid, side="right"))
    # At and above the largest value the counts come from the wrapper's pre-fill.
    np.testing.assert_array_equal(cs.ecdf_counts(sample, [sample[-1], 1e9]), [500, 500])
    np.testing.assert_array_equal(cs.ecdf_counts([], [1.0, 2.0]), [0, 0])
    assert cs.ecdf_counts([1.0, 2.0], []).size == 0


def test_cumulative_counts_are_block_sums(rng):
    cells = rng.poisson(3, size=(6, 6))
    want = cells.cumsum(axis=0).cumsum(axis=1)
    np.testing.assert_array_equal(cs.cumulative_counts(cells), want)
    np.testing.assert_array_equal(cs.cumulative_counts(np.asfortranarray(cells)), want)
    np.testing.assert_array_equal(cs.cumulative_counts([[4]]), [[4]])


def test_ecop_counts_count_points_below_each_node(rng):
    for x, y in tie_free_pairs(rng)[:5]:
        n = x.size
        rx = stats.rankdata(x) - 1
        ry = stats.rankdata(y) - 1
        want = np.array([[np.sum((rx <= r) & (ry <= c)) for c in range(n)] for r in range(n)])
        got = cs.ecop_counts(x, y)
        np.testing.assert_array_equal(got, want)
        np.testing.assert_array_equal(got[-1], np.arange(1, n + 1))


def test_hist2d_matches_histogram2d_off_the_edges(rng):
    x = rng.uniform(0, 10, 2000)
    y = rng.normal(5, 2, 2000)
    bx = np.array([-0.5, 1, 2.5, 4, 7, 8])
    by = np.array([-20, 2, 4, 5, 6, 8.5])
    got = cs.hist2d(x, y, bx, by)
    # numpy's bins are closed below, ours above; continuous data never lie on an edge.
    want, _, _ = np.histogram2d(x, y, bins=[np.append(bx, 11), np.append(by, 40)])
    np.testing.assert_array_equal(got, want)


def test_hist2d_edges_and_shifts(rng):
    x = rng.integers(1, 9, 300).astype(float)  # every value sits on an edge
    y = rng.integers(1, 9, 300).astype(float)
    edges = np.arange(0.0, 8.0)
    for shift in (0.0, 0.25):
        got = cs.hist2d(x, y, edges, shift_x=shift, shift_y=shift)
        a = np.searchsorted(edges - shift, x, side="left") - 1
        b = np.searchsorted(edges - shift, y, side="left") - 1
        want = np.zeros((8, 8))
        np.add.at(want, (a, b), 1)
        np.testing.assert_array_equal(got, want)
    np.testing.assert_array_equal(cs.hist2d([0.25, 0.5, 1.0], [0.75, 0.5, 0.1], [0, 0.5]),
                                  [[1, 1], [1, 0]])


def test_two_largest_per_group(rng):
    keys = np.sort(rng.uniform(0, 6, 400))
    vals = rng.normal(size=400)
    got = cs.two_largest(keys, vals)
    groups = np.floor(keys)
    np.testing.assert_array_equal(got.group, np.arange(6))
    for g in range(6):
        top = np.sort(vals[groups == g])[::-1]
        assert (got.top1[g], got.top2[g]) == (top[0], top[1])
    assert not got.gap


def test_two_largest_slots_without_data():
    got = cs.two_largest([0.1, 0.5, 0.9, 1.2, 1.7, 3.4], [2, 5, 5, 1, 4, 7], ngroups=4)
    np.testing.assert_array_equal(got.group, [0, 1, 3, np.nan])
    np.testing.assert_array_equal(got.top1, [5, 4, 7, np.nan])
    np.testing.assert_array_equal(got.top2, [5, 1, np.nan, np.nan])
    assert got.gap
    got = cs.two_largest([0.5, 1.5], [3.0, np.nan])  # a fresh flag on every call
    np.testing.assert_array_equal(got.top1, [3, np.nan])
    assert not got.gap
    np.testing.assert_array_equal(cs.two_largest([], [], ngroups=2).top1, [np.nan, np.nan])


@pytest.mark.parametrize("keys,values,ngroups,top1,gap", [
    # The first group is never compared with slot 0: data from group 1 on raise the flag
    # only when the next group opens slot 1.
    ([1.2, 1.5, 2.5], [1, 2, 3], 3, [2, 3, np.nan], True),
    ([1.2, 1.5], [1, 2], 2, [2, np.nan], False),
    # Running out of slots with data left over does not raise it.
    ([0.5, 2.5], [1, 2], 1, [1], False),
    ([0.5, 1.5, 3.5], [1, 2, 3], None, [1, 2, 3], True),
])
def test_two_largest_gap_flag_as_documented(keys, values, ngroups, top1, gap):
    got = cs.two_largest(keys, values, ngroups)
    np.testing.assert_array_equal(got.top1, top1)
    assert got.gap is gap


def test_two_largest_memory_follows_the_data_not_the_keys():
    got = cs.two_largest([3e8], [1.0])  # one slot, not 3e8 of them
    assert (got.group.tolist(), got.top1.tolist(), got.gap) == ([3e8], [1.0], False)
    assert cs.two_largest([3e8], [1.0], ngroups=3).top1.size == 3


def test_two_largest_empty_slots_follow_the_host_rule(monkeypatch):
    from cumulon import _copula, _rules
    assert cs.MAX_EMPTY_SLOTS == _rules.RULES["limits"]["two_largest_empty_slots"] == 2**24
    # The boundary on a small limit (the rule's own takes 2^24 slots): two groups hold data.
    monkeypatch.setattr(_copula, "MAX_EMPTY_SLOTS", 3)
    keys, values = [0.5, 7.5], [1.0, 2.0]
    assert cs.two_largest(keys, values, ngroups=2 + 3).top1.size == 5
    with pytest.raises(ValueError, match="'ngroups' = 6 asks for more than 3 slots beyond"
                                         " the 2 group"):
        cs.two_largest(keys, values, ngroups=2 + 4)


def test_ties_broken_by_appearance_with_a_stable_sort():
    # 40 tied values: NumPy's default (introsort) argsort reorders ties from 17 elements on.
    x = np.r_[np.zeros(40), np.arange(1.0, 11.0)][::-1].copy()
    y = np.random.default_rng(SEED).permutation(50).astype(float)
    rx = stats.rankdata(x, method="ordinal") - 1  # ties ranked in order of appearance
    ry = stats.rankdata(y, method="ordinal") - 1
    want = np.array([[np.sum((rx <= r) & (ry <= c)) for c in range(50)] for r in range(50)])
    with pytest.warns(UserWarning, match="ties in 'x'"):
        np.testing.assert_array_equal(cs.ecop_counts(x, y), want)


@pytest.mark.parametrize("workers", [2, 3, np.int64(2), np.uint8(3), "all"])
def test_workers_give_the_same_bits(rng, workers):
    x, y = rng.normal(size=20001), rng.normal(size=20001)
    u, v = rng.uniform(-0.1, 1.05, size=(2, 30001))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        one = cs.ecop_interp(x[:3001], y[:3001], u, v)
        many = cs.ecop_interp(x[:3001], y[:3001], u, v, workers=workers)
    np.testing.assert_array_equal(many, one)
    edges = np.linspace(-6, 4, 41)
    np.testing.assert_array_equal(cs.hist2d(x, y, edges, workers=workers),
                                  cs.hist2d(x, y, edges))


def ecop_reference(x, y, u, v):
    """The empirical copula, bilinear between the grid nodes, continued by its margins."""
    n = x.size
    rx = stats.rankdata(x)
    ry = stats.rankdata(y)

    def node(p, q):
        return np.sum((rx <= min(p, n)) & (ry <= min(q, n))) / n

    out = []
    for uk, vk in zip(u, v):
        i, j = math.floor(uk * n), math.floor(vk * n)
        a, b = uk * n - i, vk * n - j
        out.append((1 - a) * (1 - b) * node(i, j) + a * (1 - b) * node(i + 1, j)
                   + (1 - a) * b * node(i, j + 1) + a * b * node(i + 1, j + 1))
    return np.array(out)


def test_ecop_interp_is_the_bilinear_empirical_copula(rng):
    for x, y in tie_free_pairs(rng)[:5]:
        n = x.size
        u = np.concatenate([rng.uniform(size=150), [0, 1, 1, 0.5], np.arange(1, n + 1) / n])
        v = np.concatenate([rng.uniform(size=150), [0, 1, 0.3, 1], np.arange(n, 0, -1) / n])
        np.testing.assert_allclose(cs.ecop_interp(x, y, u, v), ecop_reference(x, y, u, v),
                                   rtol=0, atol=1e-12)
        edge = 1 + 1.5 / n
        w = np.array([0.1, 0.37, 0.8])
        np.testing.assert_allclose(cs.ecop_interp(x, y, np.full(3, edge), w),
                                   ecop_reference(x, y, np.ones(3), w), atol=1e-12)
        assert cs.ecop_interp(x, y, [edge], [edge])[0] == 1.0
    got = cs.ecop_interp([0.3, 0.6], [0.7, 0.2], [0.25, 0.75, 0.9, 1], [0.75, 0.25, 0.9, 1])
    np.testing.assert_allclose(got, [0.125, 0.125, 0.8, 1], atol=1e-14)


def test_ecop_interp_points_without_a_cell(rng):
    x, y = tie_free_pairs(rng)[2]
    with pytest.warns(UserWarning, match="^3 point"):
        got = cs.ecop_interp(x, y, [0.5, -0.01, 2, np.inf, np.nan], [0.5, 0.5, 0.5, 0.5, 0.5])
    assert np.isnan(got[1:]).all()
    assert got[0] == pytest.approx(ecop_reference(x, y, [0.5], [0.5])[0], abs=1e-12)
    assert cs.ecop_interp(x, y, [], []).size == 0


def dphi(family, t, d, th):
    """phi'(t) of each family, by the chain rule from its generator."""
    if family == "BB1":
        return d * (t**-th - 1) ** (d - 1) * (-th * t ** (-th - 1))
    if family == "BB2":
        return np.exp(d * (t**-th - 1)) * d * (-th * t ** (-th - 1))
    if family == "BB3":
        return np.exp(d * (-np.log(t)) ** th) * d * th * (-np.log(t)) ** (th - 1) * (-1 / t)
    w = (1 - t) ** th
    if family == "BB6":
        return -d * (-np.log(1 - w)) ** (d - 1) * th * (1 - t) ** (th - 1) / (1 - w)
    return -d * (1 - w) ** (-d - 1) * th * (1 - t) ** (th - 1)


@pytest.mark.parametrize("family,delta,theta", [
    ("BB1", 2, 1), ("BB2", 0.5, 1.5), ("BB3", 1, 2), ("BB6", 2, 2), ("BB7", 2, 2)])
def test_bb_inverse_dphi_round_trip(family, delta, theta):
    t0 = np.array([0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9])
    got = cs.bb_inverse_dphi(dphi(family, t0, delta, theta), family, delta, theta,
                             tol_step=1e-12, tol_resid=1e-9)
    np.testing.assert_allclose(got.solution, t0, rtol=0, atol=1e-8)
    assert set(got.status) <= {1, 2, 3}  # any stopping test but the iteration limit


def test_bb_inverse_dphi_status():
    got = cs.bb_inverse_dphi([-15200, -8], 1, 2, 1)
    np.testing.assert_allclose(got.solution, [0.05, 0.5], atol=1e-12)
    np.testing.assert_array_equal(got.status, [2, 1])
    got = cs.bb_inverse_dphi([100.0], "bb1", 2, 1)  # no solution: creeps towards 1
    assert (got.solution[0], got.status[0]) == (1 - 2.0**-34, 2)
    assert cs.bb_inverse_dphi([-8], "BB1", 2, 1, max_iter=1).status[0] == 0
    assert cs.bb_inverse_dphi([], "BB7", 2, 2).solution.size == 0


X4 = [0.0, 1.0, 2.0, 3.0]


@pytest.mark.parametrize("call,message", [
    (lambda: cs.ecdf_counts([2, 1], [1]), "'sample' must be sorted"),
    (lambda: cs.ecdf_counts([1, 2], [1, np.nan]), "'grid' must not contain NaN"),
    (lambda: cs.ecdf_counts([1, 2], [3, 2]), "'grid' must be sorted"),
    (lambda: cs.ecdf_counts(["a"], [1]), "'sample' must be a numeric"),
    (lambda: cs.ecdf_counts([[1, 2]], [1]), "'sample' must be one-dimensional"),
    (lambda: cs.ecdf_counts([1 + 2j], [1]), "'sample' must be a numeric"),
    (lambda: cs.cumulative_counts([1, 2]), "'cells' must be a numeric matrix"),
    (lambda: cs.cumulative_counts(np.ones((2, 3))), "'cells' must be a square"),
    (lambda: cs.cumulative_counts([[1, -1], [0, 0]]), "'cells' must hold non-negative"),
    (lambda: cs.cumulative_counts([[0.5]]), "'cells' must hold non-negative whole"),
    (lambda: cs.cumulative_counts(np.full((2, 2), 2.0**30)), "total of 'cells'"),
    (lambda: cs.ecop_counts([1, 2, 3], X4), r"'x' \(3 values\) and 'y' \(4 values\)"),
    (lambda: cs.ecop_counts(np.arange(46341.0), np.arange(46341.0)), "at most 46340"),
    (lambda: cs.hist2d([1, 2, 3], [1, 2], [0]), r"'x' \(3 values\) and 'y'"),
    (lambda: cs.hist2d(X4, X4, [-1, 1], [-1, 1, 2]), "'breaks_x' .* and 'breaks_y'"),
    (lambda: cs.hist2d(X4, X4, []), "'breaks_x' must have at least 1"),
    (lambda: cs.hist2d(X4, X4, [-1, 2, 1], [-1, 1, 2]), "'breaks_x' must be sorted strictly"),
    (lambda: cs.hist2d(X4, X4, [-1, 1, 2], [-1, 1, 1]), "'breaks_y' must be sorted strictly"),
    (lambda: cs.hist2d(X4, X4, [0, 2]), "'x' has values at or below"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], shift_x=-1), "'x' has values at or below"),
    (lambda: cs.hist2d([2, 3], [1, 1], [0, 2], [1, 2]), "'y' has values at or below"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], shift_y=np.nan), "'shift_y' must be a single"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], shift_x=np.inf), "'shift_x' must be finite"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], shift_x=[0.0]), "'shift_x' must be a single"),
    (lambda: cs.two_largest([0.5, 0.2], [1, 2]), "'keys' must be sorted"),
    (lambda: cs.two_largest([-0.5, 0.2], [1, 2]), "'keys' must be finite, non-negative"),
    (lambda: cs.two_largest([0.5, 2.0**31], [1, 2]), "'keys' must be finite, non-negative"),
    (lambda: cs.two_largest([0.5, np.nan], [1, 2]), "'keys' must not contain NaN"),
    (lambda: cs.two_largest([0.5], [1, 2]), r"'keys' \(1 values\) and 'values'"),
    (lambda: cs.two_largest([0.5], [-999]), "'values' must be greater than -999"),
    (lambda: cs.two_largest([0.5], [1], ngroups=-1), "'ngroups' must lie in"),
    (lambda: cs.two_largest([0.5], [1], ngroups=1.5), "'ngroups' must be a whole"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], workers=0), "'workers' must be a whole number >= 1"),
    (lambda: cs.ecop_interp(X4, X4, [0.5], [0.5], workers="many"), "'workers' must be"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], workers=2.0), "'workers' must be a whole number"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], workers=True), "'workers' must be a whole number"),
    (lambda: cs.hist2d(X4, X4, [-1, 2], workers=np.int64(0)), "'workers' must be a whole"),
    (lambda: cs.ecop_interp(X4, X4, [0.5], [0.5, 0.1]), r"'u' \(1 values\) and 'v'"),
    (lambda: cs.ecop_interp(X4, X4[1:], [0.5], [0.5]), "'x' .* and 'y'"),
    (lambda: cs.ecop_interp([], [], [0.5], [0.5]), "at least 1"),
    (lambda: cs.ecop_interp(X4, X4, ["0.5"], [0.5]), "'u' must be a numeric"),
    (lambda: cs.bb_inverse_dphi([-1], "BB4", 2, 2), "'family' must be one of"),
    (lambda: cs.bb_inverse_dphi([-1], 5, 2, 2), "'family' must be one of"),
    (lambda: cs.bb_inverse_dphi([-1], True, 2, 2), "'family' must be one of"),
    (lambda: cs.bb_inverse_dphi([-1], "BB1", 0.5, 1), "'delta' must be finite and >= 1 for BB1"),
    (lambda: cs.bb_inverse_dphi([-1], "BB2", 0, 1), "'delta' must be finite and > 0 for BB2"),
    (lambda: cs.bb_inverse_dphi([-1], "BB1", 2, 0), "'theta' must be finite and > 0 for BB1"),
    (lambda: cs.bb_inverse_dphi([-1], "BB6", 2, 0.5), "'theta' must be finite and >= 1 for BB6"),
    (lambda: cs.bb_inverse_dphi([-1], "BB7", np.nan, 2), "'delta' must be a single"),
    (lambda: cs.bb_inverse_dphi([np.nan], "BB7", 2, 2), "'y' must not contain NaN"),
    (lambda: cs.bb_inverse_dphi([-1], "BB7", 2, 2, tol_step=-1), "'tol_step' must be finite"),
    (lambda: cs.bb_inverse_dphi([-1], "BB7", 2, 2, tol_resid=0), "'tol_resid' must be finite"),
    (lambda: cs.bb_inverse_dphi([-1], "BB7", 2, 2, tol_resid="1"), "'tol_resid' must be a"),
    (lambda: cs.bb_inverse_dphi([-1], "BB7", 2, 2, max_iter=-1), "'max_iter' must lie in"),
    (lambda: cs.bb_inverse_dphi([-1], "BB7", 2, 2, max_iter=0), "'max_iter' must lie in 1"),
    (lambda: cs.two_largest([0.5], [1], ngroups=2 + 2**24), "'ngroups' = 16777218 asks"),
])
def test_bad_input_is_rejected_naming_the_argument(call, message):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(ValueError, match=message):
            call()


def test_the_package_ships_its_type_hints():
    # py.typed beside the modules (in the installed wheel too), and hints that resolve at run
    # time to the types the functions return.
    import os
    import typing
    assert os.path.isfile(os.path.join(os.path.dirname(cs.__file__), "py.typed"))
    returns = {cs.ecdf_counts: np.ndarray, cs.hist2d: np.ndarray, cs.two_largest: cs.Peaks,
               cs.bb_inverse_dphi: cs.Inversion, cs.kernel_regression: cs.Estimates,
               cs.select_bandwidth: typing.Union, cs.set_library_output: typing.Literal[
                   "python", "silent", "process"]}
    for fn, want in returns.items():
        hints = typing.get_type_hints(fn)
        got = hints["return"]
        assert got == want or typing.get_origin(got) is want, (fn.__name__, got)
        assert all(name in hints for name in fn.__code__.co_varnames[:fn.__code__.co_argcount])
