"""The tests' options (--alternative, --exact, --continuity, --conf-level) as the report shows
them, R's defaults, and R's warnings on standard error. The values of every option against R
and scipy are the golden cases' (test_golden.py); here the small sample of those cases."""
import json
import os
from pathlib import Path

import pytest

GOLDEN = Path(os.environ.get("DEPREPORT_GOLDEN", Path(__file__).parents[2] / "hosts/rules/golden"))
SAMPLES = json.loads((GOLDEN / "correlation_tests.json").read_text())["samples"]


def csv_of(sample):
    return "x,y\n" + "".join(f"{a},{b}\n" for a, b in zip(sample["x"], sample["y"]))


SMALL = csv_of(SAMPLES["small"])  # eight untied pairs: R's exact p-values 0.1087 and 0.0694
# With ties: x <- c(1, 2, 2, 3, 4, 4, 4, 5, 6, 7); y <- c(2, 1, 3, 3, 5, 4, 6, 6, 8, 7).
TIED = "x,y\n1,2\n2,1\n2,3\n3,3\n4,5\n4,4\n4,6\n5,6\n6,8\n7,7\n"
QUICK = ["-q", "-b", "1", "--grid", 2]  # the regression kept small


def run(depreport, text, *args):
    proc = depreport("-", "-f", "json", *QUICK, *args, stdin=text, check_rc=0)
    return json.loads(proc.stdout), proc.stderr


def text_of(depreport, text, *args):
    return depreport("-", *QUICK, *args, stdin=text, check_rc=0).stdout


def test_the_defaults_are_rs_in_json_and_text(depreport):
    j, stderr = run(depreport, SMALL)
    assert j["schema"] == 3 and stderr == ""
    r = j["ranks"]
    assert (r["alternative"], r["exact"], r["continuity"]) == ("two.sided", "auto", False)
    assert r["kendall_p_value"] == pytest.approx(0.10868055555555545, rel=1e-9)
    assert r["spearman_p_value"] == pytest.approx(0.06939484126984127, rel=1e-9)
    assert (r["kendall_statistic_name"], r["kendall_statistic"], r["kendall_exact"]) == \
        ("T", 21, True)
    assert r["spearman_statistic"] == pytest.approx(26, rel=1e-12) and r["spearman_exact"]
    text = text_of(depreport, SMALL)
    assert "Kendall's tau-b   0.500000  p = 0.1087      (T = 21; exact, S from" in text
    assert "Spearman's rho    0.690476  p = 0.0694      (S = 26; exact)" in text
    assert "p-values: two-sided, under independence (exact: auto)." in text


@pytest.mark.parametrize("args,words", [
    (["--alternative", "less"], "one-sided (less: a negative association)"),
    (["--alternative", "greater"], "one-sided (greater: a positive association)"),
    (["--exact", "no"], "p = 0.0833      (z = 1.73205; asymptotic, S from"),
    (["--exact", "no", "--continuity"], "(z = 1.60833; asymptotic, continuity-corrected"),
    (["--exact", "yes", "--continuity"], "(T = 21; exact, S from"),  # nothing to correct
])
def test_the_options_reach_the_text(depreport, args, words):
    assert words in text_of(depreport, SMALL, *args)
    j, _ = run(depreport, SMALL, *args)
    flag = {"--alternative": "alternative", "--exact": "exact"}
    for name, value in zip(args[::2], args[1::2]):
        if name in flag:
            assert j["ranks"][flag[name]] == value
    assert j["ranks"]["continuity"] is ("--continuity" in args)


@pytest.mark.parametrize("exact", ["auto", "yes", "no"])
def test_ties_give_the_asymptotic_p_values_and_rs_warning_on_standard_error(depreport, exact):
    j, stderr = run(depreport, TIED, "--exact", exact)
    asymptotic, _ = run(depreport, TIED, "--exact", "no")
    r = j["ranks"]
    assert not r["kendall_exact"] and not r["spearman_exact"]
    for key in ("kendall_p_value", "spearman_p_value", "kendall_statistic"):
        assert r[key] == asymptotic["ranks"][key]
    warned = exact != "no"  # as R: whenever an exact p-value was asked for or chosen
    words = "Cannot compute exact p-value with ties"
    expected = [f"Kendall's tau: {words}", f"Spearman's rho: {words}"] if warned else []
    assert r["warnings"] == expected
    assert stderr == "".join(f"depreport: warning: {w}\n" for w in expected)
    text = text_of(depreport, TIED, "--exact", exact)
    assert all(f"  Warning: {w}." in text for w in expected)


@pytest.mark.parametrize("level", [0.95, 0.8])
def test_pearsons_interval_in_the_text_is_the_jsons(depreport, level):
    j, _ = run(depreport, SMALL, "--conf-level", level)
    low, high = j["pearson"]["conf_int"]
    assert -1 < low < j["pearson"]["r"] < high < 1 and j["pearson"]["conf_level"] == level
    label = f"{level * 100:g}% interval"
    assert f"{label:<16}[{low:.6f}, {high:.6f}] (Fisher's z)" in text_of(
        depreport, SMALL, "--conf-level", level)
    j, _ = run(depreport, "x,y\n1,2\n2,1\n3,3\n")  # R gives none below 4 points
    assert j["pearson"]["conf_int"] == [None, None]
    assert "95% interval    none: it needs at least 4 observations" in text_of(
        depreport, "x,y\n1,2\n2,1\n3,3\n")
