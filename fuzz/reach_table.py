#!/usr/bin/env python3
"""Prints, as Markdown tables, the path each replay input takes: the sizes and the vector
forms it reaches, as the targets name them under the replay main's --reach switch.

    fuzz/reach_table.py BUILD_DIR [TARGET ...]

BUILD_DIR is a build with the tests (its fuzz/replay_<export> programs). The forms listed are
those that run on the machine and build it runs on: build/avx512-emulated names the AVX-512
forms as well. docs/fuzzing.md holds its output for that build.
"""
import os
import subprocess
import sys

TARGETS = ["cumulon", "empircop", "rho_EC", "tau_EC", "jointDensity", "get2peaks",
           "interpcopR", "inverseDerivPhiBB", "kreg"]


def reaches(build, target):
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", target)
    replay = os.path.join(build, "fuzz", f"replay_{target}")
    out = subprocess.run([replay, "--reach", corpus], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        # An export's message without a newline (kreg's kernel error) may precede it.
        if "input: " in line:
            name = line[line.index("input: ") + len("input: "):]
            rows.append([name, []])
        elif line.startswith("reach: ") and rows:
            rows[-1][1].append(line[len("reach: "):])
    return rows


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for target in argv[2:] or TARGETS:
        print(f"### {target}\n\n| seed | reach |\n| --- | --- |")
        for name, what in reaches(argv[1], target):
            print(f"| `{name}` | {'; '.join(what) or '(decoded only)'} |")
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
