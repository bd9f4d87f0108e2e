"""The three renderings of the report, the separation of the libraries' lines, the kernel
regression against a numpy estimator, the BB inversion, the pictures and the progress line."""
import csv
import io
import json
import math
import os
import pty
import shutil
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest

LIBRARY_LINE = "Total length of the array"


def test_text_report_of_the_bundled_data(depreport, report_json):
    proc = depreport(check_rc=0)
    out = proc.stdout
    r = report_json()
    for expected in ["Dependence report for faithful.csv (bundled)",
                     "n = 272 observations of eruptions and waiting",
                     f"Kendall's tau-b   {r['ranks']['kendall_tau_b']:.6f}  p = 6.195e-44",
                     f"Spearman's rho    {r['ranks']['spearman_rho']:.6f}  p = 1.990e-56",
                     "p-values: two-sided, under independence (exact: auto).",
                     f"Pearson's r       {r['pearson']['r']:.6f}  p = ",
                     f"tau_EC {r['ranks']['library_tau_EC']:.6f}",
                     "Empirical copula C(u, v) at the nodes of a 5 x 5 grid",
                     "2-D histogram: 10 x 10 bins",
                     "bins of eruptions: lower edges 1.6 ",
                     "Kernel regression of waiting on eruptions",
                     "local constant (Nadaraya-Watson) fit, kernel gaussian, bandwidth "
                     f"{r['regression']['bandwidth']:.6g} (its standard deviation",
                     "chosen by leave-one-out cross-validation of the local constant fit over "
                     f"{r['regression']['cv']['candidates']} candidates on 272 rows"]:
        assert expected in out
    heat_rows = [l for l in out.splitlines() if l.startswith("  [") and l.rstrip()[-1].isdigit()
                 and "|" in l]
    assert len(heat_rows) == 10
    # The libraries' own lines never reach the report; by default they go to standard error.
    assert LIBRARY_LINE not in out
    assert f"{LIBRARY_LINE}  272" in proc.stderr


def test_quiet_libs_discards_the_library_lines_not_rs_warnings(depreport):
    proc = depreport("-q", "-f", "csv", check_rc=0)
    # Spearman's rho on 272 tied points: cor.test() would choose the exact test, and warns.
    assert proc.stderr == ("depreport: warning: Spearman's rho: Cannot compute exact p-value "
                           "with ties\n")
    assert LIBRARY_LINE not in proc.stdout
    assert depreport("-q", "-f", "csv", "--exact", "no", check_rc=0).stderr == ""


def test_csv_is_one_rectangular_table_with_the_json_numbers(depreport, report_json):
    rows = list(csv.reader(io.StringIO(depreport("-f", "csv", check_rc=0).stdout)))
    assert rows[0] == ["section", "name", "i", "j", "x1", "x2", "value", "status"]
    assert all(len(row) == 8 for row in rows)
    by = {}
    for row in rows[1:]:
        by.setdefault(row[0], []).append(row)
    j = report_json()
    ranks = {row[1]: row for row in by["ranks"]}
    for key in ("kendall_tau_b", "kendall_p_value", "spearman_rho", "spearman_p_value",
                "library_tau_EC", "library_rho_EC"):
        assert float(ranks[key][6]) == j["ranks"][key]
    assert (ranks["kendall_tau_b"][7], ranks["spearman_rho"][7]) == ("library", "host")
    assert len(by["copula_grid"]) == 25 and len(by["histogram"]) == 100
    assert sum(float(row[6]) for row in by["histogram"]) == 272
    reg = by["regression"][3:]  # after the bandwidth, h and the degree
    assert by["regression"][0][1:8:6] == ["bandwidth", "cross-validation"]
    assert len(reg) == 50
    assert [float(row[6]) for row in reg] == [p["estimate"] for p in j["regression"]["points"]]
    assert {row[7] for row in reg} == {"ok"}


