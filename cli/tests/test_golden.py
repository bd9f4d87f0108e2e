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
    f = tmp_path / "case.csv"
    f.write_text("x,y\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(x, y)))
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
    reg = json.loads(depreport(f, "-f", "json", "-q", "-k", case["kernel"], "-b", "cv",
                               check_rc=0).stdout)["regression"]
    assert reg["bandwidth_from"] == "cross-validation"
    assert close(reg["bandwidth"], case["expect"]["bandwidth"], 1e-12), reg["bandwidth"]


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
