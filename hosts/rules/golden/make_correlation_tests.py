"""Writes correlation_tests.json: the correlation-test cases every host's tests run, each
with the values its peer gives (base R's cor.test() / cor(), or scipy.stats' kendalltau /
spearmanr / pearsonr). Needs Debian's numpy and scipy and Rscript with jsonlite; run from
this folder:
    /usr/bin/python3 make_correlation_tests.py
R is asked through peer_r.R (one batch). The file it writes is committed; the hosts never
run this script. check_correlation_tests.py re-derives some of the file's values.
"""
import json
import math
import os
import subprocess
import tempfile
import warnings
from fractions import Fraction

import numpy as np
import scipy
import scipy.stats as st

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "correlation_tests.json")

# ---- values in JSON ------------------------------------------------------------------
def enc(v):
    """A number for the file: null for NaN/NA, "Inf"/"-Inf" for infinities."""
    if v is None:
        return None
    if isinstance(v, (int, np.integer)) and not isinstance(v, bool):
        return int(v)
    v = float(v)
    if math.isnan(v):
        return None
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    if v == int(v) and abs(v) < 2**53:
        return int(v) if abs(v) < 1e15 else v
    return v


def dec(v):
    if v is None:
        return math.nan
    if isinstance(v, str):   # R's numbers travel as "%.17g" strings, its infinities as Inf / -Inf
        return float(v)
    return v


def column(values):
    return [enc(v) for v in values]


# ---- R -------------------------------------------------------------------------------
def run_r(requests):
    with tempfile.TemporaryDirectory() as d:
        qi, qo = os.path.join(d, "in.json"), os.path.join(d, "out.json")
        with open(qi, "w") as f:
            json.dump(requests, f)
        subprocess.run(["Rscript", os.path.join(HERE, "peer_r.R"), qi, qo], check=True)
        with open(qo) as f:
            return json.load(f)


def r_data(exprs):
    res = run_r([{"op": "data", "expr": e} for e in exprs])
    return {e: [dec(v) for v in r["values"]] for e, r in zip(exprs, res)}


R_WARNINGS = {
    "Cannot compute exact p-value with ties": "ties_not_exact",
    "the standard deviation is zero": "constant",
    "NaNs produced": "nans_produced",
}
R_ERRORS = {
    "missing values in object": "missing",
    "missing observations in cov/cor": "missing",
    "not enough finite observations": "too_few",
}


def code_of(table, message):
    for k, v in table.items():
        if k in message:
            return v
    raise SystemExit("unexpected peer message: " + message)


R_ALTERNATIVE = {"two_sided": "two.sided", "less": "less", "greater": "greater"}
SCIPY_ALTERNATIVE = {"two_sided": "two-sided", "less": "less", "greater": "greater"}
R_EXACT = {"auto_r": None, "yes": True, "no": False}
SCIPY_KENDALL_METHOD = {"auto_scipy": "auto", "yes": "exact", "no": "asymptotic"}
SCIPY_NAN_POLICY = {"propagate": "propagate", "raise": "raise", "complete": "omit", "pairwise": "omit"}
R_USE = {"propagate": "everything", "raise": "all.obs", "complete": "complete.obs",
         "pairwise": "pairwise.complete.obs"}
STATISTIC_KIND = {"z": "z", "T": "T", "S": "S", "t": "t"}

DEFAULTS = {"method": "kendall", "alternative": "two_sided", "exact": "auto_r", "variant": "b",
            "continuity": False, "missing": "complete", "conf_level": 0.95}

SAMPLES = {}   # name -> {"x": [...], "y": [...]}
TABLES = {}    # name -> {"names": [...], "columns": [[...], ...]}
CASES = []


def sample(name, x, y, about=None, int64=False):
    s = {"x": [int(v) for v in x] if int64 else column(x),
         "y": [int(v) for v in y] if int64 else column(y)}
    if about:
        s = {"about": about, **s}
    if int64:
        s["int64"] = True
    SAMPLES[name] = s
    return name


def table(name, names, columns):
    TABLES[name] = {"names": list(names), "columns": [column(c) for c in columns]}
    return name


def values(name, which):
    return [dec(v) if not isinstance(v, int) else v for v in SAMPLES[name][which]]


def test(label, peer, sample_name, note=None, **options):
    o = dict(DEFAULTS)
    if peer == "scipy":
        o["exact"] = {"kendall": "auto_scipy", "spearman": "no", "pearson": "no"}[options.get("method", "kendall")]
        o["missing"] = "propagate"
    o.update(options)
    case = {"label": label, "kind": "test", "peer": peer, "sample": sample_name, "options": o}
    if note:
        case["note"] = note
    CASES.append(case)
    return case


