"""The smoothel wrapper inside a real Python process, against a direct numpy evaluation of the
Nadaraya-Watson estimate."""
import math
import warnings

import numpy as np
import pytest

import cumulon_smoothel as cs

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
        got = cs.kernel_regression(x[:, cols], y, xpred[:, cols], h=h, kernel=kernel)
        np.testing.assert_allclose(got, nadaraya_watson(x[:, cols], y, xpred[:, cols], h, kernel),
                                   rtol=1e-12, atol=1e-12)


def test_inputs_of_any_layout_give_the_same_estimates(data):
    x, y, xpred = data
    want = cs.kernel_regression(x, y, xpred, h=4.0)
    np.testing.assert_array_equal(cs.kernel_regression(np.asfortranarray(x), y, xpred, 4.0), want)
    np.testing.assert_array_equal(cs.kernel_regression(x[::-1][::-1], list(y), xpred.T.T, 4.0), want)
    np.testing.assert_array_equal(cs.kernel_regression(x, y, xpred[0], 4.0), want[:1])
    np.testing.assert_array_equal(cs.kernel_regression(x.astype(np.float32).astype(float), y,
                                                       xpred, 4.0, "gauss").size, 60)
    assert not np.array_equal(cs.kernel_regression(x, y, xpred, 4.0, "triangular"),
                              cs.kernel_regression(x, y, xpred, 4.0, "epanechnikov"))


def test_zero_weight_sum_leaves_nan_from_that_point_on(data):
    x, y, _ = data
    xpred = np.array([[5, 5, 5], [50, 50, 50], [4, 4, 4]], float)
    with pytest.warns(UserWarning, match=r"point 1 \(no training point lies closer than "
                                         r"sqrt\(h\) = 2\); estimates 1 to 2 are NaN"):
        got = cs.kernel_regression(x, y, xpred, h=4.0, kernel="biweight")
    assert got[0] == pytest.approx(nadaraya_watson(x, y, xpred[:1], 4.0, "biweight")[0], rel=1e-12)
    assert np.isnan(got[1:]).all()
    with pytest.warns(UserWarning, match="Gaussian weights .* underflow"):
        cs.kernel_regression(x, y, [[1e6, 0, 0]], h=1.0)
    with pytest.warns(UserWarning, match="point 0"):  # the cut-off is strict
        cs.kernel_regression([0.0], [1.0], [2.0], h=4.0, kernel="uniform")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert cs.kernel_regression([0.0, 1.5], [1.0, 7.0], [2.0], 4.0, "uniform")[0] == 7.0
    assert cs.kernel_regression([1.0, 2.0], [1.0, 2.0], np.empty((0, 1)), 1.0).size == 0


X = np.arange(6.0).reshape(3, 2)


@pytest.mark.parametrize("call,message", [
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, "box"), "'kernel' must be one of"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, ""), "'kernel' must be one of"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, "t"), "'kernel' must be one of"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 1.0, 3), "'kernel' must be one of"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, 0.0), "'h' must be positive"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, -1.0), "'h' must be positive"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, np.inf), "'h' must be finite"),
    (lambda: cs.kernel_regression(X, [1, 2, 3], X, [1.0]), "'h' must be a single"),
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
