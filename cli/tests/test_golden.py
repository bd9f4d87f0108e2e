"""Every golden case of hosts/rules/golden/*.json, the cases every host's tests run, through
depreport as a user runs it: the case written as a CSV file, the report read as JSON, compared
with the tolerance its file states."""
import json
import math
import os
from pathlib import Path

import pytest

GOLDEN = Path(os.environ.get("DEPREPORT_GOLDEN", Path(__file__).parents[2] / "hosts/rules/golden"))


def cases(name):
    data = json.loads((GOLDEN / name).read_text())
    return [pytest.param(c, id=c.get("label", str(i))) for i, c in enumerate(data["cases"])]


def write_xy(tmp_path, x, y):
    """A CSV of the predictor column(s) x (a list of rows for several) and the response y."""
    rows = [a if isinstance(a, list) else [a] for a in x]
    names = [f"x{k + 1}" for k in range(len(rows[0]))] if len(rows[0]) > 1 else ["x"]
    f = tmp_path / "case.csv"
    f.write_text(",".join(names + ["y"]) + "\n" +
                 "".join(",".join(repr(v) for v in r + [b]) + "\n" for r, b in zip(rows, y)))
    return f


def close(got, want, rel):
    if want is None:
        return got is None
    return got is not None and math.isclose(got, want, rel_tol=rel, abs_tol=0)


@pytest.mark.parametrize("case", cases("ranks.json"))
def test_ranks(depreport, tmp_path, case):
    f = write_xy(tmp_path, case["x"], case["y"])
    proc = depreport(f, "-f", "json", "-q", "-b", "1", "--grid", 2, "--exact", "no")
    e = case["expect"]
    if "error" in e:
        assert proc.returncode != 0
        return
    assert proc.returncode == 0, proc.stderr
    r = json.loads(proc.stdout)["ranks"]
    assert r["n"] == e["n"] and r["tied_pairs"] == e["tied_pairs"]
    for key, rel in (("kendall_tau_b", 1e-12), ("spearman_rho", 1e-12),
                     ("kendall_p_value", 1e-9), ("spearman_p_value", 1e-9)):
        assert close(r[key], e[key], rel), (key, r[key], e[key])
    assert ("the standard deviation is zero" in r["warnings"]) == e["constant"]


@pytest.mark.parametrize("case", cases("kernel_regression.json"))
def test_kernel_regression(depreport, tmp_path, case):
    f = write_xy(tmp_path, case["x"], case["y"])
    at = tmp_path / "at.csv"
    at.write_text("x\n" + "".join(f"{p!r}\n" for p in case["at"]))
    reg = json.loads(depreport(f, "-f", "json", "-q", "-k", case["kernel"], "-b",
                               repr(case["bandwidth"]), "--at", at, check_rc=0).stdout)
    got = [p["estimate"] for p in reg["regression"]["points"]]
    want = case["expect"]["estimates"]
    assert len(got) == len(want)
    assert all(close(g, w, 1e-12) for g, w in zip(got, want)), (got, want)


@pytest.mark.parametrize("case", cases("bandwidth_cv.json"))
def test_bandwidth_cv(depreport, tmp_path, case):
    f = write_xy(tmp_path, case["x"], case["y"])
    several = isinstance(case["x"][0], list)
    which = (["-r", "y"] + [a for k in range(len(case["x"][0])) for a in ("-p", f"x{k + 1}")]
             if several else [])
    reg = json.loads(depreport(f, "-f", "json", "-q", "-k", case["kernel"], "-b", "cv", *which,
                               "--grid", 2, check_rc=0).stdout)["regression"]
    assert reg["bandwidth_from"] == "cross-validation"
    want = case["expect"]["bandwidth"]
    want = want if several else [want]
    assert all(close(g, w, 1e-9) for g, w in zip(reg["bandwidths"], want)), reg["bandwidths"]
    assert len(reg["bandwidths"]) == len(want)
    assert close(reg["cv"]["factor"], case["expect"]["factor"], 1e-9)


NAMES = json.loads((GOLDEN / "names.json").read_text())


