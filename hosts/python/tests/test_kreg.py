"""Kernel regression inside a real Python process, against a direct numpy evaluation of the
Nadaraya-Watson estimate."""
import math
import pickle
import warnings

import numpy as np
import pytest

import _thread

import cumulon as cs

SEED = 20261224

SHAPES = {  # weights as shapes of the scaled distance u = d / sqrt(h)
    "uniform": lambda u: np.where(u < 1, 0.5, 0.0),
    "cosine": lambda u: np.where(u < 1, np.cos(np.pi * u / 2), 0.0),
    "triangular": lambda u: np.where(u < 1, 1 - u, 0.0),
    "epanechnikov": lambda u: np.where(u < 1, 1 - u**2, 0.0),
    "biweight": lambda u: np.where(u < 1, (1 - u**2) ** 2, 0.0),
    "triweight": lambda u: np.where(u < 1, (1 - u**2) ** 3, 0.0),
    "gaussian": lambda u: np.exp(-(u**2) / 2),
}


def nadaraya_watson(x, y, xpred, h, kernel):
    x = np.asarray(x, float).reshape(len(y), -1)
    xpred = np.asarray(xpred, float).reshape(-1, x.shape[1])
    d = np.sqrt(((xpred[:, None, :] - x[None, :, :]) ** 2).sum(axis=2))
    w = SHAPES[kernel](d / math.sqrt(h))
    with np.errstate(invalid="ignore"):
        return (w * y).sum(axis=1) / w.sum(axis=1)


@pytest.fixture
def data():
    print("seed", SEED)
    rng = np.random.default_rng(SEED)
    x = rng.uniform(0, 10, size=(300, 3))
    y = np.sin(x[:, 0]) + 0.1 * x[:, 1] ** 2 - x[:, 2] + rng.normal(0, 0.3, 300)
    return x, y, rng.uniform(1, 9, size=(60, 3))


@pytest.mark.parametrize("kernel", list(SHAPES))
def test_all_kernels_match_a_direct_evaluation(data, kernel):
    x, y, xpred = data
    for cols, h in [(slice(0, 1), 0.8), (slice(0, 2), 3.0), (slice(0, 3), 9.0)]:
        got = cs.kernel_regression(x[:, cols], y, xpred[:, cols], math.sqrt(h), kernel)
        assert np.array_equal(got, cs.kernel_regression(x[:, cols], y, xpred[:, cols],
                                                        h=math.sqrt(h) ** 2, kernel=kernel))
        np.testing.assert_allclose(got, nadaraya_watson(x[:, cols], y, xpred[:, cols], h, kernel),
                                   rtol=1e-12, atol=1e-12)


def test_reductions_give_plain_numbers_and_arrays_keep_their_attributes(data):
    x, y, xpred = data
    est = cs.kernel_regression(x, y, xpred, 2.0)
    plain = np.asarray(est).view(np.ndarray)
    for name, reduce in [("mean", lambda a: a.mean()), ("sum", lambda a: a.sum()),
                         ("max", lambda a: a.max()), ("min", np.min), ("std", np.std),
                         ("var", lambda a: a.var()), ("median", np.median),
                         ("nanmean", np.nanmean), ("dot", lambda a: a @ a)]:
        got = reduce(est)
        assert type(got) is np.float64, name  # a float (np.float64 is one), not an array
        assert got == reduce(plain), name
    assert float(est.mean()) == plain.mean() and "Estimates" not in repr(est.mean())
    # Arithmetic gives plain arrays: est * 2 is no estimate at est's bandwidth.
    for derived in (est * 2, est + est, np.exp(est), -est):
        assert type(derived) is np.ndarray
    np.testing.assert_array_equal(est * 2, plain * 2)
    # Indexing, copies and pickling keep what describes the estimates.
    for kept in (est[:5], est.copy(), pickle.loads(pickle.dumps(est))):
        assert isinstance(kept, cs.Estimates) and kept.bandwidth == 2.0
        assert (kept.kernel, kept.degree, kept.selected) == ("gaussian", 0, False)
    again = pickle.loads(pickle.dumps(est))
    np.testing.assert_array_equal(again, est)
    np.testing.assert_array_equal(again.zero_weight, est.zero_weight)


