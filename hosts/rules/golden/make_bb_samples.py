"""Writes bb_samples.json: small seeded samples of each BB family, with their Kendall's tau
and tail coefficients, as the host core gives them. Both the Python and the R package's
tests read the file, so it holds them to drawing the same sample for the same seed.

    /usr/bin/python3 make_bb_samples.py   (with the libraries found as the package finds them)

Regenerate only when the simulation itself changes (bb_simulation.cpp): the file records the
sample a seed stands for.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))

from cumulon import bb  # noqa: E402

# One case per family, parameters inside each family's well-behaved range; a seed above
# 2^32 so that both halves of the 64-bit seed matter, and one that is 0.
CASES = [("BB1", 1.5, 1.0, 42), ("BB2", 1.0, 1.0, 7), ("BB3", 1.0, 1.5, 0),
         ("BB6", 1.5, 2.0, 2**40 + 3), ("BB7", 1.0, 1.5, 123456789)]
N = 6

cases = []
for family, delta, theta, seed in CASES:
    uv = bb.rvs(N, family, delta, theta, random_state=seed)
    tails = bb.tail_dependence(family, delta, theta)
    cases.append({"family": family, "delta": delta, "theta": theta, "seed": seed, "n": N,
                  "u": [float(x) for x in uv[:, 0]], "v": [float(x) for x in uv[:, 1]],
                  "tau": bb.kendall_tau(family, delta, theta),
                  "lower": tails.lower, "upper": tails.upper})

about = ("Seeded samples of the BB families from the host core (make_bb_samples.py): rvs / "
         "rbb with this family, delta, theta, seed and n give exactly u and v (doubles "
         "printed to round-trip); tau, lower, upper are the family's Kendall's tau and tail "
         "coefficients. Seeds are 64-bit; every one here is below 2^53, so R holds it "
         "exactly as a double.")
with open(os.path.join(HERE, "bb_samples.json"), "w", encoding="utf-8") as f:
    json.dump({"about": about, "cases": cases}, f, indent=1)
    f.write("\n")