@pytest.mark.parametrize("case", NAMES["kernels"], ids=lambda c: repr(c["input"]))
def test_kernel_names(depreport, case):
    proc = depreport("-f", "json", "-q", "-k", case["input"], "-b", "0.5", "--grid", 2)
    if case["code"] is None:
        assert proc.returncode == 2 and "unknown kernel" in proc.stderr
    else:
        assert proc.returncode == 0, proc.stderr
        assert json.loads(proc.stdout)["regression"]["kernel_code"] == case["code"]


@pytest.mark.parametrize("case", NAMES["bb"], ids=lambda c: f"{c['family']} {c['delta']} {c['theta']}")
def test_bb_parameter_ranges(depreport, case):
    proc = depreport("-f", "json", "-q", "-b", "0.5", "--grid", 2, "--bb-family", case["family"],
                     "--bb-delta", case["delta"], "--bb-theta", case["theta"], "--bb-target=-2")
    if case["valid"]:
        assert proc.returncode == 0, proc.stderr
    else:
        assert proc.returncode == 2 and proc.stdout == ""
        assert "--bb-" in proc.stderr or "unknown BB family" in proc.stderr


# The correlation tests and matrices of every host (correlation_tests.json; its "about" says
# how to read it), each case that a CSV file and depreport's options can express: R's cases
# with its defaults run with none (they are the program's), every other with its options.
# Not expressible: infinities (a CSV cell that is infinite is never a value here), int64
# beyond 2^53, scipy's own choices (exact auto_scipy, tau-c, Pearson below 3 pairs and its
# interval below 4), NaN propagating through a sample with missing values, and the peers'
# errors but a missing value under "raise".
CORRELATION = json.loads((GOLDEN / "correlation_tests.json").read_text())
DEFAULTS = {"alternative": "two_sided", "exact": "auto_r", "continuity": False,
            "conf_level": 0.95}
EXACT = {"auto_r": "auto", "yes": "yes", "no": "no"}


def has_missing(columns):
    return any(v is None for c in columns for v in c)


def expressible(case):
    o = case["options"]
    if o["exact"] not in EXACT or o["variant"] != "b" or case.get("int64_only"):
        return False
    if case["kind"] == "test":
        s = CORRELATION["samples"][case["sample"]]
        columns = [s["x"], s["y"]]
    else:
        columns = [c for t in (case["a"], case["b"]) if t
                   for c in CORRELATION["tables"][t]["columns"]]
    if any(isinstance(v, str) for c in columns for v in c):  # "Inf", "-Inf"
        return False
    if o["missing"] == "propagate" and has_missing(columns):
        return False
    if case["peer"] == "scipy" and o["method"] == "pearson" and len(columns[0]) < 3:
        return False  # pearsonr's r and p at two pairs; R (and so depreport) refuses a test
    error = case["expect"].get("error")
    return error is None or (error == "missing" and o["missing"] == "raise"
                             and case["kind"] == "test")


def correlation_cases(kind):
    return [pytest.param(c, id=f"{i} {c['label']}")
            for i, c in enumerate(CORRELATION["cases"]) if c["kind"] == kind and expressible(c)]


def option_args(case):
    o = case["options"]
    if case["peer"] == "R" and all(o[k] == v for k, v in DEFAULTS.items()):
        return []
    args = ["--alternative", o["alternative"].replace("_", "."), "--exact", EXACT[o["exact"]],
            "--conf-level", repr(o["conf_level"])]
    return args + (["--continuity"] if o["continuity"] else [])


def cell(v):
    return "NA" if v is None else repr(v)


def write_columns(tmp_path, names, columns):
    f = tmp_path / "case.csv"
    f.write_text(",".join(names) + "\n" + "".join(
        ",".join(cell(c[i]) for c in columns) + "\n" for i in range(len(columns[0]))))
    return f


def tolerance(case, field):
    own = case.get("tolerance", {})
    return own.get(field, CORRELATION["tolerance"][field])


def near(got, want, tol):
    if want is None:
        return got is None
    return got is not None and abs(got - want) <= tol["abs"] + tol["rel"] * abs(want)


