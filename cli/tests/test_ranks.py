"""Rank dependence as R computes it (tau-b, mid-rank rho, cor.test(exact = FALSE) p-values),
against R itself on its data sets with ties and against scipy; the library's own values on the
tie-broken permutation beside them; the empirical copula and the histogram on the bundled data.
The options of the tests are test_tests.py's."""
import json
import pathlib
import random
import shutil
import subprocess

import numpy as np
import pytest
from scipy import stats

DATA = pathlib.Path(__file__).parent / "data"


def tie_broken_permutation(x, y):
    """Ties broken against the pair: equal x by descending y, equal y by descending position."""
    n = len(x)
    idx = np.arange(n)
    by_first = np.lexsort((idx, -y, x))
    ys = y[by_first]
    order = np.lexsort((-idx, ys))
    ranks = np.empty(n, dtype=np.int64)
    ranks[order] = idx
    return ranks


def spearman_of_permutation(ranks):
    n = len(ranks)
    d = np.arange(n) - ranks
    return 1 - 6 * float(np.sum(d * d)) / (n * (n * n - 1))


def kendall_ties_discordant(x, y):
    """(concordant - others) / pairs: every tied pair counts as discordant."""
    n = len(x)
    iu = np.triu_indices(n, 1)
    s = np.sign(x[:, None] - x[None, :])[iu] * np.sign(y[:, None] - y[None, :])[iu]
    pairs = n * (n - 1) // 2
    conc = int(np.sum(s > 0))
    S = conc - (pairs - conc)
    return (S + S) / (n - 1) / n  # the library's grouping, so equality is exact


def tied_pairs(x, y):
    iu = np.triu_indices(len(x), 1)
    return int(np.sum(((x[:, None] == x[None, :]) | (y[:, None] == y[None, :]))[iu]))


def ranks_of(depreport, x, y, *args):
    text = "u,v\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x, y))
    return json.loads(depreport("-", "-f", "json", "-q", "-b", "1", *args, stdin=text,
                                check_rc=0).stdout)["ranks"]


def test_bundled_data_against_scipy_and_the_library_values(report_json, faithful):
    x, y = faithful
    r = report_json()["ranks"]
    tau = stats.kendalltau(x, y, method="asymptotic")
    rho = stats.spearmanr(x, y)
    assert r["kendall_tau_b"] == pytest.approx(tau.statistic, rel=1e-12)
    assert r["kendall_p_value"] == pytest.approx(tau.pvalue, rel=1e-9)
    assert r["spearman_rho"] == pytest.approx(rho.statistic, rel=1e-12)
    assert r["spearman_p_value"] == pytest.approx(rho.pvalue, rel=1e-9)
    assert (r["kendall_method"], r["spearman_method"]) == ("library", "host")  # ties
    assert r["library_tau_EC"] == kendall_ties_discordant(x, y)
    assert r["library_rho_EC"] == pytest.approx(
        spearman_of_permutation(tie_broken_permutation(x, y)), abs=1e-12)
    assert r["tied_pairs"] == tied_pairs(x, y) and r["n"] == len(x)


# Cases where the count is easy to get wrong: ties at the largest value of a column, every
# value tied but one, two-valued columns, a constant column, and the smallest samples.
SMALL = [
    ([1, 2, 3, 3], [1, 2, 2, 5]),
    ([5, 5, 5, 1], [2, 9, 9, 9]),
    ([0, 1, 0, 1, 1, 0, 1], [1, 1, 0, 0, 1, 0, 1]),
    ([3, 1, 2], [1, 2, 3]),
    ([1, 2], [2, 1]),
]