def test_json_report_structure(report_json):
    j = report_json()
    assert list(j) == ["schema", "data", "ranks", "pearson", "copula", "histogram", "regression"]
    assert j["schema"] == 3
    assert j["data"]["n"] == 272 and j["data"]["first"] == "eruptions"
    assert len(j["copula"]["grid"]) == 5 and len(j["copula"]["points"]) == 5
    assert sum(map(sum, j["histogram"]["counts"])) == 272
    reg = j["regression"]
    assert reg["kernel"] == "gaussian" and reg["h"] == reg["bandwidth"] ** 2
    assert reg["bandwidth_from"] == "cross-validation" and reg["cv"]["rows"] == 272
    assert reg["points"][0]["x"] == [1.6] and reg["points"][-1]["x"] == [5.1]


def test_the_json_keys_are_the_same_at_every_n(depreport):
    """Absent values are null, never missing keys: tau_EC above 10^7 points, rho_EC above
    2000, Pearson's interval below 4, every statistic of a constant column."""
    def keys(text):
        j = json.loads(depreport("-", "-f", "json", "-q", "-b", "1", "--grid", 2, stdin=text,
                                 check_rc=0).stdout)
        return {section: list(j[section]) for section in ("ranks", "pearson")}, j
    small, j = keys("x,y\n1,2\n2,1\n3,3\n")
    assert j["pearson"]["conf_int"] == [None, None]
    large, j = keys("x,y\n" + "".join(f"{i},{(i * 7) % 2503}\n" for i in range(2503)))
    assert j["ranks"]["library_rho_EC"] is None and j["ranks"]["library_tau_EC"] is not None
    constant, j = keys("x,y\n1,5\n2,5\n3,5\n4,5\n")
    assert j["ranks"]["kendall_tau_b"] is None and j["pearson"]["r"] is None
    assert small == large == constant


def test_a_file_or_standard_input_gives_the_bundled_report(depreport, faithful_path, report_json):
    text = open(faithful_path).read()
    from_file = json.loads(depreport(faithful_path, "-f", "json", check_rc=0).stdout)
    from_stdin = json.loads(depreport("-", "-f", "json", stdin=text,
                                      check_rc=0).stdout)
    bundled = report_json()
    for j in (from_file, from_stdin):
        del j["data"]["source"]
    del bundled["data"]["source"]
    assert from_file == bundled == from_stdin


def test_without_a_bandwidth_cross_validation_chooses_one_or_says_why_not(depreport,
                                                                          report_json):
    # Constant predictor: the regression is left out with the reason, the rest reported.
    proc = depreport("-", "-q", stdin="a,b\n1,2\n1,3\n1,5\n", check_rc=0)
    assert "not run: cross-validation cannot choose a bandwidth: a predictor does not vary" \
        in proc.stdout
    # Asked for, the same is an error.
    proc = depreport("-", "-q", "-b", "cv", stdin="a,b\n1,2\n1,3\n1,5\n")
    assert proc.returncode == 1 and "a predictor does not vary" in proc.stderr
    assert report_json("-b", "cv") == report_json()


def nadaraya_watson(x, y, at, kernel, b):
    d = np.sqrt(((at[:, None, :] - x[None, :, :]) ** 2).sum(axis=2)) / b  # scaled distance
    w = {"uniform": np.where(d < 1, 0.5, 0.0),
         "cosine": np.where(d < 1, np.cos(np.pi / 2 * d), 0.0),
         "triangular": np.where(d < 1, 1 - d, 0.0),
         "epanechnikov": np.where(d < 1, 1 - d * d, 0.0),
         "biweight": np.where(d < 1, (1 - d * d) ** 2, 0.0),
         "triweight": np.where(d < 1, (1 - d * d) ** 3, 0.0),
         "gaussian": np.exp(-0.5 * d * d)}[kernel]
    return (w * y).sum(axis=1) / w.sum(axis=1)