def matrix(label, peer, a, b=None, note=None, **options):
    o = dict(DEFAULTS)
    o.update({"exact": "no", "missing": "propagate"} if peer == "scipy" else {"missing": "propagate"})
    o.update(options)
    case = {"label": label, "kind": "matrix", "peer": peer, "a": a, "b": b, "options": o}
    if note:
        case["note"] = note
    CASES.append(case)
    return case


# ---- the call each case makes of its peer ---------------------------------------------
def r_call_text(case):
    o = case["options"]
    if case["kind"] == "matrix":
        b = ", " + case["b"] if case["b"] else ""
        return 'cor(%s%s, method = "%s", use = "%s")' % (case["a"], b, o["method"], R_USE[o["missing"]])
    parts = ['method = "%s"' % o["method"], 'alternative = "%s"' % R_ALTERNATIVE[o["alternative"]]]
    if o["method"] != "pearson":
        ex = R_EXACT[o["exact"]]
        parts.append("exact = %s" % ("NULL" if ex is None else ("TRUE" if ex else "FALSE")))
        parts.append("continuity = %s" % ("TRUE" if o["continuity"] else "FALSE"))
    else:
        parts.append("conf.level = %r" % o["conf_level"])
    if o["missing"] == "raise":
        return "cor.test(~ x + y, data.frame(x, y), na.action = na.fail, %s)" % ", ".join(parts)
    return "cor.test(x, y, %s)" % ", ".join(parts)


def scipy_call_text(case):
    o = case["options"]
    pol = SCIPY_NAN_POLICY[o["missing"]]
    alt = SCIPY_ALTERNATIVE[o["alternative"]]
    if case["kind"] == "matrix":
        return "spearmanr(%s, nan_policy='%s', alternative='%s')" % (case["a"], pol, alt)
    if o["method"] == "kendall":
        return "kendalltau(x, y, method='%s', variant='%s', nan_policy='%s', alternative='%s')" % (
            SCIPY_KENDALL_METHOD[o["exact"]], o["variant"], pol, alt)
    if o["method"] == "spearman":
        return "spearmanr(x, y, nan_policy='%s', alternative='%s')" % (pol, alt)
    return "pearsonr(x, y, alternative='%s').confidence_interval(%r)" % (alt, o["conf_level"])


def r_request(case):
    o = case["options"]
    if case["kind"] == "matrix":
        return {"op": "cor", "a": TABLES[case["a"]], "b": TABLES[case["b"]] if case["b"] else None,
                "method": o["method"], "use": R_USE[o["missing"]]}
    assert o["variant"] == "b" and o["missing"] in ("complete", "raise"), case["label"]
    s = SAMPLES[case["sample"]]
    return {"op": "test", "x": s["x"], "y": s["y"], "method": o["method"],
            "alternative": R_ALTERNATIVE[o["alternative"]], "exact": R_EXACT[o["exact"]],
            "continuity": o["continuity"], "conf_level": o["conf_level"],
            "na_action": "na.fail" if o["missing"] == "raise" else None}


def complete_pairs(case):
    x, y = values(case["sample"], "x"), values(case["sample"], "y")
    return sum(1 for a, b in zip(x, y) if not (isinstance(a, float) and math.isnan(a))
               and not (isinstance(b, float) and math.isnan(b)))


def r_expect(case, r):
    warns = [code_of(R_WARNINGS, m) for m in r.get("warnings", [])]
    if "error" in r:
        return {"error": code_of(R_ERRORS, r["error"]), "warnings": warns}
    first = lambda v: dec(v[0]) if v else math.nan
    if case["kind"] == "matrix":
        return {"estimate": [[enc(dec(v)) for v in row] for row in r["estimate"]],
                "warnings": warns, "error": None}
    ci = r.get("conf_int")
    return {"estimate": enc(first(r["estimate"])),
            "statistic": enc(first(r["statistic"])),
            "statistic_kind": STATISTIC_KIND[r["statistic_name"]],
            "df": enc(first(r["parameter"])) if r.get("parameter") else None,
            "p_value": enc(first(r["p_value"])),
            "conf_int": [enc(dec(v)) for v in ci] if ci else None,
            "n": complete_pairs(case),
            "warnings": warns, "error": None}


# ---- scipy ---------------------------------------------------------------------------
def scipy_array(vals, int64):
    if int64:
        return np.array(vals, dtype=np.int64)
    return np.array([math.nan if v is None else v for v in vals], dtype=float)


