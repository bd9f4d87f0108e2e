"""--bb-fit and --gof: the fits ranked by AIC with the best marked, the same numbers in the
text, JSON and CSV reports, bootstrap p-values fixed by the seed whatever --threads, the
contour picture, and the options' errors (exit 2)."""
import csv
import io
import json
import xml.dom.minidom

import numpy as np
import pytest


@pytest.fixture(scope="module")
def clayton(tmp_path_factory):
    """2000 points (and the first 500 of them, for the bootstrap) of the Clayton copula with theta = 2 (BB1 at delta = 1) by Marshall and
    Olkin's frailty construction, through increasing margins (only ranks matter)."""
    seed = 31
    print("seed", seed)
    rng = np.random.default_rng(seed)
    theta = 2.0
    frailty = rng.gamma(1 / theta, 1.0, 2000)
    e = rng.exponential(1.0, (2000, 2))
    u = (1 + e / frailty[:, None]) ** (-1 / theta)
    x, y = np.log(u[:, 0]), u[:, 1] ** 3
    d = tmp_path_factory.mktemp("bb_fit")
    for name, rows in (("clayton.csv", 2000), ("clayton_500.csv", 500)):
        (d / name).write_text("x,y\n" + "".join(f"{a!r},{b!r}\n"
                                                for a, b in zip(x[:rows], y[:rows])))
    return d / "clayton.csv"


def test_fits_are_ranked_by_aic_and_recover_a_known_copula(report_json, clayton):
    rep = report_json(clayton, "-q", "--bb-fit", "all", "--threads", "1")
    fit = rep["bb_fit"]
    # The families are fitted on threads of their own, each in its place.
    assert report_json(clayton, "-q", "--bb-fit", "all", "--threads", "3")["bb_fit"] == fit
    assert fit["n"] == 2000
    assert fit["data_kendall_tau_b"] == rep["ranks"]["kendall_tau_b"]
    families = [f["family"] for f in fit["fits"]]
    assert sorted(families) == ["BB1", "BB2", "BB3", "BB6", "BB7"]
    aic = [f["aic"] for f in fit["fits"]]
    assert aic == sorted(aic)
    assert [f["best"] for f in fit["fits"]] == [True, False, False, False, False]
    assert fit["best"] == families[0]
    assert fit["gof_replicates"] == 0 and fit["seed"] is None
    for f in fit["fits"]:
        assert f["aic"] == pytest.approx(4 - 2 * f["loglik"])
        assert f["gof_p_value"] is None
    # Clayton is BB1 at delta = 1 (the edge of its range) and BB7 at theta = 1; its tau is
    # theta / (theta + 2) = 0.5 and its lower tail 2^(-1/theta).
    bb1 = next(f for f in fit["fits"] if f["family"] == "BB1")
    assert bb1["delta"] < 1.1
    assert abs(bb1["theta"] - 2) < 0.25
    assert bb1["tau"] == pytest.approx(0.5, abs=0.03)
    assert bb1["lower_tail"] == pytest.approx(2 ** -0.5, abs=0.05)
    assert bb1["upper_tail"] < 0.1


def test_text_and_csv_carry_the_json_numbers(depreport, report_json, clayton):
    args = [clayton.with_name("clayton_500.csv"), "-q", "--bb-fit", "bb7,1", "--gof", "19",
            "--threads", "2"]
    fit = report_json(*args)["bb_fit"]
    assert [f["family"] for f in fit["fits"]] in (["BB1", "BB7"], ["BB7", "BB1"])
    rows = [r for r in csv.DictReader(io.StringIO(depreport(*args, "-f", "csv",
                                                            check_rc=0).stdout))
            if r["section"] == "bb_fit"]
    single = {r["name"]: r["value"] for r in rows if not r["i"]}
    assert single["best"] == fit["best"]
    assert float(single["data_kendall_tau_b"]) == fit["data_kendall_tau_b"]
    assert int(single["gof_replicates"]) == 19 and int(single["seed"]) == fit["seed"]
    for r in rows:
        if r["i"]:
            f = fit["fits"][int(r["i"]) - 1]
            assert r["status"] == f["family"]
            want = f[r["name"]]
            assert float(r["value"]) == (float(want) if not isinstance(want, bool) else want)
    text = depreport(*args, check_rc=0).stdout
    section = text[text.index("BB copula fits"):]
    best_line = next(line for line in section.splitlines() if line.startswith("  * "))
    assert fit["best"] in best_line
    assert sum(line.startswith("  * ") for line in section.splitlines()) == 1
    assert "19 replicates" in section and f"seed {fit['seed']}" in section
    assert f"{fit['fits'][0]['gof_p_value']:.4f}" in best_line


