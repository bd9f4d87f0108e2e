"""empirical_copula: the copula of the data's distribution functions, ties at their largest
rank, against its formula evaluated directly and against R's ecdf() on tied data, whatever the
order of the rows."""
import os
import shutil
import subprocess

import numpy as np
import pytest

import cumulon as cs

MTCARS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "cli",
                      "tests", "data", "mtcars.csv")


def formula(x, y, u, v):
    """(1/n) #{i : F(x_i) <= u, G(y_i) <= v}, F(x_i) = #{x_j <= x_i} / n, point by point."""
    x, y = np.asarray(x, float), np.asarray(y, float)
    n = x.size
    fx = (x[None, :] <= x[:, None]).sum(axis=1) / n
    fy = (y[None, :] <= y[:, None]).sum(axis=1) / n
    return np.array([np.nan if np.isnan(a) or np.isnan(b)
                     else np.count_nonzero((fx <= a) & (fy <= b)) / n for a, b in zip(u, v)])


def bilinear(x, y, u, v):
    """The formula at the corners of the point's cell of the n x n grid, interpolated."""
    n = len(x)
    out = []
    for a, b in zip(u, v):
        i, j = min(np.floor(a * n), n - 1), min(np.floor(b * n), n - 1)
        s, t = a * n - i, b * n - j
        c = formula(x, y, [i / n, (i + 1) / n, i / n, (i + 1) / n],
                    [j / n, j / n, (j + 1) / n, (j + 1) / n])
        out.append((1 - s) * (1 - t) * c[0] + s * (1 - t) * c[1] + (1 - s) * t * c[2]
                   + s * t * c[3])
    return np.array(out)


def mtcars(*names):
    header = open(MTCARS).readline().strip().split(",")
    cols = [header.index(f'"{name}"') for name in names]
    data = np.loadtxt(MTCARS, delimiter=",", skiprows=1, usecols=cols)
    return [data[:, k] for k in range(len(names))]


TIED = {"two tied pairs": (np.array([0.0, 0, 1, 1]), np.array([0.0, 0, 1, 1])),
        "mtcars am/gear": tuple(mtcars("am", "gear")),
        "mtcars cyl/mpg": tuple(mtcars("cyl", "mpg"))}
# Every multiple of 1/32 and 1/20, points between, off the square, and NaN.
U = np.concatenate([np.arange(33) / 32, np.arange(21) / 20, [0.4, 0.613, -1, 2, np.inf, np.nan]])
V = np.concatenate([np.arange(33)[::-1] / 32, np.arange(21) / 20, [0.4, 0.29, 0.5, 0.5, 3, 0.5]])


@pytest.mark.parametrize("name", TIED)
def test_tied_data_give_the_formula_in_any_row_order(name):
    x, y = TIED[name]
    want = formula(x, y, U, V)
    rng = np.random.default_rng(11)
    for _ in range(3):
        order = rng.permutation(x.size)
        np.testing.assert_array_equal(cs.empirical_copula(x[order], y[order], U, V), want)
        inside = (U >= 0) & (U <= 1) & (V >= 0) & (V <= 1)
        got = cs.empirical_copula(x[order], y[order], U, V, interpolate=True)
        np.testing.assert_allclose(got[inside], bilinear(x, y, U[inside], V[inside]),
                                   rtol=0, atol=1e-15)
        assert np.isnan(got[~inside]).all()


def test_ties_share_their_largest_rank():
    # Both groups sit at level 1/2: nothing lies below it, however ties might be broken.
    x = y = [0, 0, 1, 1]
    got = cs.empirical_copula(x, y, [0.25, 0.5, 1, 0.5, 1], [0.25, 0.25, 0.25, 0.5, 1])
    assert got.tolist() == [0, 0, 0, 0.5, 1]
    # mtcars am/gear: no car has both am and gear at their lowest level's share 0.4 or less.
    am, gear = TIED["mtcars am/gear"]
    assert cs.empirical_copula(am, gear, [0.4], [0.4])[0] == 0


def test_random_tied_data_give_the_formula():
    seed = int(np.random.SeedSequence().entropy % 2**32)
    print("seed", seed)
    rng = np.random.default_rng(seed)
    for n in (1, 2, 17, 250):
        x = rng.integers(0, n // 4 + 2, n).astype(float)
        y = np.where(rng.uniform(size=n) < 0.3, x, rng.integers(0, 5, n))
        u, v = rng.uniform(-0.1, 1.1, 2000), rng.uniform(-0.1, 1.1, 2000)
        np.testing.assert_array_equal(cs.empirical_copula(x, y, u, v), formula(x, y, u, v))


def test_without_ties_interpolation_is_ecop_interp():
    rng = np.random.default_rng(5)
    x, y = rng.normal(size=40), rng.normal(size=40)
    u, v = rng.uniform(size=300), rng.uniform(size=300)
    np.testing.assert_allclose(cs.empirical_copula(x, y, u, v, interpolate=True),
                               cs.ecop_interp(x, y, u, v), rtol=0, atol=1e-13)


@pytest.mark.skipif(shutil.which("Rscript") is None, reason="R is not installed")
@pytest.mark.parametrize("name,cols", [("mtcars am/gear", "am,gear"),
                                       ("mtcars cyl/mpg", "cyl,mpg")])
def test_r_ecdf_gives_the_same_copula(name, cols):
    a, b = cols.split(",")
    code = (f"x <- mtcars${a}; y <- mtcars${b}; u <- scan('stdin', quiet = TRUE); "
            "v <- u[-(1:(length(u) / 2))]; u <- u[1:(length(u) / 2)]; "
            "cat(sprintf('%.17g', mapply(function(s, t) "
            "mean(ecdf(x)(x) <= s & ecdf(y)(y) <= t), u, v)), sep = '\\n')")
    inside = np.isfinite(U) & np.isfinite(V)
    u, v = U[inside], V[inside]
    out = subprocess.run(["Rscript", "-e", code], input=" ".join(map(repr, [*u, *v])),
                         capture_output=True, text=True, check=True).stdout
    want = np.array([float(s) for s in out.split()])
    x, y = TIED[name]
    order = np.random.default_rng(3).permutation(x.size)
    np.testing.assert_array_equal(cs.empirical_copula(x[order], y[order], u, v), want)


def test_missing_values_and_lengths_are_refused():
    with pytest.raises(ValueError, match="'x' must not contain NaN"):
        cs.empirical_copula([1, np.nan], [1, 2], [0.5], [0.5])
    with pytest.raises(ValueError, match="'y' must not contain NaN"):
        cs.empirical_copula([1, 2], [np.nan, 2], [0.5], [0.5])
    with pytest.raises(ValueError, match="'u' .* and 'v'"):
        cs.empirical_copula([1, 2], [1, 2], [0.5], [0.5, 1])
    with pytest.raises(ValueError, match="at least 1"):
        cs.empirical_copula([], [], [0.5], [0.5])
    assert cs.empirical_copula([1, 2], [1, 2], [], []).size == 0
