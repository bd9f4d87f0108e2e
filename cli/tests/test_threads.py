"""--threads splits the regression, the cross-validation and the histogram counts (the
copula's points are evaluated together, in one pass); the report is the same, byte for byte, for every thread count, with
points that have a zero weight sum among the others."""
import numpy as np
import pytest


@pytest.fixture(scope="module")
def clustered(tmp_path_factory):
    """30000 rows in three clusters (the histogram splits into partitions of 4096 points),
    and prediction points of which every third lies between the clusters, out of reach."""
    seed = 17
    print("seed", seed)
    rng = np.random.default_rng(seed)
    centre = rng.integers(0, 3, 30000) * 10.0
    x = centre + rng.uniform(-1, 1, 30000)
    y = np.sin(x) + rng.normal(0, 0.2, 30000)
    d = tmp_path_factory.mktemp("threads")
    (d / "data.csv").write_text("x,y\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x, y)))
    at = np.linspace(-2, 22, 301)
    (d / "at.csv").write_text("x\n" + "".join(f"{p!r}\n" for p in at))
    return d


def test_the_report_does_not_depend_on_the_thread_count(depreport, clustered):
    args = [clustered / "data.csv", "-f", "json", "-q", "-k", "epanechnikov", "-b", "0.8",
            "--at", clustered / "at.csv"]
    for u in range(1, 12):
        args += ["--copula-at", f"{u / 12},{1 - u / 12}"]
    runs = {t: depreport(*args, "--threads", t, check_rc=0).stdout for t in (1, 2, 3, 7)}
    assert '"status": "zero weight sum"' in runs[1] and '"status": "ok"' in runs[1]
    assert all(out == runs[1] for out in runs.values())


def test_cross_validation_does_not_depend_on_the_thread_count(depreport, clustered):
    lines = (clustered / "data.csv").read_text().splitlines()[:601]
    text = "\n".join(lines) + "\n"
    runs = {t: depreport("-", "-f", "json", "-q", "--grid", 5, "--threads", t, stdin=text,
                         check_rc=0).stdout for t in (1, 3, 7)}
    assert '"bandwidth_from": "cross-validation"' in runs[1]
    assert runs[3] == runs[1] and runs[7] == runs[1]


def test_points_without_weight_never_reach_the_library_with_threads(depreport, clustered):
    """The host core finds them before kreg is called, so the library prints nothing (it
    used to print one line per point, which threads had to keep whole); the report counts
    them once."""
    proc = depreport(clustered / "data.csv", "-k", "uniform", "-b", "0.5",
                     "--at", clustered / "at.csv", "--threads", 7, check_rc=0)
    assert "Division by zero" not in proc.stderr
    assert "points had a zero weight sum" in proc.stdout


def test_all_pairs_does_not_depend_on_the_thread_count(depreport, tmp_path):
    """Twelve columns with ties and missing cells, so that the pairs' work differs."""
    seed = 23
    print("seed", seed)
    rng = np.random.default_rng(seed)
    base = rng.normal(size=3000)
    cols = [np.round(base * (k % 4) + rng.normal(size=3000), k % 3) for k in range(12)]
    text = ",".join(f"c{k}" for k in range(12)) + "\n" + "".join(
        ",".join("NA" if rng.random() < 0.05 else repr(c[i]) for c in cols) + "\n"
        for i in range(3000))
    (tmp_path / "wide.csv").write_text(text)
    for fmt in ("json", "text", "csv"):
        runs = [depreport(tmp_path / "wide.csv", "--all-pairs", "-f", fmt, "-q", "--threads", t,
                          check_rc=0).stdout for t in (1, 8)]
        assert runs[0] == runs[1], fmt
