"""Every kind of bad input ends in one clear message (file, line and column where there is
one) and a non-zero exit status; nothing crashes, whatever the file holds."""
import random

import pytest

# (id, file content, extra arguments, exit status, texts the message holds). The file is
# written as bad.csv in a temporary directory; {f} in a text stands for its path.
CASES = [
    ("empty file", b"", [], 1, ["{f}: the file is empty"]),
    ("only blank lines", b"\n  \n\n", [], 1, ["{f}: the file holds no data"]),
    ("header only", b"a,b\n", [], 1, ["{f}: too few rows: 0 data rows", "at least 2"]),
    ("one row", b"a,b\n1,2\n", [], 1, ["{f}: too few rows: 1 data row;"]),
    ("text in a number column", b"a,b\n1,2\n3,x7\n", [], 1,
     ["{f}:3:3: 'x7' is not a number in column 2 ('b')"]),
    ("text in a quoted cell", b'a,b\n1,"2"\n"3 4",5\n', [], 1,
     ["{f}:3:1: '3 4' is not a number in column 1 ('a')"]),
    ("NaN", b"a,b\n1,2\nNaN,3\n4,5\n", [], 1,
     ["{f}:3:1: missing value 'NaN' in column 1 ('a')", "--drop-incomplete"]),
    ("infinity", b"a,b\n1,2\n3,-Inf\n4,5\n", [], 1, ["{f}:3:3: non-finite value '-Inf'"]),
    ("overflow", b"a,b\n1,2\n3,1e999\n4,5\n", [], 1, ["{f}:3:3: non-finite value '1e999'"]),
    ("NA", b"a,b\n1,2\nNA,3\n4,5\n", [], 1, ["{f}:3:1: missing value 'NA' in column 1"]),
    ("empty cell", b"a,b\n1,2\n3,\n4,5\n", [], 1, ["{f}:3:3: empty cell in column 2 ('b')"]),
    ("dropping leaves too few", b"a,b\n1,2\nnan,3\n", ["--drop-incomplete"], 1,
     ["too few rows: 1 data row after 1 incomplete row left out"]),
    ("short row", b"a,b\n1,2\n3\n4,5\n", [], 1,
     ["{f}:3:2: this row has 1 field, the first row has 2"]),
    # Positions counted past a quoted field: its quotes, a doubled quote and a line end in it.
    ("cell after a multi-line quoted field", b'a,b,c\n"x\r\ny""z",1,q\n', ["-x", 2, "-y", 3],
     1, ["{f}:3:9: 'q' is not a number in column 3 ('c')"]),
    ("cell after a quoted field with a lone CR", b'a,b,c\n"\rz",1,q\n', ["-x", 2, "-y", 3],
     1, ["{f}:3:6: 'q' is not a number in column 3 ('c')"]),
    ("long row", b"a,b\n1,2\n3,4,5\n", [], 1,
     ["{f}:3:5: this row has more than 2 fields, the first row has 2"]),
    ("unclosed quote", b'a,b\n1,2\n3,"4\n5,6\n', [], 1,
     ["{f}:3:3: a quoted field is not closed"]),
    ("text after a quote", b'a,b\n1,"2"x\n', [], 1,
     ["{f}:2:6: unexpected 'x' after the closing quote"]),
    ("BOM, text after a quote on line 1", b'\xef\xbb\xbf"a"x,b\n1,2\n3,4\n', [], 1,
     ["{f}:1:4: unexpected 'x' after the closing quote"]),
    ("BOM, no header, text on line 1", b"\xef\xbb\xbf1,x\n2,3\n", ["--no-header"], 1,
     ["{f}:1:3: 'x' is not a number in column 2"]),
    ("decimal comma without --decimal", b"x;y\n1,5;2\n2;3\n", [], 1,
     ["{f}:2:1: '1,5' is not a number in column 1 ('x') (a decimal comma? give --decimal ,)"]),
    ("decimal point with --decimal ,", b"x;y\n1;2\n2.5;3\n", ["--decimal", ","], 1,
     ["{f}:3:1: '2.5' is not a number"]),
    ("NA once --na replaced the set", b"x,y\n1,2\n-9,3\nNA,4\n", ["--na", "-9"], 1,
     ["{f}:3:1: missing value '-9'"]),
    ("short row after row names", b'"",a,b\n"r1",1,2\n"r2",3\n', [], 1,
     ["{f}:3:7: this row has 2 fields, the first row has 3"]),
    ("short row after a header without the row names", b"a\tb\nr1\t1\t2\nr2\t3\n", [], 1,
     ["{f}:3:5: this row has 2 fields, the first data row has 3"]),
    ("header short by more than one", b"a,b\n1,2,3,4\n", [], 1,
     ["{f}:2:5: this row has more than 3 fields, the first row has 2"]),
    ("no such column name", b"a,b\n1,2\n3,4\n", ["--first", "zz"], 1,
     ["{f}: no column 'zz' for the first column", "its columns are 'a', 'b'"]),
    ("column index past the end", b"a,b\n1,2\n3,4\n", ["--second", "3"], 1,
     ["no column '3' for the second column", "index from 1 to 2"]),
    ("no such predictor", b"a,b\n1,2\n3,4\n", ["-p", "a,q", "-b", "1"], 1,
     ["no column 'q' for a predictor"]),
    ("column by name without a header", b"1,2\n3,4\n", ["-y", "b"], 1,
     ["it has no header and 2 columns"]),
    ("unknown kernel", b"a,b\n1,2\n3,4\n", ["-k", "box", "-b", "1"], 2,
     ["unknown kernel 'box'", "epanechnikov"]),
    ("zero bandwidth", b"a,b\n1,2\n3,4\n", ["-b", "0"], 2, ["bandwidth must be a positive"]),
    ("negative bandwidth", b"a,b\n1,2\n3,4\n", ["--bandwidth=-1"], 2,
     ["bandwidth must be a positive"]),
    ("NaN bandwidth", b"a,b\n1,2\n3,4\n", ["-b", "nan"], 2, ["'nan' is not a finite number"]),
    ("bandwidth whose square underflows", b"a,b\n1,2\n3,4\n", ["-b", "1e-200"], 2,
     ["its square, h, must be a positive finite number"]),
    ("non-positive h", b"a,b\n1,2\n3,4\n", ["--h", "0"], 2, ["h must be a positive"]),
    ("copula point outside the square", b"a,b\n1,2\n3,4\n", ["--copula-at", "1.5,0.2"], 2,
     ["outside [0, 1]"]),
    ("BB family unknown", b"a,b\n1,2\n3,4\n", ["--bb-family", "bb4"], 2,
     ["unknown BB family 'bb4'"]),
    ("--sep and --decimal both a comma", b"a,b\n1,2\n3,4\n", ["--sep", ",", "--decimal", ","], 2,
     ["--sep and --decimal cannot both be ','"]),
    ("--sep and --decimal both a point", b"a,b\n1,2\n3,4\n", ["--sep", ".", "--decimal", "."], 2,
     ["--sep and --decimal cannot both be '.'"]),
    ("--decimal neither point nor comma", b"a,b\n1,2\n3,4\n", ["--decimal", ";"], 2,
     ["--decimal takes . or ,"]),
    ("BB without parameters", b"a,b\n1,2\n3,4\n", ["--bb-family", "bb1"], 2,
     ["needs --bb-delta and --bb-theta"]),
    ("BB parameter outside the family's range", b"a,b\n1,2\n3,4\n",
     ["--bb-family", "bb1", "--bb-delta", "0.5", "--bb-theta", "1", "--bb-target=-2"], 2,
     ["--bb-delta 0.5 is outside the range of BB1: it must be >= 1"]),
    ("BB without an iteration", b"a,b\n1,2\n3,4\n",
     ["--bb-family", "bb2", "--bb-delta", "1", "--bb-theta", "1", "--bb-target=-2",
      "--bb-max-iter", "0"], 2, ["--bb-max-iter must lie between 1 and 2147483647"]),
    ("cross-validation and h", b"a,b\n1,2\n3,4\n", ["-b", "cv", "--h", "1"], 2,
     ["give --bandwidth or --h, not both"]),
    ("no threads", b"a,b\n1,2\n3,4\n", ["--threads", "0"], 2,
     ["--threads must lie between 1 and 1024"]),
    ("unknown alternative", b"a,b\n1,2\n3,4\n", ["--alternative", "two-sided"], 2,
     ["--alternative takes two.sided, less or greater, not 'two-sided'"]),
    ("unknown exact", b"a,b\n1,2\n3,4\n", ["--exact", "TRUE"], 2,
     ["--exact takes yes, no or auto, not 'TRUE'"]),
    ("confidence level 1", b"a,b\n1,2\n3,4\n", ["--conf-level", "1"], 2,
     ["--conf-level must lie strictly between 0 and 1, not 1"]),
    ("confidence level in percent", b"a,b\n1,2\n3,4\n", ["--conf-level", "95"], 2,
     ["--conf-level must lie strictly between 0 and 1, not 95"]),
    ("confidence level not a number", b"a,b\n1,2\n3,4\n", ["--conf-level", "high"], 2,
     ["--conf-level: 'high' is not a finite number"]),
    ("--all-pairs with a column of the two-column report", b"a,b\n1,2\n3,4\n",
     ["--all-pairs", "-y", "b"], 2, ["--all-pairs takes every numeric column", "--second"]),
    # An empty value is a value, and a wrong one: never taken as the option left out.
    ("empty confidence level", b"a,b\n1,2\n3,4\n", ["--conf-level", ""], 2,
     ["--conf-level: '' is not a finite number"]),
    ("empty bandwidth", b"a,b\n1,2\n3,4\n", ["--bandwidth", ""], 2,
     ["--bandwidth: '' is not a finite number"]),
    ("empty h", b"a,b\n1,2\n3,4\n", ["--h", ""], 2, ["--h: '' is not a finite number"]),
    ("empty seed", b"a,b\n1,2\n3,4\n", ["--bb-fit", "bb1", "--gof", "5", "--seed", ""], 2,
     ["--seed takes a whole number"]),
    ("seed without a bootstrap", b"a,b\n1,2\n3,4\n", ["--bb-fit", "bb1", "--seed", "3"], 2,
     ["--seed sets the bootstrap of --gof, which is not given"]),
    ("a name the header holds twice", b"a,b,a\n1,2,3\n3,4,5\n", ["-x", "a"], 1,
     ["{f}: 'a' names 2 columns (1 and 3): give the column's index for the first column"]),
    ("--all-pairs with pictures", b"a,b\n1,2\n3,4\n", ["--all-pairs", "--svg", "pics"], 2,
     ["--svg belongs to the report on two columns"]),
    ("BB fit to a constant column", b"a,b\n1,2\n1,3\n1,5\n1,4\n", ["-q", "--bb-fit", "all"], 1,
     ["--bb-fit: column a is constant"]),
    ("BB test of a constant column", b"a,b\n1,2\n3,2\n2,2\n",
     ["-q", "--bb-fit", "bb1", "--gof", "9"], 1, ["--bb-fit: column b is constant"]),
]