def scipy_expect(case):
    o = case["options"]
    pol = SCIPY_NAN_POLICY[o["missing"]]
    alt = SCIPY_ALTERNATIVE[o["alternative"]]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            if case["kind"] == "matrix":
                t = TABLES[case["a"]]
                a = np.column_stack([scipy_array([dec(v) for v in c], False) for c in t["columns"]])
                res = st.spearmanr(a, nan_policy=pol, alternative=alt)
                out = {"estimate": [[enc(v) for v in row] for row in res.statistic],
                       "p_value": [[enc(v) for v in row] for row in res.pvalue]}
            else:
                s = SAMPLES[case["sample"]]
                i64 = s.get("int64", False)
                x = scipy_array(values(case["sample"], "x"), i64)
                y = scipy_array(values(case["sample"], "y"), i64)
                ci = None
                if o["method"] == "kendall":
                    res = st.kendalltau(x, y, method=SCIPY_KENDALL_METHOD[o["exact"]],
                                        variant=o["variant"], nan_policy=pol, alternative=alt)
                elif o["method"] == "spearman":
                    assert o["exact"] == "no" and not o["continuity"]
                    res = st.spearmanr(x, y, nan_policy=pol, alternative=alt)
                else:
                    res = st.pearsonr(x, y, alternative=alt)
                    c = res.confidence_interval(o["conf_level"])
                    ci = [enc(c.low), enc(c.high)]
                out = {"estimate": enc(res.statistic), "p_value": enc(res.pvalue)}
                if o["method"] == "pearson":
                    out["conf_int"] = ci
                if not (o["missing"] == "propagate" and complete_pairs(case) < len(x)):
                    out["n"] = complete_pairs(case)
            error = None
        except ValueError as e:
            m = str(e)
            if "Ties found" in m:
                error = "ties_exact"
            elif "contains nan" in m or "must not contain infs or NaNs" in m:
                error = "missing"
            else:
                raise
            out = {}
    warns = []
    for w in caught:
        if issubclass(w.category, st.ConstantInputWarning):
            warns.append("constant")
        else:
            raise SystemExit("unexpected scipy warning in %s: %s" % (case["label"], w.message))
    out["warnings"] = warns
    out["error"] = error
    if error:
        return {"error": error, "warnings": warns}
    return out


# ---- exact null distributions, for the p-values R takes by cancellation ----------------
def kendall_counts(n):
    """counts[t] = permutations of n with t concordant pairs (Python integers)."""
    c = [1]
    for m in range(2, n + 1):
        new = [0] * (len(c) + m - 1)
        run = 0
        for k in range(len(new)):
            run += c[k] if k < len(c) else 0
            if k - m >= 0:
                run -= c[k - m]
            new[k] = run
        c = new
    return c


def kendall_exact_p(T, n, alternative):
    c = kendall_counts(n)
    total = sum(c)
    lower = Fraction(sum(c[: T + 1]), total)          # P(T' <= T)
    upper = Fraction(sum(c[T:]), total)               # P(T' >= T)
    if alternative == "less":
        return lower
    if alternative == "greater":
        return upper
    p = upper if T > n * (n - 1) / 4 else lower
    return min(2 * p, Fraction(1))


# ---- the cases -----------------------------------------------------------------------
ALTS = ("two_sided", "less", "greater")


def untied(n, seed, noise):
    rs = np.random.RandomState(seed)
    x = rs.permutation(n) + 1
    score = x / n + rs.normal(0.0, noise, n)
    y = np.empty(n, dtype=int)
    y[np.argsort(score, kind="stable")] = np.arange(1, n + 1)
    return x.tolist(), y.tolist()