@pytest.mark.parametrize("x,y", SMALL)
def test_small_samples_with_ties_match_scipy(depreport, x, y):
    x, y = np.array(x, float), np.array(y, float)
    r = ranks_of(depreport, x, y, "--exact", "no")
    assert r["tied_pairs"] == tied_pairs(x, y)
    assert r["kendall_tau_b"] == pytest.approx(stats.kendalltau(x, y).statistic, rel=1e-12)
    assert r["spearman_rho"] == pytest.approx(stats.spearmanr(x, y).statistic, rel=1e-12)
    if len(x) < 3:  # R's variance divides 0 by 0
        assert r["kendall_p_value"] is None and r["spearman_p_value"] is None
    else:
        assert r["kendall_p_value"] == pytest.approx(
            stats.kendalltau(x, y, method="asymptotic").pvalue, rel=1e-9)


def test_a_constant_column_gives_nan_with_rs_warning(depreport):
    r = ranks_of(depreport, [1.0, 2.0, 3.0, 4.0], [7.0] * 4)
    assert "the standard deviation is zero" in r["warnings"]
    for key in ("kendall_tau_b", "kendall_p_value", "spearman_rho", "spearman_p_value"):
        assert r[key] is None
    assert r["tied_pairs"] == 6


def test_rho_is_the_cores_and_never_beyond_one_where_the_librarys_is(depreport):
    seed = 7
    print("seed", seed)
    rng = np.random.default_rng(seed)
    x = rng.normal(size=300)
    y = 0.6 * x + rng.normal(size=300)
    r = ranks_of(depreport, x, y)
    assert r["tied_pairs"] == 0 and r["spearman_method"] == "host"
    assert r["spearman_rho"] == pytest.approx(stats.spearmanr(x, y).statistic, abs=1e-12)
    assert r["kendall_tau_b"] == pytest.approx(stats.kendalltau(x, y).statistic, abs=1e-12)
    assert r["library_rho_EC"] == pytest.approx(r["spearman_rho"], abs=1e-12)
    # rho_EC of the identity at n = 1999 rounds above 1 (1 + 1.6e-13); the report's rho not.
    same = np.arange(1, 2000, dtype=float)
    r = ranks_of(depreport, same, same)
    assert r["library_rho_EC"] > 1
    assert r["spearman_rho"] == 1 and r["kendall_tau_b"] == 1 and r["spearman_p_value"] == 0
    r = ranks_of(depreport, np.arange(3000.0), np.arange(3000.0))  # past rho_EC's n
    assert r["spearman_rho"] == 1 and r["library_rho_EC"] is None


def test_rho_on_a_large_sample_is_computed_not_skipped(depreport):
    seed = 11
    print("seed", seed)
    rng = np.random.default_rng(seed)
    x = np.round(rng.normal(size=60001), 2)  # ties, as measured data have
    y = np.round(x + rng.normal(size=60001), 1)
    r = ranks_of(depreport, x, y, "--grid", 2)
    assert r["spearman_rho"] == pytest.approx(stats.spearmanr(x, y).statistic, rel=1e-12)
    assert r["spearman_p_value"] == 0 or r["spearman_p_value"] < 1e-300
    assert r["kendall_tau_b"] == pytest.approx(stats.kendalltau(x, y).statistic, rel=1e-12)


R_SCRIPT = r"""
pairs <- list(c("mtcars", "am", "gear"), c("mtcars", "cyl", "mpg"), c("mtcars", "carb", "hp"),
              c("quakes", "mag", "stations"), c("airquality", "Ozone", "Temp"),
              c("faithful", "eruptions", "waiting"), c("iris", "Sepal.Length", "Petal.Length"))
dir <- commandArgs(TRUE)[1]
for (p in pairs) {
  d <- na.omit(get(p[1])[, p[2:3]])
  write.csv(d, file.path(dir, paste0(p[1], "_", p[2], ".csv")), row.names = FALSE)
  k <- suppressWarnings(cor.test(d[[1]], d[[2]], method = "kendall", exact = FALSE))
  s <- suppressWarnings(cor.test(d[[1]], d[[2]], method = "spearman", exact = FALSE))
  cat(sprintf("%s_%s %.17g %.17g %.17g %.17g\n", p[1], p[2], k$estimate, k$p.value,
              s$estimate, s$p.value))
}
"""