def test_inputs_of_any_layout_give_the_same_estimates(data):
    x, y, xpred = data
    want = cs.kernel_regression(x, y, xpred, 2.0)
    np.testing.assert_array_equal(cs.kernel_regression(np.asfortranarray(x), y, xpred, 2.0), want)
    np.testing.assert_array_equal(cs.kernel_regression(x[::-1][::-1], list(y), xpred.T.T, 2.0),
                                  want)
    np.testing.assert_array_equal(cs.kernel_regression(x, y, xpred[0], 2.0), want[:1])
    assert not np.array_equal(cs.kernel_regression(x, y, xpred, 2.0, "triangular"),
                              cs.kernel_regression(x, y, xpred, 2.0, "epanechnikov"))
    assert (want.bandwidth, want.h, want.kernel, want.selected) == (2.0, 4.0, "gaussian", False)


def test_zero_weight_points_are_nan_and_every_other_point_is_estimated(data):
    x, y, _ = data
    xpred = np.array([[5, 5, 5], [50, 50, 50], [4, 4, 4], [-60, 0, 0], [6, 5, 4]], float)
    with pytest.warns(RuntimeWarning, match=r"at 2 prediction point\(s\) \(1, 3\): no training "
                                            r"point lies within"):
        got = cs.kernel_regression(x, y, xpred, 2.0, kernel="biweight")
    keep = [0, 2, 4]
    np.testing.assert_allclose(got[keep], nadaraya_watson(x, y, xpred[keep], 4.0, "biweight"),
                               rtol=1e-12)
    assert np.isnan(got[[1, 3]]).all() and got.zero_weight.tolist() == [1, 3]
    with pytest.warns(RuntimeWarning, match="every Gaussian weight underflows"):
        cs.kernel_regression(x, y, [[1e6, 0, 0]], 1.0)
    with pytest.warns(RuntimeWarning, match=r"\(0\)"):  # the cut-off is strict
        cs.kernel_regression([0.0], [1.0], [2.0], 2.0, kernel="uniform")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert cs.kernel_regression([0.0, 1.5], [1.0, 7.0], [2.0], 2.0, "uniform")[0] == 7.0
    assert cs.kernel_regression([1.0, 2.0], [1.0, 2.0], np.empty((0, 1)), 1.0).size == 0


def mixed_points(rng, npred):
    """Prediction points among which every fifth, and a run of 40, have no training point
    within the bandwidth."""
    xpred = rng.uniform(1, 9, size=(npred, 2))
    xpred[::5] += 100.0
    xpred[1000:1040] = -100.0
    return xpred


@pytest.mark.parametrize("kernel", ["epanechnikov", "gaussian"])
def test_chunks_and_workers_give_the_same_bits(data, kernel, monkeypatch):
    x, y, _ = data
    rng = np.random.default_rng(SEED)
    xpred = mixed_points(rng, 3001)
    bandwidth = 0.9 if kernel == "epanechnikov" else 0.05
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        one = cs.kernel_regression(x[:, :2], y, xpred, bandwidth, kernel)
        # One kreg call on the points that have weight: the reference for the bits.
        ok = np.flatnonzero(~np.isnan(one))
        whole = np.full(ok.size, np.nan)
        i32 = cs._checks.i32
        cs._native.lib("smoothel").kreg(
            cs._kreg._columns(x[:, :2]), y, cs._kreg._columns(xpred[ok]), whole, i32(len(y)),
            i32(2), i32(ok.size), i32(cs._rules.kernel_code(kernel)), cs._checks.f64(bandwidth**2))
        np.testing.assert_array_equal(one[ok], whole)
        monkeypatch.setattr(cs._kreg, "_MIN_POINTS_PER_CHUNK", 37)  # 37 points a chunk
        monkeypatch.setattr(cs._kreg, "_PAIRS_PER_CHUNK", 1)
        for workers in (1, 2, 3, 8, "all"):
            got = cs.kernel_regression(x[:, :2], y, xpred, bandwidth, kernel, workers=workers)
            np.testing.assert_array_equal(got, one)
            np.testing.assert_array_equal(got.zero_weight, one.zero_weight)
    assert kernel == "gaussian" or one.zero_weight.size >= 600


@pytest.mark.parametrize("workers", [1, 4])
def test_interrupt_between_chunks_and_progress(data, workers, monkeypatch, default_sigint):
    x, y, _ = data
    xpred = np.random.default_rng(SEED).uniform(1, 9, size=(5000, 3))
    monkeypatch.setattr(cs._kreg, "_MIN_POINTS_PER_CHUNK", 10)  # 500 chunks
    monkeypatch.setattr(cs._kreg, "_PAIRS_PER_CHUNK", 1)
    calls = []

    def progress(done, total):
        calls.append((done, total))
        if len(calls) == 3:
            _thread.interrupt_main()  # as Ctrl-C would

    with pytest.raises(KeyboardInterrupt):
        cs.kernel_regression(x, y, xpred, 2.0, workers=workers, progress=progress)
    assert 3 <= len(calls) < 20 and calls[0][1] == 5000
    calls.clear()
    cs.kernel_regression(x, y, xpred[:100], 2.0, progress=lambda d, t: calls.append(d))
    assert calls == list(range(10, 101, 10))