@pytest.mark.parametrize("kernel", ["uniform", "cosine", "triangular", "epanechnikov",
                                    "biweight", "triweight", "gaussian"])
def test_regression_matches_a_numpy_estimator_for_every_kernel(report_json, faithful, kernel):
    x, y = faithful
    reg = report_json("-k", kernel, "-b", "0.45", "--grid", 17)["regression"]
    at = np.array([p["x"] for p in reg["points"]])
    expected = nadaraya_watson(x[:, None], y, at, kernel, 0.45)
    got = np.array([p["estimate"] for p in reg["points"]])
    assert np.allclose(got, expected, rtol=1e-12, atol=0)


def test_points_without_weight_are_reported_and_do_not_stop_the_rest(depreport, tmp_path):
    at = tmp_path / "at.csv"
    at.write_text("eruptions\n1.0\n4.5\n10\n2.0\n")
    proc = depreport("-k", "uniform", "-b", "0.05", "--at", at, "-f", "json", check_rc=0)
    pts = json.loads(proc.stdout)["regression"]["points"]
    assert [p["status"] for p in pts] == ["zero weight sum", "ok", "zero weight sum", "ok"]
    assert pts[0]["estimate"] is None and pts[3]["estimate"] is not None
    # Found before the library is called: it never stops on them, so it prints nothing.
    assert "Division by zero in the kernel computation." not in proc.stderr
    text = depreport("-k", "uniform", "-b", "0.05", "--at", at, "-q", check_rc=0).stdout
    assert "(zero weight sum)" in text
    assert "2 points had a zero weight sum (no training point lies within" in text
    assert pts[0]["reason"] == pts[2]["reason"] and "reason" not in pts[1]


def test_regression_on_two_predictors_over_a_product_grid(depreport):
    rng = np.random.default_rng(3)
    print("seed", 3)
    a, c = rng.uniform(0, 1, 120), rng.uniform(0, 2, 120)
    z = a + 2 * c + rng.normal(0, 0.1, 120)
    text = "a,c,z\n" + "".join(f"{p!r},{q!r},{s!r}\n" for p, q, s in zip(a, c, z))
    args = ["-", "-x", "a", "-y", "z", "-r", "z", "-p", "a,c", "-k", "epanechnikov", "-b", "0.7",
            "--grid", 3, "-q"]
    reg = json.loads(depreport(*args, "-f", "json", stdin=text, check_rc=0).stdout)["regression"]
    at = np.array([p["x"] for p in reg["points"]])
    assert len(at) == 9
    assert at[:3, 0].tolist() == [a.min(), a.min() + (a.max() - a.min()) * 1 / 2, a.max()]
    assert at[:3, 1].tolist() == [c.min()] * 3  # the first predictor varies fastest
    expected = nadaraya_watson(np.column_stack([a, c]), z, at, "epanechnikov", 0.7)
    assert np.allclose([p["estimate"] for p in reg["points"]], expected, rtol=1e-12, atol=0)
    rows = list(csv.reader(io.StringIO(depreport(*args, "-f", "csv", stdin=text,
                                                 check_rc=0).stdout)))
    assert rows[0][4:6] == ["x1", "x2"]
    assert [float(v) for v in rows[-1][4:6]] == at[-1].tolist()


def two_predictors(seed=3):
    rng = np.random.default_rng(seed)
    print("seed", seed)
    a, c = rng.uniform(0, 1, 120), rng.uniform(0, 2, 120)
    z = a + 2 * np.sin(2 * c) + rng.normal(0, 0.1, 120)
    return a, c, z


def csv_of(*columns, names="a,c,z"):
    return names + "\n" + "".join(",".join(repr(v) for v in row) + "\n" for row in zip(*columns))