@pytest.mark.skipif(shutil.which("Rscript") is None, reason="R is not installed")
def test_rs_data_sets_with_ties_match_cor_test(depreport, tmp_path):
    out = subprocess.run(["Rscript", "-e", R_SCRIPT, str(tmp_path)], capture_output=True,
                         text=True, check=True, timeout=120).stdout
    seed = 3
    print("seed", seed)
    for line in out.splitlines():
        name, tau, ptau, rho, prho = line.split()
        lines = (tmp_path / f"{name}.csv").read_text().splitlines()
        body = lines[1:]
        runs = []
        for shuffle in (False, True):  # the row order changes nothing
            if shuffle:
                random.Random(seed).shuffle(body)
            r = json.loads(depreport("-", "-f", "json", "-q", "-b", "1", "--grid", 2,
                                     "--exact", "no", stdin="\n".join([lines[0]] + body) + "\n",
                                     check_rc=0).stdout)["ranks"]
            assert r["kendall_tau_b"] == pytest.approx(float(tau), rel=1e-12), name
            assert r["kendall_p_value"] == pytest.approx(float(ptau), rel=1e-9), name
            assert r["spearman_rho"] == pytest.approx(float(rho), rel=1e-12), name
            assert r["spearman_p_value"] == pytest.approx(float(prho), rel=1e-9), name
            runs.append(r)
        for key in ("kendall_tau_b", "spearman_rho", "kendall_p_value", "spearman_p_value"):
            assert runs[0][key] == pytest.approx(runs[1][key], rel=1e-15, abs=0), (name, key)


def ecdf_copula(x, y, u, v):
    """C_n(u, v) by its formula: the share of rows whose F_n(x_i) = #{x_j <= x_i} / n and
    G_n(y_i) are both at or below (u, v), evaluated directly."""
    n = len(x)
    fx = (x[None, :] <= x[:, None]).sum(axis=1) / n
    fy = (y[None, :] <= y[:, None]).sum(axis=1) / n
    return np.count_nonzero((fx <= u) & (fy <= v)) / n


def bilinear_ecdf_copula(x, y, u, v):
    """The interpolation of C_n between the nodes i/n of the n x n grid, by its formula."""
    n = len(x)
    i, j = min(np.floor(u * n), n - 1), min(np.floor(v * n), n - 1)
    a, b = u * n - i, v * n - j
    c = lambda p, q: ecdf_copula(x, y, p / n, q / n)  # noqa: E731
    return ((1 - a) * (1 - b) * c(i, j) + a * (1 - b) * c(i + 1, j) + (1 - a) * b * c(i, j + 1)
            + a * b * c(i + 1, j + 1))


def copula_of(depreport, x, y, k, at):
    text = "u,v\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x, y))
    args = ["--copula-grid", k]
    for u, v in at:
        args += ["--copula-at", f"{u},{v}"]
    return json.loads(depreport("-", "-f", "json", "-q", "-b", "1", *args, stdin=text,
                                check_rc=0).stdout)["copula"]


@pytest.mark.parametrize("k", [4, 5])
def test_empirical_copula_grid_is_the_formula_on_the_bundled_data(report_json, faithful, k):
    x, y = faithful
    c = report_json("--copula-grid", k)["copula"]
    assert c["kind"] == "ecdf_largest_rank"
    for p in range(1, k + 1):
        for q in range(1, k + 1):
            assert c["grid"][p - 1][q - 1] == ecdf_copula(x, y, p / k, q / k), (p, q)


def mtcars_columns(*names):
    import csv
    with open(DATA / "mtcars.csv") as f:
        rows = list(csv.DictReader(f))
    return [np.array([float(r[name]) for r in rows]) for name in names]


TIED = [("two tied pairs", np.array([0.0, 0, 1, 1]), np.array([0.0, 0, 1, 1])),
        ("mtcars am/gear", *mtcars_columns("am", "gear")),
        ("mtcars cyl/mpg", *mtcars_columns("cyl", "mpg"))]


