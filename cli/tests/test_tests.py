"""The tests' options as R's cor.test() takes them (--alternative, --exact, --continuity,
--conf-level) with its defaults, and Pearson's r with its t test and Fisher-z interval: every
expected value below was printed by R 4.2 (Debian 12) with %.17g."""
import json

import pytest

# Eight untied points whose ranks give R's exact p-values Kendall 0.1087 and Spearman 0.0694;
# x and y are not their ranks, so Pearson's r differs from Spearman's rho.
X = [0.8, 1.9, 2.1, 4.0, 4.4, 6.3, 7.7, 9.0]
Y = [5.1, 6.2, 2.0, 4.9, 1.1, 3.3, 4.0, 0.5]
SMALL = "x,y\n" + "".join(f"{a},{b}\n" for a, b in zip(X, Y))

# With ties: x <- c(1, 2, 2, 3, 4, 4, 4, 5, 6, 7); y <- c(2, 1, 3, 3, 5, 4, 6, 6, 8, 7).
TIED = "x,y\n1,2\n2,1\n2,3\n3,3\n4,5\n4,4\n4,6\n5,6\n6,8\n7,7\n"


def run(depreport, text, *args):
    proc = depreport("-", "-f", "json", "-q", "-b", "1", "--grid", 2, *args, stdin=text,
                     check_rc=0)
    return json.loads(proc.stdout), proc.stderr


# (alternative, --exact, --continuity, Kendall's statistic (T exact, z otherwise), Kendall's
# p, Spearman's p); S = 142 throughout. cor.test(x, y, method, alternative, exact, continuity).
CASES = [
    ("two.sided", "auto", False, 7, 0.10868055555555556, 0.06939484126984127),
    ("two.sided", "yes", False, 7, 0.10868055555555556, 0.06939484126984127),
    ("two.sided", "auto", True, 7, 0.10868055555555556, 0.06939484126984127),
    ("two.sided", "no", False, -1.7320508075688772, 0.08326451666355043, 0.05799031816457264),
    ("two.sided", "no", True, -1.6083328927425289, 0.10776229039192149, 0.06873956191362914),
    ("less", "auto", False, 7, 0.05434027777777778, 0.03469742063492064),
    ("less", "no", False, -1.7320508075688772, 0.04163225833177522, 0.02899515908228632),
    ("less", "no", True, -1.6083328927425289, 0.053881145195960746, 0.03436978095681457),
    ("greater", "auto", False, 7, 0.9694940476190477, 0.9712053571428572),
    ("greater", "no", False, -1.7320508075688772, 0.9583677416682248, 0.9710048409177137),
    ("greater", "no", True, -1.6083328927425289, 0.9461188548040392, 0.9656302190431854),
]


@pytest.mark.parametrize("alternative,exact,continuity,kstat,kp,sp", CASES,
                         ids=[f"{c[0]}-{c[1]}{'-cc' if c[2] else ''}" for c in CASES])
def test_rank_tests_match_cor_test(depreport, alternative, exact, continuity, kstat, kp, sp):
    args = ["--alternative", alternative, "--exact", exact] + (["--continuity"] if continuity
                                                              else [])
    j, stderr = run(depreport, SMALL, *args)
    r = j["ranks"]
    is_exact = exact != "no"
    assert (r["alternative"], r["exact"], r["continuity"]) == (alternative, exact, continuity)
    assert r["kendall_tau_b"] == pytest.approx(-0.5, rel=1e-12)
    assert r["kendall_statistic_name"] == ("T" if is_exact else "z")
    assert r["kendall_statistic"] == pytest.approx(kstat, rel=1e-12)
    assert r["kendall_exact"] is is_exact and r["spearman_exact"] is is_exact
    assert r["kendall_p_value"] == pytest.approx(kp, rel=1e-9)
    assert r["spearman_rho"] == pytest.approx(-0.69047619047619069, rel=1e-12)
    assert r["spearman_statistic"] == pytest.approx(142, rel=1e-12)
    assert r["spearman_p_value"] == pytest.approx(sp, rel=1e-9)
    assert r["warnings"] == [] and stderr == ""


