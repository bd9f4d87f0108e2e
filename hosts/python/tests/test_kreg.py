"""Kernel regression inside a real Python process, against a direct numpy evaluation of the
Nadaraya-Watson estimate."""
import math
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
    twice = est * 2  # element-wise results stay estimates, with what describes them
    assert isinstance(twice, cs.Estimates) and twice.bandwidth == est.bandwidth == 2.0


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
        # A whole call of the library where it stops nowhere: the reference for the bits.
        cs.set_library_output("silent")
        whole = np.full(xpred.shape[0], np.nan)
        ok = np.flatnonzero(~np.isnan(one))
        cs._kreg._kreg_checked(cs._kreg._columns(x[:, :2]), y, xpred[ok],
                               cs._rules.kernel_code(kernel), bandwidth**2, whole[:ok.size])
        cs.set_library_output("python")
        np.testing.assert_array_equal(one[ok], whole[:ok.size])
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
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, "silverman"), "a number or \"cv\""),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, workers=-1), "'workers' must be"),
    (lambda: cs.select_bandwidth([1, 1, 1], [1, 2, 3]), "'x' is constant"),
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
