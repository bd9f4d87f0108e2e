"""The report's numbers against computations of our own in numpy: the rank measures (with the
library's scoring of ties), the empirical copula and the histogram on the bundled data."""
import json
import random

import numpy as np
import pytest
from scipy import stats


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
    """(concordant - others) / pairs, straight from the data: a pair is concordant only when
    both coordinates are strictly ordered the same way; every tied pair counts as discordant."""
    n = len(x)
    iu = np.triu_indices(n, 1)
    s = np.sign(x[:, None] - x[None, :])[iu] * np.sign(y[:, None] - y[None, :])[iu]
    pairs = n * (n - 1) // 2
    conc = int(np.sum(s > 0))
    S = conc - (pairs - conc)
    return (S + S) / (n - 1) / n  # the library's grouping, so equality is exact


def test_rho_and_tau_on_the_bundled_data_agree_with_an_independent_computation(
        report_json, faithful):
    x, y = faithful
    r = report_json()["ranks"]
    assert r["tau"] == kendall_ties_discordant(x, y)
    assert r["rho"] == pytest.approx(spearman_of_permutation(tie_broken_permutation(x, y)),
                                     abs=1e-12)
    iu = np.triu_indices(len(x), 1)
    tied = (x[:, None] == x[None, :])[iu] | (y[:, None] == y[None, :])[iu]
    assert r["tied_pairs"] == int(np.sum(tied)) and r["pairs"] == len(x) * (len(x) - 1) // 2


def test_rank_measures_do_not_depend_on_the_row_order(depreport, faithful_path, report_json):
    seed = 20240605
    print("seed", seed)
    lines = open(faithful_path).read().splitlines()
    body = lines[1:]
    random.Random(seed).shuffle(body)
    shuffled = json.loads(depreport("-", "--format", "json", "-q",
                                    stdin="\n".join([lines[0]] + body) + "\n",
                                    check_rc=0).stdout)
    base = report_json()
    assert shuffled["ranks"]["rho"] == base["ranks"]["rho"]
    assert shuffled["ranks"]["tau"] == base["ranks"]["tau"]
    assert shuffled["copula"]["grid"] == base["copula"]["grid"]


def test_without_ties_rho_and_tau_match_scipy(depreport):
    seed = 7
    print("seed", seed)
    rng = np.random.default_rng(seed)
    x = rng.normal(size=300)
    y = 0.6 * x + rng.normal(size=300)
    text = "u,v\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x, y))
    r = json.loads(depreport("-", "-f", "json", "-q", stdin=text, check_rc=0).stdout)["ranks"]
    assert r["tied_pairs"] == 0
    assert r["rho"] == pytest.approx(stats.spearmanr(x, y)[0], abs=1e-12)
    assert r["tau"] == pytest.approx(stats.kendalltau(x, y)[0], abs=1e-12)


@pytest.mark.parametrize("k", [4, 5])
def test_empirical_copula_grid_counts_ranks_at_the_nodes(report_json, faithful, k):
    x, y = faithful
    n = len(x)
    rx = np.argsort(np.lexsort((np.arange(n), -y, x)))  # first-coordinate rank of each row
    ranks = tie_broken_permutation(x, y)
    ry = np.empty(n, dtype=np.int64)
    ry[np.lexsort((np.arange(n), -y, x))] = ranks
    c = report_json("--copula-grid", k)["copula"]
    for p in range(1, k + 1):
        for q in range(1, k + 1):
            count = np.sum((rx + 1 <= p * n // k) & (ry + 1 <= q * n // k))
            assert c["grid"][p - 1][q - 1] == count / n, (p, q)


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


def test_histogram_margins_and_peaks_match_numpy(report_json, faithful):
    x, y = faithful
    h = report_json("--bins", 7)["histogram"]
    ex, ey = np.array(h["edges_first"]), np.array(h["edges_second"])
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


def test_above_the_rho_limit_rho_is_skipped_with_a_reason_and_tau_still_computed(depreport):
    seed = 11
    print("seed", seed)
    rng = np.random.default_rng(seed)
    x = rng.normal(size=50001)
    y = x + rng.normal(size=50001)
    text = "u,v\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x, y))
    r = json.loads(depreport("-", "-f", "json", "-q", stdin=text, check_rc=0).stdout)["ranks"]
    assert r["rho"] is None and "n = 50001 is above 50000" in r["rho_skipped"]
    assert r["tau"] == pytest.approx(stats.kendalltau(x, y)[0], abs=1e-12)