@pytest.mark.parametrize("name,x,y", TIED, ids=[t[0] for t in TIED])
def test_empirical_copula_of_tied_data_is_the_formula_in_any_row_order(depreport, name, x, y):
    at = [(0.25, 0.25), (0.4, 0.4), (0.5, 0.25), (1.0, 0.25), (0.5, 0.5), (0.6, 0.9), (1.0, 1.0)]
    first = copula_of(depreport, x, y, 5, at)
    for p in range(1, 6):
        for q in range(1, 6):
            assert first["grid"][p - 1][q - 1] == ecdf_copula(x, y, p / 5, q / 5), (p, q)
    for pt, (u, v) in zip(first["points"], at):
        assert pt["C"] == pytest.approx(bilinear_ecdf_copula(x, y, u, v), abs=1e-15), (u, v)
    order = np.random.default_rng(7).permutation(len(x))
    assert copula_of(depreport, x[order], y[order], 5, at) == first


def test_tied_pairs_count_only_from_their_own_level(depreport):
    # Two groups of two: F_n is 1/2 at both, so no row lies below level 1/2, however the
    # ties might have been broken.
    c = copula_of(depreport, [0.0, 0, 1, 1], [0.0, 0, 1, 1], 4, [(0.5, 0.5)])
    assert c["grid"][0] == [0.0, 0.0, 0.0, 0.0]
    assert c["grid"][1] == [0.0, 0.5, 0.5, 0.5]
    assert c["grid"][3] == [0.0, 0.5, 0.5, 1.0]


def test_interpolated_copula_meets_the_grid_at_its_nodes_and_reaches_one(report_json):
    # n = 272 is a multiple of 4, so u = p/4 is a node of the n x n grid.
    at = [f"{p / 4},{q / 4}" for p in range(1, 5) for q in range(1, 5)]
    args = ["--copula-grid", 4]
    for a in at:
        args += ["--copula-at", a]
    c = report_json(*args)["copula"]
    values = {(pt["u"], pt["v"]): pt["C"] for pt in c["points"]}
    for p in range(1, 5):
        for q in range(1, 5):
            assert values[(p / 4, q / 4)] == pytest.approx(c["grid"][p - 1][q - 1], abs=1e-13)
    # The library's fixed evaluation order rounds the node value by a few ulps.
    assert values[(1.0, 1.0)] == pytest.approx(1.0, abs=1e-13)


def test_histogram_edges_margins_and_peaks_match_numpy(report_json, faithful):
    x, y = faithful
    h = report_json("--bins", 7)["histogram"]
    ex, ey = np.array(h["edges_first"]), np.array(h["edges_second"])
    # The edges by their formula, evaluated in the same order: lo + (hi - lo) * m / k.
    for edges, v in ((h["edges_first"], x), (h["edges_second"], y)):
        lo, hi = float(v.min()), float(v.max())
        assert edges == [lo + (hi - lo) * m / 7 for m in range(7)]
    # Bins [edge, next edge), the last closed at the largest value.
    a = np.searchsorted(ex, x, side="right") - 1
    b = np.searchsorted(ey, y, side="right") - 1
    counts = np.zeros((7, 7))
    np.add.at(counts, (a, b), 1)
    assert np.array_equal(np.array(h["counts"]), counts)
    assert h["margin_first"] == counts.sum(axis=1).astype(int).tolist()
    assert h["margin_second"] == counts.sum(axis=0).astype(int).tolist()
    for m in range(7):
        inside = np.sort(y[a == m])[::-1]
        assert h["largest_second_per_first_bin"][m] == (inside[0] if len(inside) else None)
        assert h["second_largest_second_per_first_bin"][m] == (
            inside[1] if len(inside) > 1 else None)


def test_histogram_of_a_constant_column_spans_a_unit_around_it(depreport):
    h = json.loads(depreport("-", "-f", "json", "-q", "-b", "1", "--bins", 4,
                             stdin="a,b\n1,5\n2,5\n3,5\n", check_rc=0).stdout)["histogram"]
    assert h["edges_second"] == [4.5 + 1.0 * m / 4 for m in range(4)]
    assert h["margin_second"] == [0, 0, 3, 0]