def test_local_linear_fits_and_a_bandwidth_per_predictor(depreport):
    a, c, z = two_predictors()
    x = np.column_stack([a, c])
    base = ["-", "-x", "a", "-y", "z", "-r", "z", "-p", "a,c", "-k", "epanechnikov", "--grid", 4,
            "-q", "-f", "json"]
    per = np.array([0.4, 0.9])
    for degree in (0, 1):
        reg = json.loads(depreport(*base, "-b", "0.4,0.9", "--degree", degree,
                                   stdin=csv_of(a, c, z), check_rc=0).stdout)["regression"]
        assert (reg["degree"], reg["bandwidth"], reg["bandwidths"]) == (degree, None, [0.4, 0.9])
        at = np.array([p["x"] for p in reg["points"]])
        got = np.array([p["estimate"] for p in reg["points"]])
        if degree == 0:  # a bandwidth per predictor is the columns divided by them
            want = nadaraya_watson(x / per, z, at / per, "epanechnikov", 1.0)
        else:  # local linear: a weighted least-squares line at each point
            want = []
            for p in at:
                d = np.sqrt((((x - p) / per) ** 2).sum(axis=1))
                sw = np.sqrt(np.where(d < 1, 1 - d * d, 0.0))
                design = np.column_stack([np.ones(len(z)), x - p])
                want.append(np.linalg.lstsq(design * sw[:, None], z * sw, rcond=None)[0][0])
        np.testing.assert_allclose(got, want, rtol=1e-9, atol=0)
    text = depreport(*base[:-2], "-b", "0.4,0.9", "--degree", 1, stdin=csv_of(a, c, z),
                     check_rc=0).stdout
    assert "local linear fit, kernel epanechnikov, a bandwidth per predictor" in text
    assert "a 0.4, c 0.9" in text
    for args, message in [(["--degree", 2], "--degree must be 0 (local constant) or 1"),
                          (["-b", "0.4,0.5,0.6"], "--bandwidth gives 3 bandwidths for 2 predictors"),
                          (["-b", "0.4,-1"], "each bandwidth of --bandwidth must be a positive"),
                          (["-b", "0.4,0.5", "--h", "1"], "give --bandwidth or --h, not both")]:
        proc = depreport(*base, *args, stdin=csv_of(a, c, z))
        assert proc.returncode in (1, 2) and message in proc.stderr, proc.stderr


def test_cross_validation_ignores_the_order_of_the_rows(depreport):
    a, c, z = two_predictors(5)
    base = ["-", "-x", "a", "-y", "z", "-r", "z", "-k", "gaussian", "--grid", 2, "-q", "-f", "json"]
    perm = np.random.default_rng(5).permutation(len(z))
    for preds in ("a", "a,c"):
        for degree in (0, 1):
            choices = [json.loads(depreport(*base, "-p", preds, "--threads", threads,
                                            "--degree", degree, stdin=csv_of(a[p], c[p], z[p]),
                                            check_rc=0).stdout)
                       ["regression"] for p, threads in [(slice(None), 1), (perm, 3)]]
            assert choices[0]["bandwidths"] == choices[1]["bandwidths"]  # the same bits (repr)
            assert choices[0]["cv"]["factor"] == choices[1]["cv"]["factor"]
            assert len(choices[0]["bandwidths"]) == len(preds.split(","))


def test_degree_1_cross_validates_the_local_linear_fit(depreport, report_json, faithful):
    """The choice and score are the local linear fit's: the score the mean squared error of
    each row's weighted least-squares line through the other rows."""
    x, y = faithful
    reg = report_json("--degree", "1")["regression"]
    b = reg["bandwidth"]
    assert reg["cv"]["fit"] == "local linear" and "local linear" in reg["cv"]["rule"]
    assert b != report_json()["regression"]["bandwidth"]
    fits = []
    for i in range(len(y)):
        keep = np.arange(len(y)) != i
        sw = np.exp(-0.25 * ((x[keep] - x[i]) / b) ** 2)  # the square root of the weights
        design = np.column_stack([np.ones(keep.sum()), x[keep] - x[i]])
        fits.append(np.linalg.lstsq(design * sw[:, None], y[keep] * sw, rcond=None)[0][0])
    assert reg["cv"]["score"] == pytest.approx(np.mean((y - fits) ** 2), rel=1e-9)
    text = depreport("--degree", "1", check_rc=0).stdout
    assert "chosen by leave-one-out cross-validation of the local linear fit over" in text