def test_gof_p_values_follow_the_seed_not_the_threads(report_json, clayton):
    base = [clayton.with_name("clayton_500.csv"), "-q", "--bb-fit", "BB1,BB6", "--gof", "39"]
    runs = [report_json(*base, "--threads", t)["bb_fit"] for t in (1, 3)]
    assert runs[0] == runs[1]
    assert runs[0]["seed"] == 20240101  # the documented default
    p = {f["family"]: f["gof_p_value"] for f in runs[0]["fits"]}
    # The data are BB1's (at its edge); BB6, with no lower tail, is far from them.
    assert p["BB6"] < 0.05 < p["BB1"]
    for f in runs[0]["fits"]:
        assert f["gof_statistic"] > 0
        assert round(f["gof_p_value"] * 40) == pytest.approx(f["gof_p_value"] * 40)
    other = report_json(*base, "--seed", "18446744073709551615")["bb_fit"]
    assert other["seed"] == 18446744073709551615
    assert [f["gof_statistic"] for f in other["fits"]] == \
        [f["gof_statistic"] for f in runs[0]["fits"]]


def test_the_contour_picture(depreport, tmp_path):
    depreport("-q", "--bb-fit", "all", "--svg", tmp_path, check_rc=0)
    doc = xml.dom.minidom.parse(str(tmp_path / "bb_contours.svg"))
    paths = doc.getElementsByTagName("path")
    assert len(paths) == 18  # nine levels, the data's and the best family's
    assert all(p.getAttribute("d").startswith("M") for p in paths)
    # Without --bb-fit there is no such picture.
    other = tmp_path / "plain"
    depreport("-q", "--svg", other, check_rc=0)
    assert not (other / "bb_contours.svg").exists()


@pytest.mark.parametrize("args,words", [
    (["--bb-fit", "bb4"], "unknown BB family"),
    (["--bb-fit", "all,bb1"], "all, or a list"),
    (["--bb-fit", "bb1,BB1"], "names BB1 twice"),
    (["--gof", "10"], "--gof needs --bb-fit"),
    (["--bb-fit", "all", "--gof", "0"], "--gof must lie"),
    (["--bb-fit", "all", "--gof", "ten"], "--gof"),
    (["--bb-fit", "all", "--seed", "-1"], "--seed"),
    (["--bb-fit", "all", "--seed", "18446744073709551616"], "--seed"),
    (["--all-pairs", "--bb-fit", "all"], "--bb-fit"),
])
def test_bad_options_exit_2_naming_the_option(depreport, args, words):
    proc = depreport(*args)
    assert proc.returncode == 2
    assert words in proc.stderr


def test_negative_dependence_is_warned_about(depreport, tmp_path, clayton):
    rows = clayton.read_text().splitlines()[1:201]
    f = tmp_path / "negative.csv"
    f.write_text("x,y\n" + "".join(f"{a},{-float(b)!r}\n" for a, b in
                                   (r.split(",") for r in rows)))
    proc = depreport(f, "-q", "--bb-fit", "BB1", "-f", "json", check_rc=0)
    warnings = json.loads(proc.stdout)["bb_fit"]["warnings"]
    assert len(warnings) == 1 and "tau-b is negative" in warnings[0]
    assert f"depreport: warning: {warnings[0]}" in proc.stderr
    # The rows as they came: positive dependence, no warning.
    proc = depreport(clayton, "-q", "--bb-fit", "BB1", "-f", "json", check_rc=0)
    assert json.loads(proc.stdout)["bb_fit"]["warnings"] == []
