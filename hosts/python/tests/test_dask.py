"""cumulon.dask on a local cluster of two worker processes: the same bits as one call."""
import os

import numpy as np
import pytest

import cumulon

cd = pytest.importorskip("cumulon.dask")
da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

if "asan" in os.environ.get("LD_PRELOAD", ""):
    # Under the sanitizers every worker process would start with the runtimes preloaded and
    # load the instrumented libraries: minutes for nothing the thread tests do not check.
    pytest.skip("the Dask cluster runs in the release and package stages", allow_module_level=True)

SEED = 20261226
TIMEOUT = 120


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout=TIMEOUT) as c:
        yield c


def compute(client, arr):
    return client.compute(arr).result(timeout=TIMEOUT)


def test_kernel_regression_blocks_on_workers(client):
    rng = np.random.default_rng(SEED)
    x = rng.uniform(0, 10, size=(500, 2))
    y = np.sin(x[:, 0]) + x[:, 1] + rng.normal(0, 0.2, 500)
    at = rng.uniform(0, 10, size=(5003, 2))
    at[::7] += 50.0  # zero weight sums among the points
    with pytest.warns(RuntimeWarning):
        want = cumulon.kernel_regression(x, y, at, 0.8, "epanechnikov")
    lazy = cd.kernel_regression(x, y, da.from_array(at, chunks=(700, 1)), 0.8, "epanechnikov")
    assert (lazy.bandwidth, lazy.kernel, lazy.selected) == (0.8, "epanechnikov", False)
    got = compute(client, lazy.estimates)
    np.testing.assert_array_equal(got, want)
    # "cv" is chosen before any block runs and comes back with the lazy estimates.
    cv = cd.kernel_regression(x, y, da.from_array(at[:900], chunks=(250, 2)), "cv")
    b = cumulon.select_bandwidth(x, y)
    assert cv.selected and np.array_equal(cv.bandwidth, b)
    with pytest.warns(RuntimeWarning):
        local = cumulon.kernel_regression(x, y, at[:900], "cv")
    done = cv.compute()
    np.testing.assert_array_equal(done, local)
    assert np.array_equal(done.bandwidth, b) and done.zero_weight.tolist() == \
        local.zero_weight.tolist()
    pids = client.run(lambda: __import__("os").getpid())
    assert len(set(pids.values())) == 2


def test_counts_over_partitions(client):
    rng = np.random.default_rng(SEED)
    x, y = rng.normal(size=20000), rng.normal(size=20000)
    edges = np.linspace(-6, 4, 31)
    dx, dy = da.from_array(x, chunks=3001), da.from_array(y, chunks=3001)
    np.testing.assert_array_equal(compute(client, cd.hist2d(dx, dy, edges)),
                                  cumulon.hist2d(x, y, edges))
    grid = np.linspace(-3, 3, 13)
    np.testing.assert_array_equal(compute(client, cd.ecdf_counts(dx, grid)),
                                  cumulon.ecdf_counts(np.sort(x), grid))
    with pytest.raises(NotImplementedError, match="need the whole sample"):
        cd.kendall_tau(dx, dy)
