"""Files as people write them: R's write.csv(), write.csv2() and write.table(sep = "\\t"),
separators told from the first lines, decimal commas and missing-value spellings. A file in
one dialect must give exactly the report of the same data written plainly."""
import csv
import json
import pathlib

import pytest

# Written by R 4.2 (Debian 12):
#   Rscript -e 'write.csv(mtcars, "mtcars.csv"); write.csv2(mtcars, "mtcars_csv2.csv");
#               write.table(mtcars, "mtcars.tsv", sep = "\t");
#               write.csv(airquality, "airquality.csv", row.names = FALSE)'
DATA = pathlib.Path(__file__).parent / "data"
OPTS = ["-x", "1", "-y", "wt", "-r", "mpg", "-p", "qsec", "-b", "1.5", "-f", "json", "-q"]


def report(depreport, path, *args):
    j = json.loads(depreport(path, *args, check_rc=0).stdout)
    del j["data"]["source"]
    return j


@pytest.fixture
def plain_mtcars(tmp_path):
    """mtcars without its row names, as a plain CSV file."""
    with open(DATA / "mtcars.csv", newline="") as f:
        rows = [r[1:] for r in csv.reader(f)]
    path = tmp_path / "plain.csv"
    path.write_text("".join(",".join(r) + "\n" for r in rows))
    return path


@pytest.mark.parametrize("name,args,note", [
    ("mtcars.csv", [], "the first column has no name: it is read as row names"),
    ("mtcars_csv2.csv", ["--decimal", ","], "the first column has no name"),
    ("mtcars.tsv", [], "the header has one name fewer than the rows"),
])
def test_files_written_by_r_give_the_report_of_their_data(depreport, plain_mtcars, name, args,
                                                          note):
    got = report(depreport, DATA / name, *args, *OPTS)
    want = report(depreport, plain_mtcars, *OPTS)
    notes = got["data"].pop("notes")
    assert any(note in n for n in notes), notes
    assert want["data"].pop("notes") == []
    assert got["data"]["first"] == "mpg"  # column 1 is the first column holding data
    assert got == want
    text = depreport(DATA / name, *args, "-q", check_rc=0).stdout
    assert "Note: " + note in text and "n = 32 observations of mpg and cyl" in text


def test_r_missing_values_are_left_out_on_request(depreport):
    out = depreport(DATA / "airquality.csv", "--drop-incomplete", "-q", check_rc=0).stdout
    # R: nrow(na.omit(airquality[c("Ozone", "Solar.R")])) is 111.
    assert "n = 111 observations of Ozone and Solar.R" in out
    assert "42 incomplete rows left out (the first on line 6)" in out


# (id, content, arguments that read it, the same data written plainly with ',' and '.'; the
# plain file takes the arguments from -x on).
DIALECTS = [
    ("semicolons and decimal commas", b"x;y\n1,5;2\n-2,25;3\n4;1e-3\n", ["--decimal", ","],
     "x,y\n1.5,2\n-2.25,3\n4,1e-3\n"),
    ("headerless, semicolons and decimal commas", b"1,5;2\n2,5;3\n4;1\n",
     ["--decimal", ","], "1.5,2\n2.5,3\n4,1\n"),
    ("tabs, quoted text holding commas", b'x\ty\tnote\n1\t2\t"a, b; c"\n3\t5\t"d,e"\n4\t4\t""\n',
     [], "x,y\n1,2\n3,5\n4,4\n"),
    ("semicolons in a file of commas, quoted", b'x,y,note\n1,2,"a;b;c"\n3,5,x\n4,4,y\n', [],
     "x,y\n1,2\n3,5\n4,4\n"),
    ("--sep wins over what is seen", b"x,y;a;b\n1,2;1;5\n1,2;2;3\n1,2;3;4\n",
     ["--sep", ";", "-x", "a", "-y", "b"], "a,b\n1,5\n2,3\n3,4\n"),
    ("--na in place of NA", b"x,y\n1,2\n-999,3\n3,5\n.,1\n4,4\n",
     ["--na", "-999,.", "--drop-incomplete"], "x,y\n1,2\n3,5\n4,4\n"),
    ("N/A, NA, NaN and blanks are missing", b"x,y\n1,2\nN/A,3\n3,5\n2, NA \n4,4\n7,NaN\n8,\n",
     ["--drop-incomplete"], "x,y\n1,2\n3,5\n4,4\n"),
]


@pytest.mark.parametrize("content,args,plain", [c[1:] for c in DIALECTS],
                         ids=[c[0] for c in DIALECTS])
def test_a_dialect_gives_the_report_of_its_plain_form(depreport, tmp_path, content, args, plain):
    f = tmp_path / "dialect.csv"
    f.write_bytes(content)
    p = tmp_path / "plain.csv"
    p.write_text(plain)
    got = report(depreport, f, *args, "-f", "json", "-q")
    want = report(depreport, p, *args[args.index("-x"):] if "-x" in args else [], "-f", "json",
                  "-q")
    for j in (got, want):
        j["data"].pop("notes")
        j["data"].pop("dropped")
    assert got == want


def test_a_file_many_read_buffers_long_gives_exact_values_and_positions(depreport, tmp_path):
    # Quoted and plain fields, CR LF and a multi-line text field fall across the 64 KiB
    # boundaries of the reader's buffer; the report must be that of the plain file, and a bad
    # cell at the end must be named by its exact line and column.
    rows = [(i % 97 + 0.25, (i * 7919) % 1009 - 0.5) for i in range(8000)]
    quoted = "".join(f'"{a}",{b},"note {i}\r\nline two"\r\n' for i, (a, b) in enumerate(rows))
    f = tmp_path / "long.csv"
    f.write_bytes(('x,y,note\r\n' + quoted).encode())
    p = tmp_path / "plain.csv"
    p.write_text("x,y\n" + "".join(f"{a},{b}\n" for a, b in rows))
    assert report(depreport, f, "-f", "json", "-q") == report(depreport, p, "-f", "json", "-q")
    f.write_bytes(('x,y,note\r\n' + quoted + '5,"6x",z\r\n').encode())
    proc = depreport(f, "-q")
    assert proc.returncode == 1
    # Each row takes two lines; the header one.
    assert f"{f}:{2 + 2 * len(rows)}:3: '6x' is not a number in column 2 ('y')" in proc.stderr


# A list option takes one word an occurrence (its items comma-separated): the file after it
# stays the file, and is never read as another item.
@pytest.mark.parametrize("option", [["--na", "-999"], ["--na", "-999,XX"], ["--bb-fit", "bb1"],
                                    ["--copula-at", "0.5,0.5"], ["-p", "x", "-r", "y"],
                                    ["--bb-family", "bb1", "--bb-delta", "2", "--bb-theta", "1",
                                     "--bb-target", "-8"]])
def test_a_list_option_before_the_file_leaves_the_file_alone(depreport, tmp_path, option):
    path = tmp_path / "small.csv"
    path.write_text("x,y\n1,2\n3,1\n2,4\n5,3\n4,6\n7,5\n6,8\n8,7\n")
    proc = depreport(*option, path, "-q", check_rc=0)
    assert proc.stdout.startswith(f"Dependence report for {path}"), proc.stdout[:200]