def test_progress_line(data, capsys):
    x, y, xpred = data
    cs.kernel_regression(x, y, xpred, 2.0, progress=True)
    assert capsys.readouterr().err.endswith("kernel_regression: 60/60 (100%)\n")


X = np.arange(6.0).reshape(3, 2)


@pytest.mark.parametrize("call,message", [
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, "box"), "'kernel' must name one of"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, 3), "'kernel' must name one of"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 0.0), "'bandwidth' must be positive"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1e-200), "'bandwidth' must be positive"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1e200), "finite positive square"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, h=-1.0), "'h' must be positive"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, h=np.inf), "'h' must be finite"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, [1.0]), "'bandwidth' must be a single"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, h=1.0), "'bandwidth' or 'h', not both"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X), "give 'bandwidth'"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, "silverman"), "or \"cv\""),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, workers=-1), "'workers' must be"),
    (lambda: cs.select_bandwidth([1, 1, 1], [1, 2, 3]), "'x' is constant"),
    (lambda: cs.select_bandwidth([[1, 5], [2, 5], [3, 5]], [1, 2, 3]), "'x' has a constant"),
    (lambda: cs.select_bandwidth([1.0], [1.0]), "'x' must hold at least 2 rows"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, degree=2), "'degree' must be 0"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, degree=True), "'degree' must be 0"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, [1.0, 2, 3]), "one per predictor \\(2\\)"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, [1.0, -2]), "'bandwidth' must be positive"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, [1.0, np.nan]), "'bandwidth' must not contain"),
    (lambda: cs.KernelRegression(degree=3).fit(X, [1, 2, 3]), "'degree' must be 0"),
    (lambda: cs.KernelRegression(kernel="box").fit(X, [1, 2, 3]), "'kernel' must name"),
    (lambda: cs.KernelRegression(bandwidth=1.0).fit(X, [1, 2]), "'y' must have one value"),
    (lambda: cs.KernelRegression(bandwidth=1.0).fit(X, [1, 2, 3]).predict([[1, 2, 3]]),
     "'xpred' must have 2 col"),
    (lambda: cs.KernelRegression().predict(X), "not fitted yet"),
    (lambda: cs.KernelRegression().set_params(bandwith=1.0), "invalid parameter 'bandwith'"),
    (lambda: cs.kernel_regression(X, [1, 2], X, 1.0), "'y' must have one value per row"),
    (lambda: cs.kernel_regression(X, [1, np.nan, 3], X, 1.0), "'y' must not contain NaN"),
    (lambda: cs.kernel_regression(X, [1, np.inf, 3], X, 1.0), "'y' must be finite"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], np.ones((2, 3)), 1.0), "'xpred' must have 2 col"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], [1.0, 2, 3], 1.0), "'xpred' must have 2 col"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], [[1, np.nan]], 1.0), "'xpred' must not contain"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], np.ones((1, 1, 2)), 1.0), "'xpred' must be a num"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], ["a", "b"], 1.0), "'xpred' must be a numeric"),
    (lambda: cs.kernel_regression([[1, 2], [np.nan, 3], [4, 5]], [1, 2, 3], X, 1.0),
     "'x' must not contain NaN"),
    (lambda: cs.kernel_regression(np.empty((0, 2)), [], X, 1.0), "'x' must hold at least one"),
    (lambda: cs.kernel_regression(np.empty((3, 0)), [1, 2, 3], X, 1.0), "'x' must have at least"),
])
def test_bad_input_is_rejected_naming_the_argument(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def weighted_line(x, y, at, h, kernel):
    """The local linear estimate by a plain weighted least-squares fit at each point."""
    out = []
    for p in at:
        d = np.sqrt(((x - p) ** 2).sum(axis=1))
        w = SHAPES[kernel](d / math.sqrt(h))
        design = np.column_stack([np.ones(len(y)), x - p])
        sw = np.sqrt(w)
        coef, *_ = np.linalg.lstsq(design * sw[:, None], y * sw, rcond=None)
        out.append(coef[0])
    return np.array(out)


@pytest.mark.parametrize("kernel", ["gaussian", "epanechnikov", "triweight", "uniform"])
def test_local_linear_is_a_weighted_least_squares_fit(data, kernel):
    x, y, xpred = data
    for cols, b in [(slice(0, 1), 0.9), (slice(0, 2), 2.5)]:
        got = cs.kernel_regression(x[:, cols], y, xpred[:, cols], b, kernel, degree=1)
        want = weighted_line(x[:, cols], y, xpred[:, cols], b * b, kernel)
        np.testing.assert_allclose(got, want, rtol=1e-9, atol=0)
        assert got.degree == 1
    # A line is reproduced exactly where a local constant fit is biased at the edge.
    line = 3 - 2 * x[:, 0]
    edge = cs.kernel_regression(x[:, 0], line, [0.0, 10.0], 1.5, kernel, degree=1)
    np.testing.assert_allclose(edge, [3.0, -17.0], rtol=1e-12)


def test_local_linear_singular_windows_are_nan_with_one_warning():
    x = np.array([0.0, 0.0, 0.0, 5.0, 6.0, 7.0])
    y = np.arange(6.0)
    with pytest.warns(cs.ZeroWeightWarning) as caught:
        got = cs.kernel_regression(x, y, [0.1, 6.0, 20.0], 1.5, "epanechnikov", degree=1)
    assert len(caught) == 1
    assert "zero at 1 prediction point(s) (2)" in str(caught[0].message)
    assert "singular at 1 prediction point(s) (0)" in str(caught[0].message)
    assert got.singular.tolist() == [0] and got.zero_weight.tolist() == [2]
    assert np.isnan(got[[0, 2]]).all() and got[1] == pytest.approx(4.0)


def test_bandwidth_per_predictor_is_scaling_the_columns(data):
    x, y, xpred = data
    per = np.array([1.5, 3.0, 4.0])
    for kernel in ("gaussian", "biweight"):
        for degree in (0, 1):
            got = cs.kernel_regression(x, y, xpred, per, kernel, degree=degree)
            want = cs.kernel_regression(x / per, y, xpred / per, 1.0, kernel, degree=degree)
            np.testing.assert_allclose(got, want, rtol=1e-12)
            np.testing.assert_array_equal(got.bandwidth, per)
    np.testing.assert_allclose(cs.kernel_regression(x, y, xpred, [2.0, 2.0, 2.0]),
                               cs.kernel_regression(x, y, xpred, 2.0), rtol=1e-12)


def test_cross_validation_ignores_the_order_of_the_rows(data):
    x, y, _ = data
    rng = np.random.default_rng(SEED)
    for cols in (slice(0, 1), slice(0, 3)):
        for kernel in ("gaussian", "epanechnikov"):
            for degree in (0, 1):
                want = cs.select_bandwidth(x[:, cols], y, kernel, degree=degree)
                for _ in range(3):
                    p = rng.permutation(len(y))
                    got = cs.select_bandwidth(x[p, cols], y[p], kernel, workers=3,
                                              degree=degree)
                    assert np.array_equal(got, want)  # bit for bit
    # Several predictors: one factor on each column's standard deviation.
    b = cs.select_bandwidth(x, y)
    np.testing.assert_allclose(b / x.std(axis=0, ddof=1), b[0] / x[:, 0].std(ddof=1),
                               rtol=1e-14)
    # Changing the units of one column changes its bandwidth only.
    scaled = x * [1.0, 1000.0, 1.0]
    np.testing.assert_allclose(cs.select_bandwidth(scaled, y), b * [1.0, 1000.0, 1.0],
                               rtol=1e-12)


def loo_local_linear(x, y, bandwidth):
    """The mean squared leave-one-out error of the Gaussian local linear fit, each row's fit
    the weighted least-squares line through the other rows."""
    d = x[None, :] - x[:, None]
    w = np.exp(-0.5 * (d / bandwidth) ** 2)
    np.fill_diagonal(w, 0.0)
    fits = np.empty_like(y)
    for i in range(len(y)):
        a = np.column_stack([np.ones_like(x), d[i]]) * np.sqrt(w[i])[:, None]
        fits[i] = np.linalg.lstsq(a, y * np.sqrt(w[i]), rcond=None)[0][0]
    return np.mean((y - fits) ** 2)


def test_degree_1_cross_validates_the_local_linear_fit():
    rng = np.random.default_rng(SEED)
    x = rng.uniform(size=300)
    y = np.sin(6 * x) + rng.normal(0, 0.3, x.size)
    model = cs.KernelRegression(degree=1).fit(x, y)
    assert model.bandwidth_ == cs.select_bandwidth(x, y, degree=1)
    np.testing.assert_allclose(model.cv_score_, loo_local_linear(x, y, model.bandwidth_),
                               rtol=1e-9)
    got = cs.kernel_regression(x, y, [0.5], "cv", degree=1)
    assert got.selected and got.bandwidth == model.bandwidth_
    # The local constant fit's choice is another, and worse for the local linear fit.
    constant = cs.select_bandwidth(x, y)
    assert constant != model.bandwidth_
    assert loo_local_linear(x, y, model.bandwidth_) < loo_local_linear(x, y, constant)
    with pytest.raises(ValueError, match="enough points in reach to fit a line"):
        cs.select_bandwidth([0.0, 0, 0, 0, 0, 1e6], np.arange(6.0), "uniform", degree=1)


def test_one_warning_with_the_count(data):
    x, y, _ = data
    rng = np.random.default_rng(SEED)
    xpred = mixed_points(rng, 3001)
    for call in (lambda: cs.kernel_regression(x[:, :2], y, xpred, 0.9, "epanechnikov",
                                              workers=4),
                 lambda: cs.KernelRegression("epanechnikov", 0.9).fit(x[:, :2], y)
                 .predict(xpred)):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = call()
        assert [w.category for w in caught] == [cs.ZeroWeightWarning]
        assert f"zero at {got.zero_weight.size} prediction point(s)" in str(caught[0].message)
        assert got.zero_weight.size == np.isnan(got).sum() >= 600


def test_subnormal_gaussian_weights_give_the_training_value(capfd):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # rescaled points are estimates, not warnings
        got = cs.kernel_regression([0.0], [0.3], [38.5, 38.55], 1.0)
        model = cs.KernelRegression(bandwidth=1.0).fit([[0.0]], [0.3])
        assert model.predict([[38.5], [38.55]]).tolist() == [0.3, 0.3]
    assert got.tolist() == [0.3, 0.3]
    with pytest.warns(cs.ZeroWeightWarning, match="every Gaussian weight underflows"):
        assert np.isnan(cs.kernel_regression([0.0], [0.3], [40.0], 1.0)[0])
    out = capfd.readouterr()
    assert "zero" not in out.out + out.err  # the library's own line never appears


def test_the_estimator(data):
    x, y, xpred = data
    model = cs.KernelRegression(kernel="epan", degree=1)
    assert model.fit(x[:, :2], y) is model
    assert model.get_params() == {"kernel": "epan", "bandwidth": "cv", "degree": 1,
                                  "workers": 1}
    assert repr(model) == "KernelRegression(kernel='epan', degree=1)"
    assert model.kernel_ == "epanechnikov" and model.n_features_in_ == 2
    np.testing.assert_array_equal(model.bandwidth_,
                                  cs.select_bandwidth(x[:, :2], y, "epanechnikov", degree=1))
    assert model.bandwidth_.shape == (2,) and model.cv_score_ > 0
    want = cs.kernel_regression(x[:, :2], y, xpred[:, :2], "cv", "epanechnikov", degree=1)
    got = model.predict(xpred[:, :2])
    np.testing.assert_array_equal(got, want)
    assert got.selected and np.array_equal(got.bandwidth, model.bandwidth_)
    # A clone from get_params, as scikit-learn's clone builds one, fits the same model.
    twin = type(model)(**model.get_params()).fit(x[:, :2], y)
    np.testing.assert_array_equal(twin.predict(xpred[:, :2]), got)
    # Pickled fitted models predict the same bits.
    again = pickle.loads(pickle.dumps(model))
    np.testing.assert_array_equal(again.predict(xpred[:, :2]), got)
    # set_params returns the estimator and changes the next fit.
    assert model.set_params(bandwidth=1.5, degree=0) is model
    one = model.fit(x[:, 0], y)
    assert one.bandwidth_ == 1.5 and one.cv_score_ != one.cv_score_
    np.testing.assert_array_equal(one.predict(xpred[:, 0]),
                                  cs.kernel_regression(x[:, 0], y, xpred[:, 0], 1.5, "epan"))
    per = cs.KernelRegression(bandwidth=[1.0, 2.0]).fit(x[:, :2], y)
    np.testing.assert_array_equal(per.bandwidth_, [1.0, 2.0])