@pytest.mark.parametrize("content,args,status,texts",
                         [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_input_is_reported_with_its_position(depreport, tmp_path, content, args, status,
                                                 texts):
    f = tmp_path / "bad.csv"
    f.write_bytes(content)
    proc = depreport(f, *args)
    assert proc.returncode == status, proc.stderr
    assert proc.stdout == ""
    assert proc.stderr.startswith("depreport: ")
    for t in texts:
        assert t.format(f=f) in proc.stderr


def test_missing_and_unreadable_files(depreport, tmp_path):
    proc = depreport(tmp_path / "absent.csv")
    assert proc.returncode == 1
    assert f"{tmp_path / 'absent.csv'}: cannot open the file: No such file or directory" \
        in proc.stderr
    proc = depreport(tmp_path)  # a directory cannot be read as a file
    assert proc.returncode == 1 and "cannot read the file: it is a directory" in proc.stderr
    proc = depreport("-", stdin="")
    assert proc.returncode == 1 and "<stdin>: the file is empty" in proc.stderr


@pytest.mark.parametrize("content,text", [
    ("eruptions\n2\nfour\n", "{f}:3:1: 'four' is not a number"),
    ("a,b,c\n1,2,3\n", "{f}:1: the prediction points need 1 column (one per predictor, or a "
                         "header naming them), the file has 3"),
    ("\n1,2\n3,4\n", "{f}:2: the prediction points need 1 column (one per predictor), the file "
                      "has 2"),
])
def test_bad_prediction_points_file(depreport, tmp_path, content, text):
    at = tmp_path / "at.csv"
    at.write_text(content)
    proc = depreport("-b", "0.3", "--at", at)
    assert proc.returncode == 1 and proc.stdout == ""
    assert text.format(f=at) in proc.stderr


def test_bad_command_line(depreport):
    proc = depreport("--no-such-option")
    assert proc.returncode == 2 and proc.stdout == ""
    assert depreport("-f", "xml").returncode == 2


@pytest.mark.parametrize("content,args,n", [
    (b'\xef\xbb\xbf"a","b"\r\n"1","2"\r\n3,4\r\n', [], 2),   # BOM, quotes, CR LF
    (b"a;b\n1;2\n3;4\n\n", ["--separator", ";"], 2),
    (b"a,b\n1,2\nNaN,3\n4,inf\n5,6\n", ["--drop-incomplete"], 2),
    (b"1,2\n3,4\n5,6\n", [], 3),                             # no header
    (b"x,y,label\n1,2,\"one, two\"\n3,4,\"multi\nline\"\n", [], 2),  # text in an unused column
    (b"a,b\n1,2\n\t\n3,4\n \t \n", [], 2),                 # lines of blanks are no rows
    (b"a\tb\n1\t2\n\t\n3\t4\n", [], 2),                     # ... with a tab separator too
])
def test_well_formed_variants_are_read(depreport, tmp_path, content, args, n):
    f = tmp_path / "ok.csv"
    f.write_bytes(content)
    proc = depreport(f, "-q", *args)
    assert proc.returncode == 0, proc.stderr
    assert f"n = {n} observations" in proc.stdout


def test_arbitrary_bytes_never_crash_the_program(depreport, tmp_path):
    seed = 99
    print("seed", seed)
    rng = random.Random(seed)
    alphabet = b'0123456789.,-+eE"\n\r \tNaInf\x00\xff;'
    for case in range(60):
        data = bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 200)))
        f = tmp_path / f"fuzz{case}.csv"
        f.write_bytes(data)
        proc = depreport(f, "-q", "-b", "0.5", "--bins", 3)
        assert proc.returncode in (0, 1), (case, data, proc.returncode, proc.stderr)
        if proc.returncode == 1:
            assert proc.stderr.startswith("depreport: ") and proc.stderr.count("\n") == 1
