"""Which separator the reader takes when none is given: the one that splits every line after
the first alike and the header into as many fields or one fewer (R's row names), else the one
most frequent on the first line. Headers one field longer and one field shorter than the
rows, with names that hold the other separators."""
import json

import pytest

ROW_NAMES = "the header has one name fewer than the rows"

# (content, extra arguments, (first name, second name, note) or the error message)
CASES = [
    pytest.param("lo;w,hi;gh\nr1,1,2\nr2,3,4\nr3,5,6\nr4,2,9\n", [],
                 ("lo;w", "hi;gh", ROW_NAMES), id="comma, header one shorter, names with ;"),
    pytest.param("x\ty,z\n1\t2\t3\n4\t5\t6\n7\t8\t1\n2\t1\t0\n", [],
                 ("x", "y,z", "fields separated by tab (detected)"),
                 id="tab, header one shorter, a name with ,"),
    pytest.param("len,cm;wid\tth\n1,5;2,5\n3,0;4,25\n2,5;1,0\n4,0;3,5\n", ["--decimal", ","],
                 ("len,cm", "wid\tth", "fields separated by ';' (detected)"),
                 id="semicolon with decimal comma, names with , and tab"),
    pytest.param("p,x;q\tr\nr1;2;1\nr2;5;3\nr3;1;4\nr4;3;2\n", ["--decimal", ","],
                 ("p,x", "q\tr", ROW_NAMES),
                 id="semicolon with decimal comma, header one shorter"),
    # One field longer: no separator splits the lines alike, so the first line's most
    # frequent one is taken, and the rows are then too short for that header.
    pytest.param("a;b,c;d,e;f\n1,2\n3,4\n5,6\n", [], "this row has 1 field, the first row has 4",
                 id="header one longer, more semicolons in it than commas"),
    pytest.param("len,cm;wid\tth;extra\n1,5;2,5\n3,0;4,25\n2,5;1,0\n", ["--decimal", ","],
                 "this row has 2 fields, the first row has 3",
                 id="semicolon with decimal comma, header one longer"),
]


@pytest.mark.parametrize("content,args,expected", CASES)
def test_separator_detection_with_uneven_headers(depreport, tmp_path, content, args, expected):
    path = tmp_path / "data.csv"
    path.write_bytes(content.encode())
    proc = depreport("--format", "json", "--quiet-libs", *args, path)
    if isinstance(expected, str):
        assert proc.returncode != 0
        assert expected in proc.stderr
        return
    assert proc.returncode == 0, proc.stderr
    data = json.loads(proc.stdout)["data"]
    first, second, note = expected
    assert (data["first"], data["second"]) == (first, second)
    assert data["n"] == content.count("\n") - 1
    assert any(note in n for n in data["notes"]), data["notes"]