def build():
    d = r_data(["mtcars$am", "mtcars$gear", "mtcars$cyl", "mtcars$mpg", "mtcars$disp", "mtcars$hp",
                "mtcars$drat", "mtcars$wt", "airquality$Ozone", "airquality$Solar.R",
                "airquality$Wind", "airquality$Temp", "women$height", "women$weight",
                "faithful$eruptions", "faithful$waiting"])

    # The small-sample example: R's defaults (exact) and scipy's.
    s = sample("small", [1, 3, 2, 5, 4, 7, 6, 8], [2, 1, 4, 3, 6, 5, 8, 7])
    for alt in ALTS:
        test("small, Kendall, R's default (exact)", "R", s, method="kendall", alternative=alt)
        test("small, Spearman, R's default (exact)", "R", s, method="spearman", alternative=alt)
        test("small, Kendall, scipy's default (auto: exact)", "scipy", s, method="kendall", alternative=alt)
        test("small, Spearman, scipy's default (t)", "scipy", s, method="spearman", alternative=alt)

    # Untied samples around every boundary: exact and asymptotic, each alternative.
    for n, noise in ((5, 0.3), (9, 0.4), (10, 0.4), (20, 0.5), (33, 0.6), (34, 0.6),
                     (49, 0.7), (50, 0.7), (200, 1.2)):
        s = sample("untied n=%d" % n, *untied(n, 1000 + n, noise))
        for method in ("kendall", "spearman"):
            for alt in ALTS:
                test("untied n=%d, %s, exact" % (n, method), "R", s, method=method, alternative=alt, exact="yes")
                test("untied n=%d, %s, asymptotic, continuity" % (n, method), "R", s, method=method,
                     alternative=alt, exact="no", continuity=True)
            test("untied n=%d, %s, asymptotic" % (n, method), "R", s, method=method, exact="no")
        if n in (49, 50):
            for alt in ALTS:
                test("untied n=%d, Kendall, R's default" % n, "R", s, method="kendall", alternative=alt)
        if n in (33, 34):
            for alt in ALTS:
                test("untied n=%d, Kendall, scipy's auto" % n, "scipy", s, method="kendall", alternative=alt)
            test("untied n=%d, Kendall, scipy exact" % n, "scipy", s, method="kendall", exact="yes")
            test("untied n=%d, Kendall, scipy asymptotic" % n, "scipy", s, method="kendall", exact="no")
        if n == 200:
            test("untied n=200, Kendall, scipy exact", "scipy", s, method="kendall", exact="yes")
        if n in (20, 200):
            test("untied n=%d, Spearman, scipy" % n, "scipy", s, method="spearman")
            test("untied n=%d, Kendall, scipy asymptotic, less" % n, "scipy", s, method="kendall",
                 exact="no", alternative="less")
    # scipy's auto is exact also one step from the extreme score, whatever n.
    for n in (40, 60):
        x = list(range(1, n + 1)); y = list(x); y[10], y[11] = y[11], y[10]
        s = sample("one discordant pair n=%d" % n, x, y)
        test("one discordant pair n=%d, Kendall, scipy's auto (exact)" % n, "scipy", s, method="kendall")
        test("one discordant pair n=%d, Kendall, R's default" % n, "R", s, method="kendall")
        test("one discordant pair n=%d, Kendall, R's default, greater" % n, "R", s, method="kendall",
             alternative="greater")

    # Spearman at R's boundary: AS 89 up to 1290 pairs, t from 1291 on (exact = NULL and
    # exact = TRUE alike).
    for n in (1289, 1290, 1291):
        s = sample("untied n=%d" % n, *untied(n, 1000 + n, 12.0))
        for alt in ALTS:
            test("untied n=%d, Spearman, R's default" % n, "R", s, method="spearman", alternative=alt)

    # Ties.
    s = sample("mtcars am, gear", d["mtcars$am"], d["mtcars$gear"])
    test("mtcars am/gear, Kendall, R's default (ties: asymptotic)", "R", s, method="kendall")
    test("mtcars am/gear, Kendall, exact asked", "R", s, method="kendall", exact="yes", alternative="greater")
    test("mtcars am/gear, Kendall, asymptotic, continuity", "R", s, method="kendall", exact="no", continuity=True)
    test("mtcars am/gear, Spearman, R's default (ties: t)", "R", s, method="spearman")
    test("mtcars am/gear, Kendall, scipy exact asked", "scipy", s, method="kendall", exact="yes")
    test("mtcars am/gear, Kendall, scipy's auto", "scipy", s, method="kendall")
    test("mtcars am/gear, Spearman, scipy", "scipy", s, method="spearman", alternative="greater")
    for alt in ALTS:
        test("mtcars am/gear, tau-c", "scipy", s, method="kendall", variant="c", alternative=alt)
    s = sample("mtcars cyl, mpg", d["mtcars$cyl"], d["mtcars$mpg"])
    for alt in ALTS:
        test("mtcars cyl/mpg, Kendall, exact asked", "R", s, method="kendall", exact="yes", alternative=alt)
        test("mtcars cyl/mpg, Spearman, exact asked", "R", s, method="spearman", exact="yes", alternative=alt)
    test("mtcars cyl/mpg, Spearman, asymptotic, continuity", "R", s, method="spearman", exact="no",
         continuity=True, alternative="less")
    test("mtcars cyl/mpg, Kendall, scipy exact asked", "scipy", s, method="kendall", exact="yes")
    test("mtcars cyl/mpg, tau-b, scipy asymptotic", "scipy", s, method="kendall", exact="no")
    test("mtcars cyl/mpg, tau-c", "scipy", s, method="kendall", variant="c")
    test("mtcars cyl/mpg, tau-c, asymptotic, less", "scipy", s, method="kendall", variant="c", exact="no",
         alternative="less")

    # Missing values: airquality Ozone/Temp (37 Ozone missing).
    s = sample("airquality Ozone, Temp", d["airquality$Ozone"], d["airquality$Temp"])
    test("airquality Ozone/Temp, Kendall, R's default (pairs with NA dropped)", "R", s, method="kendall")
    test("airquality Ozone/Temp, Spearman, R's default", "R", s, method="spearman", alternative="greater")
    test("airquality Ozone/Temp, Pearson", "R", s, method="pearson")
    test("airquality Ozone/Temp, Kendall, na.fail", "R", s, method="kendall", missing="raise")
    test("airquality Ozone/Temp, Kendall, scipy omit", "scipy", s, method="kendall", missing="complete")
    test("airquality Ozone/Temp, Spearman, scipy omit", "scipy", s, method="spearman", missing="complete")
    test("airquality Ozone/Temp, Kendall, scipy propagate", "scipy", s, method="kendall", missing="propagate")
    test("airquality Ozone/Temp, Spearman, scipy propagate", "scipy", s, method="spearman", missing="propagate")
    test("airquality Ozone/Temp, Spearman, scipy raise", "scipy", s, method="spearman", missing="raise")
    s = sample("small with missing", [1, 2, None, 4, 5, 6, 7], [2, 1, 4, None, 3, 6, 7])
    for method in ("kendall", "spearman"):
        test("small with missing, %s, R's default" % method, "R", s, method=method)
        test("small with missing, %s, na.fail" % method, "R", s, method=method, missing="raise")
        for pol in ("propagate", "raise", "complete"):
            test("small with missing, %s, scipy %s" % (method, pol), "scipy", s, method=method, missing=pol)
    test("small with missing, Pearson, R's default", "R", s, method="pearson")
    test("small with missing, Pearson, scipy (pearsonr refuses NaN)", "scipy", s, method="pearson", missing="raise")

    # Infinite values are ranked.
    s = sample("infinities of both signs", [1, 2, "Inf", 4, 5, "-Inf", 7], [1, 3, 2, 5, 4, 6, 0])
    for method in ("kendall", "spearman"):
        test("infinities of both signs, %s, R's default" % method, "R", s, method=method)
        test("infinities of both signs, %s, asymptotic" % method, "R", s, method=method, exact="no")
    s = sample("tied infinities", [1, 2, "Inf", 4, 5, "Inf"], [1, 3, 2, 5, 4, 6])
    test("tied infinities, Kendall, R's default", "R", s, method="kendall")
    test("tied infinities, Kendall, scipy", "scipy", s, method="kendall")
    test("tied infinities, Spearman, scipy", "scipy", s, method="spearman")
    s = sample("one infinity", [1, 2, "Inf", 4, 5, 6], [1, 3, 2, 5, 4, 6])
    test("one infinity, Kendall, scipy (exact)", "scipy", s, method="kendall")
    test("one infinity, Spearman, R's default", "R", s, method="spearman")

    # Pearson: the Fisher-z interval.
    s = sample("pearson n=4", [1, 2, 3, 5], [2, 1, 4, 4])
    for level in (0.95, 0.9):
        for alt in ALTS:
            test("n=4, Pearson, conf.level %g" % level, "R", s, method="pearson", alternative=alt, conf_level=level)
            test("n=4, Pearson, conf.level %g" % level, "scipy", s, method="pearson", alternative=alt,
                 conf_level=level)
    s = sample("pearson n=3", [1, 2, 3], [2, 1, 5])
    test("n=3, Pearson (R: no interval)", "R", s, method="pearson")
    test("n=3, Pearson (scipy: the interval is [-1, 1])", "scipy", s, method="pearson",
         note="scipy gives the interval [-1, 1] at n = 3 where R gives none")
    s = sample("women height, weight", d["women$height"], d["women$weight"])
    for alt in ALTS:
        test("women, Pearson, conf.level 0.95", "R", s, method="pearson", alternative=alt)
        test("women, Pearson, conf.level 0.9", "R", s, method="pearson", alternative=alt, conf_level=0.9)
    test("women, Pearson", "scipy", s, method="pearson")
    test("women, Pearson, conf.level 0.9, less", "scipy", s, method="pearson", conf_level=0.9, alternative="less")
    s2 = sample("faithful eruptions, waiting", d["faithful$eruptions"], d["faithful$waiting"])
    test("faithful, Pearson", "R", s2, method="pearson")
    test("faithful, Pearson, conf.level 0.9, greater", "R", s2, method="pearson", conf_level=0.9, alternative="greater")
    test("faithful, Pearson", "scipy", s2, method="pearson")
    test("faithful, Pearson, conf.level 0.9, greater", "scipy", s2, method="pearson", conf_level=0.9,
         alternative="greater")
    test("faithful, Kendall (ties)", "R", s2, method="kendall")
    test("faithful, Spearman (ties)", "R", s2, method="spearman", continuity=True)

    # Monotone data: women (untied, increasing).
    for alt in ALTS:
        test("women, Kendall, R's default (exact)", "R", s, method="kendall", alternative=alt)
        test("women, Spearman, R's default (AS 89)", "R", s, method="spearman", alternative=alt)
        test("women, Kendall, scipy's auto (exact)", "scipy", s, method="kendall", alternative=alt)
    test("women, Kendall, asymptotic", "R", s, method="kendall", exact="no")
    test("women, Spearman, asymptotic", "R", s, method="spearman", exact="no")
    test("women, Spearman, scipy", "scipy", s, method="spearman")
    test("women, Kendall, scipy asymptotic", "scipy", s, method="kendall", exact="no")
    s = sample("line", list(range(1, 11)), [2 * v + 1 for v in range(1, 11)])
    test("a straight line, Pearson", "R", s, method="pearson")
    test("a straight line, Pearson", "scipy", s, method="pearson")

    # Two pairs.
    s = sample("two pairs", [1, 2], [2, 1])
    for method in ("kendall", "spearman"):
        test("n=2, %s, R's default (exact)" % method, "R", s, method=method)
        test("n=2, %s, asymptotic" % method, "R", s, method=method, exact="no")
        test("n=2, %s, scipy" % method, "scipy", s, method=method)
    test("n=2, Pearson", "R", s, method="pearson")
    test("n=2, Pearson", "scipy", s, method="pearson",
         note="R refuses Pearson's test below 3 pairs; scipy gives r = -1, p = 1 and the interval [-1, 1]")

    # A constant column.
    s = sample("constant x", [2.5] * 6, [1, 3, 2, 5, 4, 6])
    for method in ("kendall", "spearman", "pearson"):
        test("constant x, %s" % method, "R", s, method=method)
        test("constant x, %s" % method, "scipy", s, method=method)
    s = sample("constant y", [1, 3, 2, 5, 4, 6], [7] * 6)
    test("constant y, Kendall, asymptotic", "R", s, method="kendall", exact="no")
    test("constant y, Spearman", "scipy", s, method="spearman")

    # int64 values beyond 2^53: distinct as integers, tied as doubles.
    x = [2**53 + i for i in range(10)]
    s = sample("int64 beyond 2^53", x, list(range(10)), int64=True)
    test("int64 beyond 2^53, Kendall, scipy's auto", "scipy", s, method="kendall")["int64_only"] = True
    test("int64 beyond 2^53, Kendall, scipy asymptotic", "scipy", s, method="kendall", exact="no")["int64_only"] = True
    test("int64 beyond 2^53, Spearman, scipy", "scipy", s, method="spearman")["int64_only"] = True
    s = sample("int64 beyond 2^53, reversed", [2**53 + 9 - i for i in range(10)], [3, 1, 2, 4, 5, 6, 7, 8, 9, 10], int64=True)
    test("int64 beyond 2^53 reversed, Kendall, scipy's auto", "scipy", s, method="kendall")["int64_only"] = True

    # Matrices.
    mt = ["mpg", "cyl", "disp", "hp", "drat"]
    table("mtcars[, 1:5]", mt, [d["mtcars$" + c] for c in mt])
    table("mtcars[, 1:3]", mt[:3], [d["mtcars$" + c] for c in mt[:3]])
    table("mtcars[, c(\"hp\", \"drat\", \"wt\")]", ["hp", "drat", "wt"], [d["mtcars$" + c] for c in ("hp", "drat", "wt")])
    aq = ["Ozone", "Solar.R", "Wind", "Temp"]
    table("airquality[, 1:4]", aq, [d["airquality$" + c] for c in aq])
    for method in ("kendall", "spearman", "pearson"):
        matrix("cor(mtcars[, 1:5]), %s" % method, "R", "mtcars[, 1:5]", method=method)
        matrix("airquality, %s, pairwise" % method, "R", "airquality[, 1:4]", method=method, missing="pairwise")
    for method in ("kendall", "pearson"):
        matrix("cor(x, y) of two data frames, %s" % method, "R", "mtcars[, 1:3]",
               "mtcars[, c(\"hp\", \"drat\", \"wt\")]", method=method)
        matrix("airquality, %s, complete.obs" % method, "R", "airquality[, 1:4]", method=method, missing="complete")
    matrix("airquality, spearman, everything (NA propagates)", "R", "airquality[, 1:4]", method="spearman")
    matrix("airquality, pearson, all.obs", "R", "airquality[, 1:4]", method="pearson", missing="raise")
    matrix("spearmanr of mtcars[, 1:5]", "scipy", "mtcars[, 1:5]", method="spearman")
    matrix("spearmanr of mtcars[, 1:5], greater", "scipy", "mtcars[, 1:5]", method="spearman", alternative="greater")
    matrix("spearmanr of airquality, omit (pairwise in scipy)", "scipy", "airquality[, 1:4]", method="spearman",
           missing="pairwise",
           note="scipy's nan_policy='omit' on a 2-D array drops missing values pair by pair (R's pairwise.complete.obs), not whole rows")
    matrix("spearmanr of airquality, propagate", "scipy", "airquality[, 1:4]", method="spearman")


