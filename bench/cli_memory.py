#!/usr/bin/python3
"""Peak memory and time of depreport against the size of its input file, measured with
/usr/bin/time -v on generated files of two shapes:

  wide    4 columns of normal numbers written with 15 significant digits (as R's write.csv
          writes doubles), about 72 bytes a row; the report uses 2 of them;
  narrow  2 short columns like Old Faithful's ("3.6,79"), about 11 bytes a row;

and, at the first size only, the shapes that test the reader rather than the analysis:

  wide-row     a header "x,y", two rows, then one row of commas as long as the file;
  wide-header  a header of one-letter names as long as the file, then two rows of numbers;
  columns      2000 columns of short numbers, as many rows as the size asks for;
  rows         the shortest rows two numbers can take ("3,7"), 4 bytes each, and a last row
               that is not a number: the run ends once the whole file is read, so its peak
               is the reader's own (the columns, 16 bytes a row: 4 times the file).

wide-row and rows end in an error (exit 1); the others report on their first two columns.

    /usr/bin/python3 bench/cli_memory.py [DEPREPORT] [MB ...]   (default build/release, 20 200)

Prints one line per file: its size, the peak resident set, their ratio and the wall time
(and the program's exit status when it is not 0).
The files are made in a temporary directory and removed afterwards.
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else "build/release/cli/depreport"
SIZES = [int(s) for s in sys.argv[2:]] or [20, 200]


def write(path, shape, megabytes):
    rng = np.random.default_rng(1)
    size = megabytes * 1_000_000
    if shape == "wide-row":
        with open(path, "wb") as f:
            f.write(b"x,y\n1,2\n2,1\n3" + b"," * size + b"\n")
        return
    if shape == "wide-header":
        with open(path, "wb") as f:
            f.write(b"a," * (size // 2) + b"b\n")
            for r in (1, 2):
                f.write(b",".join(b"%d" % ((i * r) % 7) for i in range(size // 2 + 1)) + b"\n")
        return
    if shape == "rows":
        with open(path, "w") as f:
            f.write("x,y\n")
            for start in range(0, size // 4, 1_000_000):
                x = rng.integers(0, 10, size=(min(1_000_000, size // 4 - start), 2))
                f.write("".join("%d,%d\n" % tuple(r) for r in x))
            f.write("x,1\n")
        return
    if shape == "columns":
        cols = 2000
        line = lambda r: ",".join("%d" % v for v in r) + "\n"
        with open(path, "w") as f:
            f.write(",".join("c%d" % k for k in range(cols)) + "\n")
            rows = size // (cols * 2)
            for start in range(0, rows, 500):
                x = rng.integers(0, 10, size=(min(500, rows - start), cols))
                f.write("".join(line(r) for r in x))
        return
    row_bytes = {"wide": 72, "narrow": 11}[shape]
    rows = megabytes * 1_000_000 // row_bytes
    with open(path, "w") as f:
        f.write("a,b,c,d\n" if shape == "wide" else "eruptions,waiting\n")
        for start in range(0, rows, 500_000):
            m = min(500_000, rows - start)
            if shape == "wide":
                x = rng.normal(size=(m, 4))
                x[:, 1] += x[:, 0]
                f.write("".join(",".join("%.15g" % v for v in r) + "\n" for r in x))
            else:
                x = np.round(rng.uniform(1.5, 5.2, m), 3)
                y = np.round(50 + 10 * x + rng.normal(0, 6, m), 1)
                f.write("".join("%g,%g\n" % p for p in zip(x, y)))


def measure(path):
    proc = subprocess.run(["/usr/bin/time", "-v", PROGRAM, path, "-q", "-f", "json", "-b", "1"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", proc.stderr)[1]) * 1024
    clock = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", proc.stderr)[1]
    seconds = sum(float(p) * 60 ** i for i, p in enumerate(reversed(clock.split(":"))))
    status = re.search(r"Exit status: (\d+)", proc.stderr)
    return peak, seconds, int(status[1]) if status else proc.returncode


with tempfile.TemporaryDirectory() as tmp:
    print(f"{'file':>16} {'size MB':>8} {'peak MB':>8} {'peak/size':>9} {'time s':>7}")
    runs = [(shape, mb) for shape in ("wide", "narrow") for mb in SIZES]
    runs += [(shape, SIZES[0]) for shape in ("wide-row", "wide-header", "columns", "rows")]
    for shape, mb in runs:
        path = os.path.join(tmp, f"{shape}{mb}.csv")
        write(path, shape, mb)
        size = os.path.getsize(path)
        peak, seconds, status = measure(path)
        print(f"{shape + str(mb):>16} {size / 1e6:8.1f} {peak / 1e6:8.0f} {peak / size:9.2f} "
              f"{seconds:7.2f}" + (f"  (exit {status})" if status else ""))
        os.remove(path)
