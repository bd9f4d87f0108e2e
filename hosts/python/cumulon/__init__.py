"""cumulon: rank dependence, empirical copulas, the BB copulas and kernel regression.

Through the cumulon and smoothel libraries, the BB generator inversion among their
exports. The libraries take every argument as a pointer to a vector and validate nothing.
Every function here checks its arguments (a ValueError names the one at fault), builds the
layouts the libraries expect and pre-fills each output element a library may leave
unwritten. The rules a user meets (kernel and family names,
ranges, defaults, limits, ties, zero weight sums) are those of host_rules.json, shared with
the R package and the command-line host.

The libraries' printed lines go to sys.stdout / sys.stderr (see set_library_output). An
installed package loads the libraries shipped beside this module; in the source tree they
come from build/<preset>/ (see load()).

Examples
--------
>>> import numpy as np
>>> import cumulon
>>> x, y = [1, 2, 3, 4, 5, 6, 7, 8], [2, 1, 4, 3, 6, 5, 8, 7]
>>> statistic, pvalue = cumulon.kendall_test(x, y)   # tau-b, as scipy's kendalltau
>>> cumulon.spearman_rho(x, y)                       # as R's cor(method = "spearman")
0.9047619047619048
>>> grid = np.linspace(0, 1, 11)
>>> est = cumulon.KernelRegression(bandwidth="cv").fit(grid, grid ** 2).predict([0.5])
>>> table = cumulon.bb.fit(x, y)                     # the BB copula families, best AIC first
"""

from __future__ import annotations

import os as _os
import re as _re

from . import bb
from ._copula import (MAX_EMPTY_SLOTS, Inversion, Peaks, bb_inverse_dphi, cumulative_counts,
                      ecdf_counts, ecop_counts, ecop_interp, empirical_copula, hist2d,
                      two_largest)
from ._kreg import (Estimates, KernelRegression, ZeroWeightWarning, kernel_regression,
                    select_bandwidth)
from ._native import library_output, library_paths, load, set_library_output
from ._ranks import (ConfidenceInterval, ConstantInputWarning, CorrelationResult, PearsonResult,
                     kendall_tau, kendall_test, pearson_test, rank_correlation_matrix,
                     spearman_rho, spearman_test)
from ._rules import FAMILIES, KERNELS, RULES


def _version() -> str:
    try:  # written into the package when it is built
        from ._version import version
        return version
    except ImportError:  # the source tree: the one version, in the top CMakeLists.txt
        top = _os.path.join(_os.path.dirname(__file__), "..", "..", "..", "CMakeLists.txt")
        with open(top, encoding="utf-8") as f:
            m = _re.search(r"project\([^)]*VERSION\s+([0-9.]+)", f.read())
        return m.group(1) if m else "0+unknown"


__version__: str = _version()

__all__ = [
    "kendall_tau", "spearman_rho", "kendall_test", "spearman_test", "pearson_test",
    "rank_correlation_matrix", "CorrelationResult", "PearsonResult", "ConfidenceInterval",
    "ConstantInputWarning",
    "ecdf_counts", "cumulative_counts", "ecop_counts", "hist2d", "two_largest", "ecop_interp",
    "empirical_copula", "bb_inverse_dphi", "Peaks", "Inversion", "MAX_EMPTY_SLOTS",
    "kernel_regression", "select_bandwidth", "Estimates", "KernelRegression", "ZeroWeightWarning",
    "bb",
    "load", "library_paths", "set_library_output", "library_output",
    "KERNELS", "FAMILIES", "RULES", "__version__",
]