ABOUT = {
    "what": "Correlation tests (cor.test() in R, scipy.stats' kendalltau / spearmanr / pearsonr in Python, depreport with R's defaults) and correlation matrices (cor() in R, spearmanr of a 2-D array in scipy). Each case's expected values are what its peer gave: base R %s or scipy %s, written by make_correlation_tests.py. Every case spells every option out, so every host can run every case whichever peer's defaults it follows." ,
    "values": "Inputs and outputs: a JSON number; null is NA/NaN (a missing input, a NaN output); the strings \"Inf\" and \"-Inf\" are the infinities. A sample with \"int64\": true holds integers beyond 2^53 that must be handed over as int64 (the cases using it say \"int64_only\": true: a host without 64-bit integers, R, skips them).",
    "samples": "name -> {x, y}: the pairs of the test cases, x[i] with y[i].",
    "tables": "name -> {names, columns}: the columns of a matrix case, named as in R (the table's key is the R expression it was taken from).",
    "case": {
        "label": "what the case shows (not unique: the options tell apart the cases of one label)",
        "kind": "\"test\" (one test of x against y) or \"matrix\" (every column of a against every column of b, or of a against itself when b is null)",
        "peer": "\"R\" or \"scipy\": who gave the expected values",
        "call": "the peer's call that gave them",
        "sample / a / b": "the sample (test) or the tables (matrix)",
        "options": {
            "method": "kendall | spearman | pearson",
            "alternative": "two_sided | less | greater (R two.sided / scipy two-sided)",
            "exact": "auto_r (cor.test's exact = NULL: Kendall exact when n < 50, Spearman's AS 89 when n <= 1290, the t approximation from 1291 on) | auto_scipy (kendalltau method='auto': exact when n <= 33 or the score is one step from its extreme; spearmanr never) | yes (exact = TRUE / method='exact'; R's Spearman still takes the t approximation from 1291 pairs on) | no (exact = FALSE / method='asymptotic'; spearmanr's t)",
            "variant": "b | c (scipy's tau-c; R has only b)",
            "continuity": "cor.test(continuity = ); scipy never corrects",
            "missing": "propagate (scipy nan_policy='propagate', cor()'s use = \"everything\") | raise ('raise', na.action = na.fail, use = \"all.obs\") | complete (R's cor.test drops the incomplete pairs, scipy 'omit', use = \"complete.obs\": the rows complete in every column) | pairwise (use = \"pairwise.complete.obs\"; scipy's 2-D 'omit')",
            "conf_level": "Pearson's interval"
        },
        "int64_only": "present and true when the sample must travel as int64",
        "note": "an oddity of the peer the case shows",
        "tolerance": "present when the case's own tolerances replace the file's for some fields, with the reason (why); unchecked: fields not to compare"
    },
    "expect_test": {
        "estimate": "tau-b (or tau-c), rho, r",
        "p_value": "the p-value",
        "statistic": "R only: cor.test()'s statistic, named by statistic_kind: z (Kendall asymptotic, continuity-corrected when asked), T (Kendall exact: concordant pairs), S (Spearman: (n^3 - n)(1 - rho)/6), t (Pearson)",
        "df": "R only: Pearson's n - 2; null otherwise",
        "conf_int": "Pearson only: [low, high] at conf_level (one-sided: open at -1 or 1); null: no interval (R at n = 3); [null, null]: R's NA interval of a constant column",
        "n": "the pairs used (the complete pairs); absent where missing values propagate",
        "warnings": "the peer's warnings as codes: ties_not_exact (R: \"Cannot compute exact p-value with ties\"; the asymptotic p-value is given), constant (R: \"the standard deviation is zero\"; scipy: ConstantInputWarning), nans_produced (R's pt() on 0 degrees of freedom: Spearman, asymptotic, n = 2)",
        "error": "null, or the peer's error as a code: ties_exact (scipy method='exact' on ties: ValueError), missing (R na.fail / all.obs, scipy nan_policy='raise' and pearsonr on NaN), too_few (R: \"not enough finite observations\", Pearson with n < 3). An error case has no other expected value.",
        "p_value_exact": "present where R's exact Kendall p-value is off (an upper tail taken as 1 minus the lower one loses every digit below 1e-16, even going negative; from 171 pairs on R gives NaN): the exact value from the permutation counts in rational arithmetic. When present, a host compares its p-value with p_value_exact, not with p_value (R's own, kept for the record)",
        "absent": "a field absent from expect is not checked (scipy's cases have no statistic or df)"
    },
    "expect_matrix": {
        "estimate": "rows: the columns of a, in order; entries: the columns of b (or a)",
        "p_value": "scipy only, same layout",
        "p_value_skip_diagonal": "true where scipy's diagonal p-values are rounding noise (computed from a correlation of 1 - 2^-52 or so): do not check the diagonal"
    },
    "comparison": "|got - expected| <= abs + rel * |expected| with the file's tolerance for the field (or the case's); NaN matches only NaN (null), an infinity only itself."
}

