"""Under an address-space limit (ulimit -v) the program either makes its report or ends with
"out of memory" and status 1: threads it cannot start are done without, and a failure on one
of its threads comes back after every thread it started is joined, never as std::terminate
(status 134)."""
import subprocess

import numpy as np
import pytest

resource = pytest.importorskip("resource")

LIMIT = 100 * 1000 * 1024  # bytes: ulimit -v 100000


def limited(command, *args, limit=LIMIT):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return subprocess.run([*command, *map(str, args)], capture_output=True, text=True,
                          timeout=300, preexec_fn=set_limit)


@pytest.fixture(scope="module")
def command(depreport_command):
    """The program, where it can start at all under the limit (a sanitizer's shadow memory
    or an emulator cannot)."""
    if limited(depreport_command, "--version").returncode != 0:
        pytest.skip("the program does not start under a 100 MB address-space limit")
    return depreport_command


@pytest.fixture(scope="module")
def large(tmp_path_factory):
    """2e6 rows, 38 MB: its columns, ranks and the rank layout's scratch need more than
    100 MB together."""
    seed = 3
    print("seed", seed)
    rng = np.random.default_rng(seed)
    x = rng.standard_normal(2_000_000)
    y = x + rng.standard_normal(x.size)
    path = tmp_path_factory.mktemp("memory") / "large.csv"
    with open(path, "w") as f:
        f.write("x,y\n")
        f.write("".join("%.6f,%.6f\n" % p for p in zip(x, y)))
    return path


def smallest_limit(command, *args):
    """The smallest address-space limit, to 1 MiB, under which the run succeeds."""
    lo, hi = 0, LIMIT >> 20  # in MiB: fails at lo, succeeds at hi
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if limited(command, *args, limit=mid << 20).returncode == 0:
            hi = mid
        else:
            lo = mid
    return hi << 20


def test_threads_under_an_address_space_limit_give_the_same_report(command, depreport):
    args = ("-q", "-f", "json")
    expected = depreport(*args, "--threads", 1, check_rc=0).stdout
    proc = limited(command, *args, "--threads", 16)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout == expected


def test_threads_that_cannot_all_start_are_done_without(command, depreport):
    args = ("-q", "-f", "json")
    expected = depreport(*args, "--threads", 1, check_rc=0).stdout
    # Just above what one thread needs, only a few of the 16 threads get a stack: the others'
    # parts run on those. What the started threads take may leave too little for the work,
    # so "out of memory" is allowed there; an abort never is.
    least = smallest_limit(command, *args, "--threads", 1)
    for slack in (2, 4, 8, 16):
        proc = limited(command, *args, "--threads", 16, limit=least + (slack << 20))
        assert proc.returncode in (0, 1), (slack, proc.returncode, proc.stderr)
        if proc.returncode == 0:
            assert proc.stdout == expected
        else:
            assert proc.stderr == "depreport: out of memory\n"


@pytest.mark.parametrize("threads", [1, 2, 16])
def test_a_file_that_needs_more_memory_ends_in_a_message(command, large, threads):
    proc = limited(command, large, "-q", "-f", "json", "-b", 0.5, "--grid", 3,
                   "--threads", threads)
    assert (proc.returncode, proc.stderr) == (1, "depreport: out of memory\n")
    assert proc.stdout == ""


def test_a_row_far_wider_than_the_header_is_refused_where_it_passes_it(command, tmp_path):
    # 40 MB of commas in one row: its fields once took 32 bytes each (2.1 GB at the peak).
    path = tmp_path / "wide_row.csv"
    path.write_bytes(b"x,y\n1,2\n3" + b"," * 40_000_000 + b"\n")
    proc = limited(command, path, "-q")
    assert proc.returncode == 1
    assert proc.stderr == (f"depreport: {path}:3:4: this row has more than 2 fields, "
                           "the first row has 2\n")


def test_rows_wider_than_the_first_ones_do_not_make_a_false_out_of_memory(command, tmp_path):
    # The first 4096 rows take 4 bytes each, the other 200,000 about 160: the columns'
    # reservation from the first rows asks for 40 times the rows there are, more than 100 MB.
    path = tmp_path / "widening.csv"
    rng = np.random.default_rng(8)
    tail = rng.standard_normal((200_000, 2))
    with open(path, "w") as f:
        f.write("x,y\n" + "".join(f"{i % 10},{(i * 7) % 10}\n" for i in range(4096)))
        f.write("".join("%.70f,%.70f\n" % tuple(r) for r in tail))
    proc = limited(command, path, "-q", "-f", "json", "-b", 0.5, "--grid", 3)
    assert proc.returncode == 0, proc.stderr


def test_a_header_of_millions_of_names_costs_a_few_times_its_size(command, tmp_path):
    # 6 MB of header and 12 MB of rows: 32 bytes a field and a string a name took 300 MB.
    path = tmp_path / "wide_header.csv"
    names = 3_000_000
    with open(path, "wb") as f:
        f.write(b"a," * (names - 1) + b"b\n")
        f.write(b"1," * (names - 1) + b"1\n" + b"2," * (names - 1) + b"5\n")
    proc = limited(command, path, "-q", "-f", "json", "-b", 1, "-y", "b")
    assert proc.returncode == 0, proc.stderr
    assert '"second": "b"' in proc.stdout and '"n": 2' in proc.stdout
