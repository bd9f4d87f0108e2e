"""Reads correlation_tests.json as a host would and re-derives its expectations with numpy and
scipy alone: every scipy case by calling scipy again; the R cases wherever scipy or a
closed form gives the same quantity (estimates, Kendall's S, z and exact tails, Spearman's
S and its t approximation with R's continuity correction, Spearman's exact tails by
enumeration for n <= 9, Pearson's t and interval, the matrices pair by pair). Spearman's
AS 89 p-values (10 <= n < 1290) have no second source here and are not re-derived.
Run from anywhere with Debian's Python:
    /usr/bin/python3 check_correlation_tests.py
It prints each disagreement and ends with 'N passed, N failed'; not part of CI.
"""
import itertools
import json
import math
import os
import sys
import warnings

import numpy as np
import scipy.stats as st

HERE = os.path.dirname(os.path.abspath(__file__))
G = json.load(open(os.path.join(HERE, "correlation_tests.json")))
TOL = G["tolerance"]
passed = failed = 0


def dec(v):
    if v is None:
        return math.nan
    if isinstance(v, str):
        return {"Inf": math.inf, "-Inf": -math.inf}[v]
    return v


def column(sample, which):
    vals = sample[which]
    if sample.get("int64"):
        return np.array(vals, dtype=np.int64)
    return np.array([dec(v) for v in vals], dtype=float)


def close(got, want, tol):
    got, want = float(got), float(want)
    if math.isnan(want) or math.isnan(got):
        return math.isnan(want) and math.isnan(got)
    if math.isinf(want) or math.isinf(got):
        return got == want
    return abs(got - want) <= tol["abs"] + tol["rel"] * abs(want)


def check(case, field, got, want):
    global passed, failed
    tol = dict(TOL.get(field, TOL["estimate"]))
    t = case.get("tolerance", {})
    if field in t.get("unchecked", []):
        return
    tol.update(t.get(field, {}))
    ok = close(got, dec(want) if not isinstance(want, float) else want, tol)
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL %-60s %-12s got %.17g want %r  [%s]" % (case["label"][:60], field, float(got), want,
                                                            " ".join("%s=%s" % kv for kv in case["options"].items())))


def flag(case, ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL %-60s %s  [%s]" % (case["label"][:60], what,
                                    " ".join("%s=%s" % kv for kv in case["options"].items())))


def tail_normal(z, alt):
    if alt == "two_sided":
        return 2 * st.norm.sf(abs(z))
    return st.norm.sf(z) if alt == "greater" else st.norm.cdf(z)


def tail_t(t, df, alt):
    if alt == "two_sided":
        return 2 * st.t.sf(abs(t), df)
    return st.t.sf(t, df) if alt == "greater" else st.t.cdf(t, df)


def kendall_s_and_var(x, y):
    n = len(x)
    s = 0
    for i in range(n):
        s += int(np.sum(np.sign(x[i] - x[i + 1:]) * np.sign(y[i] - y[i + 1:])))
    def ties(v):
        _, c = np.unique(v, return_counts=True)
        return c[c > 1].astype(float)
    tx, ty = ties(x), ties(y)
    v0 = n * (n - 1) * (2 * n + 5)
    vt = np.sum(tx * (tx - 1) * (2 * tx + 5)); vu = np.sum(ty * (ty - 1) * (2 * ty + 5))
    v1 = np.sum(tx * (tx - 1)) * np.sum(ty * (ty - 1)) / (2 * n * (n - 1))
    v2 = np.sum(tx * (tx - 1) * (tx - 2)) * np.sum(ty * (ty - 1) * (ty - 2)) / (9 * n * (n - 1) * (n - 2))
    return s, (v0 - vt - vu) / 18 + v1 + v2


SPEARMAN_EXACT = {}


def spearman_exact(s, n, alt):
    """R's exact Spearman tails for n <= 9, by enumerating the permutations."""
    if n not in SPEARMAN_EXACT:
        base = np.arange(n)
        d = np.array([np.sum((base - np.array(p)) ** 2) for p in itertools.permutations(range(n))])
        SPEARMAN_EXACT[n] = d
    d = SPEARMAN_EXACT[n]
    lower = np.mean(d <= s + 1e-7)   # P(S <= s)
    upper = np.mean(d >= s - 1e-7)   # P(S >= s)
    if alt == "greater":
        return lower
    if alt == "less":
        return upper
    return min(1.0, 2 * (upper if s > (n ** 3 - n) / 6 else lower))


