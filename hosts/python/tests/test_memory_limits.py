"""Running out of memory is a MemoryError, never the end of the interpreter: the native rank
layout sorts on two threads, and a failure on either must come back as an error after both
are done."""
import os
import subprocess
import sys
import textwrap

import pytest

resource = pytest.importorskip("resource")

# The child limits its own address space once numpy, cumulon and the sample are in, to what
# it holds plus 250 MiB: room for the wrapper's own arrays, not for the rank layout's scratch
# (about 48 bytes a row, 384 MB for 8e6 rows), which then fails on one of its two threads.
CHILD = textwrap.dedent("""
    import resource
    import numpy as np
    import cumulon

    x = np.random.default_rng(5).standard_normal(8_000_000)
    with open("/proc/self/statm") as f:
        held = int(f.read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (held + (250 << 20), resource.RLIM_INFINITY))
    try:
        cumulon.kendall_test(x, x)
    except MemoryError as e:
        print("MemoryError:", e)
    else:
        print("no error")
""")


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/statm")
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer's allocator reports a refused allocation and stops "
                           "the process instead of letting new throw")
def test_kendall_test_without_room_raises_memory_error():
    env = {"OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    proc = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True,
                          timeout=300, env={**os.environ, **env})
    assert proc.returncode == 0, (proc.returncode, proc.stderr[-2000:])
    assert proc.stdout.startswith("MemoryError:"), proc.stdout + proc.stderr[-2000:]