@pytest.mark.parametrize("case", correlation_cases("test"))
def test_correlation_tests(depreport, tmp_path, case):
    s = CORRELATION["samples"][case["sample"]]
    f = write_columns(tmp_path, ["x", "y"], [s["x"], s["y"]])
    o, e = case["options"], case["expect"]
    args = option_args(case)
    if o["missing"] == "complete" and has_missing([s["x"], s["y"]]):
        args.append("--drop-incomplete")  # R's cor.test drops the incomplete pairs, as this
    proc = depreport(f, "-f", "json", "-q", "-b", "1", "--grid", 2, *args)
    if e.get("error") == "missing":
        assert proc.returncode == 1 and "--drop-incomplete" in proc.stderr
        return
    assert proc.returncode == 0, proc.stderr
    j = json.loads(proc.stdout)
    method = o["method"]
    if method == "pearson":
        p = j["pearson"]
        got = {"estimate": p["r"], "p_value": p["p_value"], "statistic": p["t"], "df": p["df"],
               "n": p["n"], "conf_int": p["conf_int"]}
    else:
        r = j["ranks"]
        prefix, estimate = {"kendall": ("kendall", "kendall_tau_b"),
                            "spearman": ("spearman", "spearman_rho")}[method]
        got = {"estimate": r[estimate], "p_value": r[f"{prefix}_p_value"],
               "statistic": r[f"{prefix}_statistic"], "n": r["n"]}
        if method == "kendall" and e.get("statistic") is not None:  # a NaN's name says nothing
            assert r["kendall_statistic_name"] == e["statistic_kind"]
    unchecked = set(case.get("tolerance", {}).get("unchecked", []))
    want_p = e.get("p_value_exact", e.get("p_value"))
    checks = [("estimate", e.get("estimate")), ("p_value", want_p)]
    if "statistic" in e and "statistic" in got:
        checks.append(("statistic", e["statistic"]))
    for field, want in checks:
        if field in unchecked or (field not in e and field != "p_value"):
            continue
        tol = tolerance(case, field)
        assert near(got[field], want, tol), (field, got[field], want)
    if "n" in e:
        assert got["n"] == e["n"]
    if method == "pearson":
        if "df" in e:
            assert got["df"] == e["df"]
        if "conf_int" in e and case["peer"] == "R":
            want = e["conf_int"] or [None, None]  # R gives no interval below 4 pairs
            tol = tolerance(case, "conf_int")
            assert all(near(g, w, tol) for g, w in zip(got["conf_int"], want)), got["conf_int"]
    warnings = j["ranks"]["warnings"]
    codes = e.get("warnings") or []
    assert ("the standard deviation is zero" in warnings) == ("constant" in codes)
    if method != "pearson":
        name = {"kendall": "Kendall's tau", "spearman": "Spearman's rho"}[method]
        assert (f"{name}: Cannot compute exact p-value with ties" in warnings) == (
            "ties_not_exact" in codes), warnings


@pytest.mark.parametrize("case", correlation_cases("matrix"))
def test_correlation_matrices(depreport, tmp_path, case):
    a = CORRELATION["tables"][case["a"]]
    b = CORRELATION["tables"][case["b"]] if case["b"] else {"names": [], "columns": []}
    f = write_columns(tmp_path, a["names"] + b["names"], a["columns"] + b["columns"])
    o, e = case["options"], case["expect"]
    args = option_args(case) + (["--drop-incomplete"] if o["missing"] == "complete" else [])
    m = json.loads(depreport(f, "--all-pairs", "-f", "json", "-q", *args,
                             check_rc=0).stdout)["all_pairs"]
    estimate, p_value = {"kendall": ("kendall_tau_b", "kendall_p_value"),
                         "spearman": ("spearman_rho", "spearman_p_value"),
                         "pearson": ("pearson_r", "pearson_p_value")}[o["method"]]
    rows = range(len(a["names"]))
    cols = range(len(a["names"]), len(a["names"]) + len(b["names"])) if case["b"] else rows
    for field, key in (("estimate", estimate), ("p_value", p_value)):
        if field not in e:
            continue
        tol = tolerance(case, field)
        for i, want_row in zip(rows, e[field]):
            for j, want in zip(cols, want_row):
                if field == "p_value" and i == j and e.get("p_value_skip_diagonal"):
                    continue
                assert near(m[key][i][j], want, tol), (field, i, j, m[key][i][j], want)
