"""The JSON report's histogram edges and a one-point regression grid, bit for bit, with data
at the ends of the double range and among the subnormals."""
import json
import math
import struct

import pytest

MAX = 1.7976931348623157e308


def bits(values):
    return [struct.pack("<d", v).hex() for v in values]


def edges(values, k):
    """The edges as the report defines them: k equal bins from the smallest value, in this
    order of operations; a constant column gets a range one unit wide around its value."""
    a, b = min(values), max(values)
    if not b > a:
        a, b = a - 0.5, b + 0.5
    e = []
    for m in range(k):
        v = a + (b - a) * m / k
        if not math.isfinite(v):  # the width in halves, added twice
            half = (b / 2 - a / 2) / k * m
            v = (a + half) + half
        e.append(v)
    e[0] = a
    return e


# (first column, bins); the second column is 1, 2, 3, ...
CASES = [
    pytest.param([MAX, math.nextafter(MAX, 0), math.nextafter(math.nextafter(MAX, 0), 0)], 3,
                 id="the largest doubles"),
    pytest.param([-MAX, math.nextafter(-MAX, 0), -MAX], 5, id="the most negative doubles"),
    pytest.param([-1e300, -3e299, -7.5e299], 7, id="large negative"),
    pytest.param([MAX, MAX, MAX], 4, id="constant at the largest double"),
    pytest.param([5e-324, 1e-323, -5e-324, 0.0], 3, id="subnormals around zero"),
    pytest.param([0.1, 0.7, 0.3, 2.9, 1.3], 7, id="edges that round"),
]


@pytest.mark.parametrize("first,bins", CASES)
def test_histogram_edges_and_the_one_point_grid_bit_for_bit(depreport, tmp_path, first, bins):
    path = tmp_path / "data.csv"
    path.write_text("x,y\n" + "".join(f"{v!r},{i + 1}\n" for i, v in enumerate(first)))
    proc = depreport("--format", "json", "--quiet-libs", "--bins", bins, "--grid", 1, "--h",
                     "1e308", path, check_rc=0)
    report = json.loads(proc.stdout)
    assert bits(report["histogram"]["edges_first"]) == bits(edges(first, bins))
    assert bits([report["histogram"]["top_first"]]) == bits([max(first)])
    # One grid point: the middle of the range, halved before the sum so that it stays finite
    # at the ends of the double range.
    points = report["regression"]["points"]
    assert len(points) == 1
    assert bits(points[0]["x"]) == bits([min(first) / 2 + max(first) / 2])


# Where (b - a) * m overflows though the edge itself lies inside the range (a column spanning
# more than the double range's width, or one whose width times m does), the edges stay finite,
# rising, and are the reference's bits.
@pytest.mark.parametrize("first", [[-MAX, MAX, 0.0], [-MAX, -MAX / 3, -1e300]],
                         ids=["spanning the range", "width times m past the range"])
def test_histogram_edges_where_the_width_overflows(depreport, tmp_path, first):
    path = tmp_path / "data.csv"
    path.write_text("x,y\n" + "".join(f"{v!r},{i + 1}\n" for i, v in enumerate(first)))
    proc = depreport("--format", "json", "--quiet-libs", "--bins", 7, path, check_rc=0)
    found = json.loads(proc.stdout)["histogram"]["edges_first"]
    assert all(isinstance(e, float) and math.isfinite(e) for e in found), found
    assert found == sorted(found)
    assert bits(found) == bits(edges(first, 7))