def scipy_test(case, x, y):
    o = case["options"]
    alt = {"two_sided": "two-sided"}.get(o["alternative"], o["alternative"])
    pol = {"complete": "omit", "pairwise": "omit"}.get(o["missing"], o["missing"])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            if o["method"] == "kendall":
                m = {"auto_scipy": "auto", "yes": "exact", "no": "asymptotic"}[o["exact"]]
                r = st.kendalltau(x, y, method=m, variant=o["variant"], nan_policy=pol, alternative=alt)
                out = (r.statistic, r.pvalue, None)
            elif o["method"] == "spearman":
                r = st.spearmanr(x, y, nan_policy=pol, alternative=alt)
                out = (r.statistic, r.pvalue, None)
            else:
                r = st.pearsonr(x, y, alternative=alt)
                ci = r.confidence_interval(o["conf_level"])
                out = (r.statistic, r.pvalue, (ci.low, ci.high))
            err = None
        except ValueError as e:
            out, err = None, str(e)
    return out, err, [w for w in caught if issubclass(w.category, st.ConstantInputWarning)]


def check_scipy_case(case):
    global passed, failed
    s = G["samples"][case["sample"]]
    x, y = column(s, "x"), column(s, "y")
    e = case["expect"]
    out, err, const = scipy_test(case, x, y)
    if e.get("error"):
        flag(case, err is not None, "expected error " + e["error"])
        return
    check(case, "estimate", out[0], e["estimate"])
    check(case, "p_value", out[1], e["p_value"])
    if out[2] is not None:
        check(case, "conf_int", out[2][0], e["conf_int"][0])
        check(case, "conf_int", out[2][1], e["conf_int"][1])
    flag(case, bool(const) == ("constant" in e["warnings"]), 'bool(const) == ("constant" in e["warnings"])')


