"""Work split into chunks: run in order on the calling thread, or on a pool of threads.

The libraries keep no state and ctypes releases the GIL during each call, so chunks of one
job run on several cores at once. Each chunk writes its own slice of the output, so the
result is the same bits whatever the number of workers. Between chunks the calling thread
gets control back: KeyboardInterrupt stops the job there, and progress can be shown.
"""

from __future__ import annotations

import concurrent.futures as cf
import operator
import os
import sys
from typing import Any, Callable, List, Sequence, Tuple, Union

import numpy as np

Workers = Union[int, "np.integer", str]
Progress = Union[bool, Callable[[int, int], Any]]


def worker_count(workers: Workers) -> int:
    """A whole number >= 1 of any integer type (Python's, numpy's), or "all": the cores this
    process may run on (its affinity mask)."""
    if isinstance(workers, str) and workers == "all":
        try:
            return len(os.sched_getaffinity(0))
        except AttributeError:  # no affinity masks here (macOS, Windows)
            return os.cpu_count() or 1
    # operator.index takes every integer type (numpy's too) and refuses floats; bools are
    # integers to Python but never a count here.
    if not isinstance(workers, (bool, np.bool_, str)):
        try:
            count = operator.index(workers)
        except TypeError:
            count = 0
        if count >= 1:
            # The host core takes a thread count as a 32-bit integer (and never starts more
            # threads than it has work for): a larger count means as many as that.
            return min(count, 2**31 - 1)
    raise ValueError(f"'workers' must be a whole number >= 1 or \"all\", not {workers!r}")


def chunks(total: int, size: int) -> List[Tuple[int, int]]:
    size = max(1, size)
    return [(a, min(a + size, total)) for a in range(0, total, size)]


def _reporter(progress: Progress, label: str) -> Callable[[int, int], Any]:
    if callable(progress):
        return progress
    if not progress:
        return lambda done, total: None

    def show(done: int, total: int) -> None:
        end = "\n" if done == total else ""
        print(f"\r{label}: {done}/{total} ({100 * done // max(total, 1)}%)", end=end,
              file=sys.stderr, flush=True)
    return show


def run(work: Callable[[int, int], Any], pieces: Sequence[Tuple[int, int]], workers: Workers,
        progress: Progress = False, label: str = "") -> List[Any]:
    """work(start, stop) for every piece; returns their results in the order of the pieces.
    progress: False, True (a line on sys.stderr), or a callable(done, total) in units of
    the pieces' lengths, called on the calling thread after each piece."""
    nworkers = worker_count(workers)
    report = _reporter(progress, label)
    total = sum(b - a for a, b in pieces)
    done = 0
    results: List[Any]
    if nworkers == 1 or len(pieces) <= 1:
        results = []
        for a, b in pieces:
            results.append(work(a, b))
            done += b - a
            report(done, total)
        return results
    pool = cf.ThreadPoolExecutor(max_workers=min(nworkers, len(pieces)))
    try:
        futures = {pool.submit(work, a, b): k for k, (a, b) in enumerate(pieces)}
        results = [None] * len(pieces)
        for f in cf.as_completed(futures):
            k = futures[f]
            results[k] = f.result()
            done += pieces[k][1] - pieces[k][0]
            report(done, total)
        return results
    finally:
        # On an interrupt (or an error) the chunks not started are dropped; the ones running
        # finish their one library call.
        pool.shutdown(wait=True, cancel_futures=True)