def test_subnormal_gaussian_weights_give_the_training_value(depreport, tmp_path):
    at = tmp_path / "at.csv"
    at.write_text("x\n38.5\n38.55\n")
    proc = depreport("-", "-b", "1", "--at", at, "-f", "json", "-q",
                     stdin="x,y\n0,0.3\n0,0.3\n", check_rc=0)
    pts = json.loads(proc.stdout)["regression"]["points"]
    assert [(p["estimate"], p["status"]) for p in pts] == [(0.3, "ok"), (0.3, "ok")]


# (family, delta, theta, target, solution, status): phi'(0.5) targets converge at once; the
# BB1 targets below 0 and above every value of phi' exercise the pull-backs.
BB_CASES = [
    ("bb1", 2, 1, -8, 0.5, 1),
    ("BB7", 2, 2, -128 / 27, 0.5, 1),
    ("bb1", 2, 1, -15200, 0.05, 2),
    ("1", 2, 1, 100, 1 - 2 ** -34, 2),
]


@pytest.mark.parametrize("family,delta,theta,target,solution,status", BB_CASES)
def test_bb_inversion_reports_solution_and_status(depreport, family, delta, theta, target,
                                                   solution, status):
    args = ["--bb-family", family, "--bb-delta", delta, "--bb-theta", theta,
            f"--bb-target={target!r}", "-q"]
    bb = json.loads(depreport(*args, "-f", "json", check_rc=0).stdout)["bb"]
    res = bb["results"][0]
    assert res["status"] == status
    assert res["solution"] == pytest.approx(solution, abs=1e-12)
    text = depreport(*args, check_rc=0).stdout
    words = {1: "converged", 2: "step below its tolerance; the residual"}[status]
    assert words in text


def test_bb_targets_start_from_the_previous_solution(depreport):
    bb = json.loads(depreport("--bb-family", "bb1", "--bb-delta", 2, "--bb-theta", 1,
                              "--bb-target=-15200,-8", "--bb-max-iter", 10, "-f", "json", "-q",
                              check_rc=0).stdout)["bb"]
    # -8 alone converges in one pass from 0.5; from 0.05 it needs 14, more than the 10 allowed.
    assert [r["status"] for r in bb["results"]] == [2, 0]
    assert bb["results"][1]["status_words"] == "iteration limit reached"


def test_svg_pictures(depreport, tmp_path):
    out = tmp_path / "pics" / "deeper"
    depreport("--svg", out, "-q", check_rc=0)
    ns = {"s": "http://www.w3.org/2000/svg"}
    scatter = ET.parse(out / "scatter.svg").getroot()
    assert len(scatter.findall(".//s:circle", ns)) == 272
    curve = scatter.findall(".//s:polyline", ns)
    assert len(curve) == 1 and len(curve[0].get("points").split()) == 50
    copula = ET.parse(out / "copula.svg").getroot()
    assert len(copula.findall(".//s:rect", ns)) >= 50 * 50