def check_r_case(case):
    global passed, failed
    o = case["options"]; e = case["expect"]
    s = G["samples"][case["sample"]]
    x, y = column(s, "x"), column(s, "y")
    keep = ~(np.isnan(x) | np.isnan(y))
    if e.get("error"):
        flag(case, {"missing": not keep.all() and o["missing"] == "raise", "too_few": keep.sum() < 3}[e["error"]], "the error")
        return
    x, y = x[keep], y[keep]
    if o["method"] != "pearson":
        # Ranks, with infinities as values: scipy's rankdata (and so kendalltau and spearmanr)
        # gives NaN when both signs of infinity are present (its NaN check sums the values),
        # so the values are first mapped to order-preserving integer codes.
        x = st.rankdata(np.searchsorted(np.unique(x), x))
        y = st.rankdata(np.searchsorted(np.unique(y), y))
    n = len(x); alt = o["alternative"]
    check(case, "estimate", n, e["n"])
    if len(np.unique(x)) == 1 or len(np.unique(y)) == 1:
        flag(case, e["estimate"] is None and e["p_value"] is None and "constant" in e["warnings"], 'e["estimate"] is None and e["p_value"] is None and')
        return
    ties = len(np.unique(x)) < n or len(np.unique(y)) < n
    if o["method"] != "pearson":
        exact_wanted = {"yes": True, "no": False, "auto_r": n < 50 if o["method"] == "kendall" else True}[o["exact"]]
        flag(case, ("ties_not_exact" in e["warnings"]) == (ties and exact_wanted), '("ties_not_exact" in e["warnings"]) == (ties and e')
        exact = exact_wanted and not ties and (o["method"] == "kendall" or n <= 1290)
    if o["method"] == "kendall":
        tau = st.kendalltau(x, y).statistic
        check(case, "estimate", tau, e["estimate"])
        S, var = kendall_s_and_var(x, y)
        if exact:
            n0 = n * (n - 1) // 2
            check(case, "statistic", (S + n0) // 2, e["statistic"])
            p = st.kendalltau(x, y, method="exact", alternative={"two_sided": "two-sided"}.get(alt, alt)).pvalue
            check(case, "p_value", p, e.get("p_value_exact", e["p_value"]))
        else:
            if n < 3:
                flag(case, e["p_value"] is None, 'e["p_value"] is None')
                return
            z = (S - (np.sign(S) if o["continuity"] else 0)) / math.sqrt(var)
            check(case, "statistic", z, e["statistic"])
            check(case, "p_value", tail_normal(z, alt), e["p_value"])
    elif o["method"] == "spearman":
        rho = st.spearmanr(x, y).statistic
        check(case, "estimate", rho, e["estimate"])
        q = (n ** 3 - n) * (1 - rho) / 6
        check(case, "statistic", q, e["statistic"])
        if exact:
            if n <= 9:
                check(case, "p_value", spearman_exact(round(q), n, alt), e["p_value"])
            return  # AS 89: no second source
        if n < 3:
            flag(case, e["p_value"] is None, 'e["p_value"] is None')
            return
        # R's continuity correction: the denominator (n^3 - n) / 6 grows by 1, whatever the
        # sign of rho and the alternative.
        den = (n ** 3 - n) / 6 + (1 if o["continuity"] else 0)
        r = 1 - q / den
        check(case, "p_value", tail_t(r / math.sqrt((1 - r * r) / (n - 2)), n - 2, alt), e["p_value"])
    else:
        res = st.pearsonr(x, y, alternative={"two_sided": "two-sided"}.get(alt, alt))
        r = res.statistic
        check(case, "estimate", r, e["estimate"])
        check(case, "statistic", r * math.sqrt((n - 2) / (1 - r * r)), e["statistic"])
        check(case, "df", n - 2, e["df"])
        check(case, "p_value", res.pvalue, e["p_value"])
        if n >= 4:
            ci = res.confidence_interval(o["conf_level"])
            check(case, "conf_int", ci.low, e["conf_int"][0])
            check(case, "conf_int", ci.high, e["conf_int"][1])
        else:
            flag(case, e["conf_int"] is None, 'e["conf_int"] is None')


def check_matrix(case):
    global passed, failed
    o = case["options"]; e = case["expect"]
    a = G["tables"][case["a"]]
    b = G["tables"][case["b"]] if case["b"] else a
    A = [np.array([dec(v) for v in c]) for c in a["columns"]]
    B = [np.array([dec(v) for v in c]) for c in b["columns"]]
    if case["peer"] == "scipy":
        alt = {"two_sided": "two-sided"}.get(o["alternative"], o["alternative"])
        pol = {"pairwise": "omit", "complete": "omit"}.get(o["missing"], o["missing"])
        r = st.spearmanr(np.column_stack(A), nan_policy=pol, alternative=alt)
        for i in range(len(A)):
            for j in range(len(A)):
                check(case, "estimate", r.statistic[i, j], e["estimate"][i][j])
                if i != j:
                    check(case, "p_value", r.pvalue[i, j], e["p_value"][i][j])
        # scipy's 2-D omit is pairwise: each entry is the 1-D test on the pair's complete rows.
        if o["missing"] == "pairwise":
            for i in range(len(A)):
                for j in range(len(A)):
                    if i != j:
                        k = ~(np.isnan(A[i]) | np.isnan(A[j]))
                        check(case, "estimate", st.spearmanr(A[i][k], A[j][k]).statistic, e["estimate"][i][j])
        return
    if e.get("error"):
        flag(case, e["error"] == "missing" and any(np.isnan(c).any() for c in A + B), 'e["error"] == "missing" and any(np.isnan(c).any() ')
        return
    rows_all = np.all([~np.isnan(c) for c in A + B], axis=0)
    f = {"kendall": st.kendalltau, "spearman": st.spearmanr, "pearson": st.pearsonr}[o["method"]]
    for i, u in enumerate(A):
        for j, v in enumerate(B):
            k = {"complete": rows_all, "pairwise": ~(np.isnan(u) | np.isnan(v)),
                 "propagate": np.ones(len(u), bool)}[o["missing"]]
            if o["missing"] == "propagate" and case["b"] is None and i == j:
                want = 1.0   # R's cor() puts 1 on the diagonal even of a column with NA
            elif o["missing"] == "propagate" and (np.isnan(u).any() or np.isnan(v).any()):
                want = math.nan
            else:
                want = f(u[k], v[k]).statistic
            check(case, "estimate", want, e["estimate"][i][j])


for case in G["cases"]:
    if case["kind"] == "matrix":
        check_matrix(case)
    elif case["peer"] == "scipy":
        check_scipy_case(case)
    else:
        check_r_case(case)
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