def test_the_defaults_are_rs_and_the_text_says_so(depreport):
    j, _ = run(depreport, SMALL)
    assert j["schema"] == 2
    assert (j["ranks"]["alternative"], j["ranks"]["exact"]) == ("two.sided", "auto")
    assert j["ranks"]["kendall_p_value"] == pytest.approx(0.10868055555555556, rel=1e-12)
    assert j["ranks"]["spearman_p_value"] == pytest.approx(0.06939484126984127, rel=1e-12)
    text = depreport("-", "-q", "-b", "1", "--grid", 2, stdin=SMALL, check_rc=0).stdout
    assert "Kendall's tau-b  -0.500000  p = 0.1087" in text and "T = 7; exact" in text
    assert "Spearman's rho   -0.690476  p = 0.0694" in text and "S = 142; exact" in text
    assert "p-values: two-sided, under independence (exact: auto)." in text
    less = depreport("-", "-q", "-b", "1", "--grid", 2, "--alternative", "less", "--exact", "no",
                     "--continuity", stdin=SMALL, check_rc=0).stdout
    assert "p = 0.0539" in less and "asymptotic, continuity-corrected" in less
    assert "one-sided (less: a negative association)" in less


# cor.test(x, y, exact = FALSE, continuity) on TIED: (continuity, Kendall's z, p, Spearman's p).
TIED_CASES = [
    (False, 3.2150557594653044, 0.0013041918629363464, 5.9502207076968475e-05),
    (True, 3.1231970234805817, 0.0017889794722248057, 5.8107909457796931e-05),
]


@pytest.mark.parametrize("exact", ["auto", "yes", "no"])
@pytest.mark.parametrize("continuity,z,kp,sp", TIED_CASES)
def test_ties_give_the_asymptotic_p_values_and_rs_warning(depreport, exact, continuity, z, kp,
                                                          sp):
    j, stderr = run(depreport, TIED, "--exact", exact, *(["--continuity"] if continuity else []))
    r = j["ranks"]
    assert r["kendall_tau_b"] == pytest.approx(0.83356963940169648, rel=1e-12)
    assert r["spearman_rho"] == pytest.approx(0.93812095999546996, rel=1e-12)
    assert r["kendall_statistic_name"] == "z" and r["kendall_exact"] is False
    assert r["kendall_statistic"] == pytest.approx(z, rel=1e-12)
    assert r["kendall_p_value"] == pytest.approx(kp, rel=1e-9)
    assert r["spearman_p_value"] == pytest.approx(sp, rel=1e-9)
    warned = exact != "no"  # R warns whenever an exact p-value was asked for or chosen
    words = "Cannot compute exact p-value with ties"
    assert (words in stderr) is warned
    assert [w for w in r["warnings"] if words in w] == (
        [f"Kendall's tau: {words}", f"Spearman's rho: {words}"] if warned else [])
    if warned:
        assert stderr.count("depreport: warning: ") == 2


# cor.test(x, y, alternative, conf.level) on SMALL: r = -0.5273726562245139, t, df = 6.
PEARSON = [
    ("two.sided", 0.95, 0.1792211788466139, -0.89823776501448171, 0.28215689396788052),
    ("two.sided", 0.8, 0.1792211788466139, -0.82091790522893926, -0.013370469157485037),
    ("less", 0.95, 0.089610589423306949, -1, 0.14800716955569268),
    ("greater", 0.8, 0.91038941057669298, -0.7455600813769353, 1),
]


@pytest.mark.parametrize("alternative,level,p,low,high", PEARSON)
def test_pearsons_r_its_t_test_and_interval(depreport, alternative, level, p, low, high):
    j, _ = run(depreport, SMALL, "--alternative", alternative, "--conf-level", level)
    pr = j["pearson"]
    assert pr["r"] == pytest.approx(-0.5273726562245139, rel=1e-12)
    assert pr["t"] == pytest.approx(-1.5204120598537323, rel=1e-12)
    assert (pr["df"], pr["n"], pr["conf_level"]) == (6, 8, level)
    assert pr["p_value"] == pytest.approx(p, rel=1e-9)
    assert pr["conf_int"] == [pytest.approx(low, rel=1e-9), pytest.approx(high, rel=1e-9)]
    text = depreport("-", "-q", "-b", "1", "--grid", 2, "--alternative", alternative,
                     "--conf-level", level, stdin=SMALL, check_rc=0).stdout
    label = f"{level * 100:g}% interval"
    assert f"{label:<16}[{low:.6f}, {high:.6f}] (Fisher's z)" in text


def test_pearsons_interval_needs_four_points(depreport):
    j, _ = run(depreport, "x,y\n1,2\n2,1\n3,3\n")
    assert j["pearson"]["r"] == pytest.approx(0.5, rel=1e-12)
    assert j["pearson"]["conf_int"] == [None, None]
    text = depreport("-", "-q", "-b", "1", stdin="x,y\n1,2\n2,1\n3,3\n", check_rc=0).stdout
    assert "95% interval    none: it needs at least 4 observations" in text