TOLERANCE = {
    "estimate": {"rel": 1e-12, "abs": 1e-15},
    "statistic": {"rel": 1e-12, "abs": 1e-12},
    "conf_int": {"rel": 1e-12, "abs": 1e-15},
    "p_value": {"rel": 1e-9, "abs": 0},
}


NOISE = {
    ("R", "women, Spearman, asymptotic", "spearman", "no"):
        (1e-99, "R's rho is 1 - 2^-52 here (the Pearson correlation of the ranks, rounded), so its t is finite and its p-value 3.5e-101; with rho exactly 1, t is infinite and p is 0"),
    ("R", "a straight line, Pearson", "pearson", "auto_r"):
        (1e-60, "R's r is 1 - 2^-52 (rounding), so t is 1.3e8 and p 1e-62; with r exactly 1, t is infinite and p is 0", ["statistic"]),
    ("scipy", "a straight line, Pearson", "pearson", "no"):
        (1e-60, "scipy's r rounds to 1 exactly (p 0); a host whose r is 1 - 2^-52 gets a p-value near 1e-62"),
}


def main():
    build()
    r_cases = [c for c in CASES if c["peer"] == "R"]
    results = run_r([r_request(c) for c in r_cases])
    for c, r in zip(r_cases, results):
        c["call"] = r_call_text(c)
        c["expect"] = r_expect(c, r)
    for c in CASES:
        if c["peer"] == "scipy":
            c["call"] = scipy_call_text(c)
            c["expect"] = scipy_expect(c)
            if c["kind"] == "matrix" and c["expect"].get("p_value"):
                c["expect"]["p_value_skip_diagonal"] = True
    # R's exact Kendall tails: an upper one is 1 - P(T <= T_obs - 1), which loses everything
    # below 1e-16 (even going negative); from 171 pairs on R's counts overflow and p is NaN.
    for c in r_cases:
        e = c["expect"]
        if e.get("statistic_kind") == "T" and e["statistic"] is not None:
            n = e["n"]
            truth = float(kendall_exact_p(int(round(e["statistic"])), n, c["options"]["alternative"]))
            if e["p_value"] is None:
                e["p_value_exact"] = truth
                c["note"] = "R's exact Kendall p-value is NaN from 171 pairs on (its permutation counts overflow a double); p_value_exact is the exact value"
            elif abs(e["p_value"] - truth) > 1e-9 * truth:
                e["p_value_exact"] = truth
                c["note"] = "R takes this upper tail as 1 - P(T <= T_obs - 1) and loses the digits below 1e-16 (R: %.3g); p_value_exact is the exact value" % e["p_value"]
    # Where a peer's own rounding of a perfect correlation (1 - 2^-52 for 1) is all that makes
    # a tiny p-value or a huge statistic, a host may round the other way.
    for c in CASES:
        why = NOISE.get((c["peer"], c["label"], c["options"]["method"], c["options"]["exact"]))
        if why:
            c["tolerance"] = {"p_value": {"rel": 1e-9, "abs": why[0]}, "why": why[1]}
            if len(why) > 2:
                c["tolerance"]["unchecked"] = why[2]
    order = ["label", "kind", "peer", "call", "sample", "a", "b", "options", "int64_only", "note",
             "tolerance", "expect"]
    cases = [{k: c[k] for k in order if k in c} for c in CASES]
    about = dict(ABOUT)
    rv = subprocess.run(["Rscript", "-e", "cat(R.version.string)"], capture_output=True, text=True).stdout
    about["what"] = about["what"] % (rv.replace("R version ", ""), scipy.__version__)
    lines = ["{", ' "about": ' + json.dumps(about, indent=1).replace("\n", "\n ") + ",",
             ' "tolerance": ' + json.dumps(TOLERANCE) + ",", ' "samples": {']
    lines += [" " + json.dumps(k) + ": " + json.dumps(v) + "," for k, v in SAMPLES.items()]
    lines[-1] = lines[-1][:-1]
    lines += [" },", ' "tables": {']
    lines += [" " + json.dumps(k) + ": " + json.dumps(v) + "," for k, v in TABLES.items()]
    lines[-1] = lines[-1][:-1]
    lines += [" },", ' "cases": [']
    lines += ["  " + json.dumps(c, allow_nan=False) + "," for c in cases]
    lines[-1] = lines[-1][:-1]
    lines += [" ]", "}"]
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    kinds = {}
    for c in cases:
        k = (c["kind"], c["peer"], c["options"]["method"])
        kinds[k] = kinds.get(k, 0) + 1
    print(OUT, os.path.getsize(OUT), "bytes,", len(cases), "cases")
    for k, v in sorted(kinds.items()):
        print(" ", *k, v)


if __name__ == "__main__":
    main()