def test_svg_directory_that_cannot_be_made(depreport, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("x")
    proc = depreport("--svg", blocker / "sub", "-q")
    assert proc.returncode == 1 and "cannot make the directory" in proc.stderr


def _run_with_stderr_on_a_terminal(command, args):
    master, slave = pty.openpty()
    proc = subprocess.Popen([*command, *map(str, args)], stdout=subprocess.DEVNULL,
                            stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    os.close(master)
    assert proc.wait(timeout=120) == 0
    return seen.decode()


def test_long_regression_shows_progress_only_on_a_terminal(depreport, depreport_command):
    args = ["-q", "-f", "csv", "--grid", 80000, "--exact", "no"]  # 272 * 80000 pairs
    on_tty = _run_with_stderr_on_a_terminal(depreport_command, args)
    assert "kernel regression" in on_tty and "100% (80000 of 80000 points)" in on_tty
    assert depreport(*args, check_rc=0).stderr == ""
    short = _run_with_stderr_on_a_terminal(depreport_command, ["-q", "-f", "csv"])
    assert "kernel regression" not in short


def test_csv_report_quotes_names_holding_line_ends_and_separators(depreport):
    text = '"first\nname","sec,ond ""q"""\n1,2\n2,1\n3,3\n'
    out = depreport("-", "-f", "csv", "-q", stdin=text, check_rc=0).stdout
    rows = list(csv.reader(io.StringIO(out, newline="")))
    assert all(len(row) == len(rows[0]) for row in rows)
    data = {row[1]: row[6] for row in rows if row[0] == "data"}
    assert data["first"] == "first\nname" and data["second"] == 'sec,ond "q"'


@pytest.mark.parametrize("args", [["--help"], ["-q"], ["-q", "-f", "json"], ["-q", "-f", "csv"]])
def test_a_failed_write_of_the_output_is_an_error(args):
    with open("/dev/full", "w") as full:
        proc = subprocess.run([os.environ["DEPREPORT"], *args], stdout=full,
                              stderr=subprocess.PIPE, text=True, timeout=60)
    assert proc.returncode == 1
    assert proc.stderr.startswith("depreport: cannot write") and "No space left" in proc.stderr


# Column names that are not valid UTF-8 or hold what XML forbids: the pictures must still be
# well-formed XML (ElementTree refuses anything else), a valid name must come through as is.
BAD_NAMES = [b"\xff\xfe", b"cut \xe2\x82", b"overlong \xc0\xaf", b"surrogate \xed\xa0\x80",
             b"control \x01\x1f", b"nonchar \xef\xbf\xbe", b"<&\"'>", b"caf\xc3\xa9 \xf0\x9f\x8c\x8b"]


def test_svg_of_many_points_is_bounded_and_well_formed_whatever_the_names(depreport, tmp_path):
    rng = np.random.default_rng(8)
    print("seed", 8)
    n = 6000  # above the 5000 points drawn one by one
    x = rng.normal(size=n)
    cols = [x, np.sin(x) + rng.normal(0, 0.3, n), rng.uniform(size=n)]
    ns = {"s": "http://www.w3.org/2000/svg"}
    for i, name in enumerate(BAD_NAMES):
        f = tmp_path / f"many{i}.csv"
        f.write_bytes(b'"' + name.replace(b'"', b'""') + b'",y,z\n' +
                      "".join(f"{a:.6g},{b:.6g},{c:.6g}\n" for a, b, c in zip(*cols)).encode())
        out = tmp_path / f"pics{i}"
        proc = subprocess.run([os.environ["DEPREPORT"], f, "-b", "0.3", "--svg", out, "-q"],
                              capture_output=True, timeout=60)  # the report holds the bytes
        assert proc.returncode == 0, proc.stderr
        scatter = ET.parse(out / "scatter.svg").getroot()
        ET.parse(out / "copula.svg")
        assert scatter.findall(".//s:circle", ns) == []
        cells = scatter.findall(".//s:g[@shape-rendering='crispEdges']/s:rect", ns)
        assert 100 < len(cells) <= 140 * 95  # the plot area in 4-pixel cells
        assert os.path.getsize(out / "scatter.svg") < 1_500_000
        title = scatter.find("s:title", ns).text
        if name.startswith(b"caf") or name.startswith(b"<"):
            assert name.decode() in title
    text = ET.tostring(scatter, encoding="unicode")
    assert "6000 points: counts per 4-pixel cell" in text
    depreport(f, "-p", "1,3", "-b", "0.3", "--svg", out, "-q", check_rc=0)
    text = ET.tostring(ET.parse(out / "scatter.svg").getroot(), encoding="unicode")
    assert "no regression curve: the regression has 2 predictors" in text


def test_cross_validated_bandwidth_on_faithful_agrees_with_the_peers(report_json, faithful):
    """statsmodels' least-squares CV (0.261 here) and KernSmooth's plug-in dpill (0.197): the
    CV choice on the grid of candidates must lie with them, not an order of magnitude off."""
    from statsmodels.nonparametric.kernel_regression import KernelReg
    x, y = faithful
    ours = report_json()["regression"]["bandwidth"]
    statsmodels_bw = KernelReg(y, x, var_type="c", reg_type="lc", bw="cv_ls").bw[0]
    print("depreport", ours, "statsmodels", statsmodels_bw)
    assert ours == pytest.approx(statsmodels_bw, rel=0.05)
    if shutil.which("Rscript"):
        dpill = float(subprocess.run(
            ["Rscript", "-e", "cat(KernSmooth::dpill(faithful$eruptions, faithful$waiting))"],
            capture_output=True, text=True, check=True, timeout=120).stdout)
        print("dpill", dpill)
        assert 0.7 < dpill / ours < 1.43


# Control characters in column names reach no report raw: text and CSV write their bytes
# \xNN as the messages do (valid UTF-8 such as 'é' kept; CSV keeps a quoted line feed), JSON
# as its own \u escapes (the C1 controls too, which JSON would allow raw).
NAMES_FILE = b"a\x1b[2J\x07,b\t\xc2\x9b\xff\xc3\xa9\n1,2\n2,3\n3,5\n"


@pytest.mark.parametrize("fmt,first,second", [
    ("text", "a\\x1B[2J\\x07", "b\\x09\\xC2\\x9B\\xFF\u00e9"),
    ("csv", "a\\x1B[2J\\x07", "b\\x09\\xC2\\x9B\\xFF\u00e9"),
])
def test_control_characters_in_names_are_escaped(depreport_command, tmp_path, fmt, first,
                                                 second):
    path = tmp_path / "names.csv"
    path.write_bytes(NAMES_FILE)
    proc = subprocess.run([*depreport_command, path, "-q", "-b", "1", "-f", fmt],
                          capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    out = proc.stdout.decode("utf-8")
    assert first in out and second in out
    assert not any(ord(c) < 0x20 and c != "\n" or 0x7f <= ord(c) <= 0x9f for c in out)


def test_a_line_feed_in_a_name_stays_on_its_line(depreport_command, tmp_path):
    # R writes such a name quoted; the text report keeps its own lines, one per table row.
    path = tmp_path / "names.csv"
    path.write_bytes(b'"first\nline",b\n1,2\n2,3\n3,5\n')
    proc = subprocess.run([*depreport_command, path, "-q", "-b", "1"], capture_output=True,
                          timeout=60)
    assert proc.returncode == 0, proc.stderr
    out = proc.stdout.decode("utf-8")
    assert "  n = 3 observations of first\\x0Aline and b\n" in out
    assert not any(line.startswith("line") for line in out.splitlines())


def test_json_keeps_names_that_hold_control_characters(depreport_command, tmp_path):
    path = tmp_path / "names.csv"
    path.write_bytes(NAMES_FILE)
    proc = subprocess.run([*depreport_command, path, "-q", "-b", "1", "-f", "json"],
                          capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert b"\x1b" not in proc.stdout and b"\x07" not in proc.stdout
    assert b"\xc2\x9b" not in proc.stdout and b"\\u009b" in proc.stdout
    data = json.loads(proc.stdout)["data"]
    assert (data["first"], data["second"]) == ("a\x1b[2J\x07", "b\t\u009b\ufffd\u00e9")
