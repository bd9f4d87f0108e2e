"""--all-pairs: the matrices of tau-b, rho and r over every numeric column, equal to R's
cor() (and each pair's p-value to cor.test()'s), with pairwise complete rows as
cor(use = "pairwise.complete.obs"), in the three renderings."""
import csv
import io
import json
import math
import pathlib

import pytest

DATA = pathlib.Path(__file__).parent / "data"
# R's matrices, written by cli/tests/data/cor_matrices.R.
R = json.loads((DATA / "cor_matrices.json").read_text())
KEYS = {"kendall": ("kendall_tau_b", "kendall_p_value"),
        "spearman": ("spearman_rho", "spearman_p_value"),
        "pearson": ("pearson_r", "pearson_p_value")}


def all_pairs(depreport, path, *args):
    proc = depreport(path, "--all-pairs", "-f", "json", "-q", *args, check_rc=0)
    return json.loads(proc.stdout), proc.stderr


def assert_matrices_match_r(got, want):
    assert got["columns"] == want["columns"]
    k = len(want["columns"])
    assert got["n"] == want["n"]
    for method, (estimate, p_value) in KEYS.items():
        for i in range(k):
            for j in range(k):
                e, g = want["estimate"][method][i][j], got[estimate][i][j]
                assert math.isclose(g, e, rel_tol=1e-12, abs_tol=1e-15), (method, i, j, g, e)
                if i != j:  # a column against itself is no test
                    e, g = want["p_value"][method][i][j], got[p_value][i][j]
                    assert math.isclose(g, e, rel_tol=1e-9, abs_tol=0), (method, i, j, g, e)


@pytest.mark.parametrize("name,args", [("mtcars", []),
                                       ("airquality_pairwise", []),
                                       ("airquality_complete", ["--drop-incomplete"])])
def test_matrices_equal_rs_cor(depreport, name, args):
    path = DATA / ("mtcars.csv" if name == "mtcars" else "airquality.csv")
    j, _ = all_pairs(depreport, path, *args)
    assert j["schema"] == 3 and list(j) == ["schema", "data", "all_pairs"]
    assert_matrices_match_r(j["all_pairs"], R[name])
    assert j["all_pairs"]["rows_used"].startswith(
        "complete in every" if args else "complete in the pair's two columns")


def test_ties_and_the_exact_default_warn_once_for_the_matrix(depreport):
    j, stderr = all_pairs(depreport, DATA / "mtcars.csv")
    warnings = j["all_pairs"]["warnings"]
    # n = 32: cor.test() would choose the exact tests, and most pairs of mtcars have ties.
    assert any(w.startswith("Kendall's tau: Cannot compute exact p-value with ties (") and
               w.endswith(" of the 55 pairs)") for w in warnings), warnings
    assert all(f"depreport: warning: {w}" in stderr for w in warnings)
    j, stderr = all_pairs(depreport, DATA / "mtcars.csv", "--exact", "no")
    assert j["all_pairs"]["warnings"] == [] and stderr == ""


def test_text_columns_are_left_out_and_named(depreport, tmp_path):
    f = tmp_path / "mixed.csv"
    f.write_text("a,label,b,c\n1,x,2,NA\n2,y,1,3\n3,3,4,1\n4,z,3,\n5,w,5,2\n")
    j, _ = all_pairs(depreport, f)
    assert j["all_pairs"]["columns"] == ["a", "b", "c"]
    assert j["data"]["notes"] == [f"column 'label' ({f}:2:3: 'x' is not a number) is left out"]
    n = j["all_pairs"]["n"]
    assert n == [[5, 5, 3], [5, 5, 3], [3, 3, 3]]
    assert j["all_pairs"]["pearson_r"][0][1] == pytest.approx(0.8, rel=1e-12)
    proc = depreport(tmp_path / "mixed.csv", "--all-pairs", "-q", "-x", "a")
    assert proc.returncode == 2 and "--all-pairs" in proc.stderr and "--first" in proc.stderr
    one = tmp_path / "one.csv"
    one.write_text("a,label\n1,x\n2,y\n")
    proc = depreport(one, "--all-pairs", "-q")
    assert proc.returncode == 1 and "--all-pairs needs two numeric columns, the file has 1" \
        in proc.stderr


def test_csv_and_text_hold_the_json_matrices(depreport):
    path = DATA / "airquality.csv"
    j = all_pairs(depreport, path)[0]["all_pairs"]
    rows = list(csv.reader(io.StringIO(depreport(path, "--all-pairs", "-f", "csv", "-q",
                                                 check_rc=0).stdout)))
    assert rows[0] == ["section", "name", "i", "j", "x1", "x2", "value", "status"]
    assert all(len(r) == 8 for r in rows)
    columns = [r[6] for r in rows if r[:2] == ["data", "column"]]
    assert columns == j["columns"]
    cells = {(r[1], int(r[2]) - 1, int(r[3]) - 1): r[6] for r in rows if r[0] == "all_pairs"
             and r[1] != "warning"}
    for key in ("n", "kendall_tau_b", "kendall_p_value", "spearman_rho", "pearson_r",
                "pearson_p_value"):
        for i in range(6):
            for k in range(6):
                want = j[key][i][k]
                assert (float(cells[(key, i, k)]) if cells[(key, i, k)] else None) == want
    text = depreport(path, "--all-pairs", "-q", check_rc=0).stdout
    assert 'Each pair uses the rows complete in its two columns (as R\'s cor(use = ' \
           '"pairwise.complete.obs")).' in text
    rho = [line for line in text.split("Spearman's rho\n")[1].splitlines()[:7]]
    assert rho[0].split() == j["columns"]
    assert rho[1].split()[0] == "Ozone"
    assert [float(v) for v in rho[1].split()[1:]] == [round(v, 6) for v in j["spearman_rho"][0]]
