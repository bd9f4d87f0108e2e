"""The host rules (host_rules.json), read once at import.

An installed package carries the file beside its modules (copied there when the package is
built); in the source tree it is read from hosts/rules/. Kernel and family names, their
ranges, tolerances and limits all come from it: nothing here repeats its tables.
"""

from __future__ import annotations

import json
import math
import os
from typing import Any, Dict, Tuple, Union

_here = os.path.dirname(os.path.abspath(__file__))


def _rules_path() -> str:
    for p in (os.path.join(_here, "host_rules.json"),
              os.path.join(_here, "..", "..", "rules", "host_rules.json")):
        if os.path.isfile(p):
            return os.path.normpath(p)
    raise ImportError("host_rules.json was not found beside the cumulon package")


with open(_rules_path(), encoding="utf-8") as _f:
    RULES: Dict[str, Any] = json.load(_f)

INT32_MAX: int = RULES["limits"]["max_length"]
MAX_EMPTY_SLOTS: int = RULES["limits"]["two_largest_empty_slots"]
KERNELS: Tuple[str, ...] = tuple(k["name"] for k in RULES["kernels"]["table"])
FAMILIES: Dict[str, int] = {f["name"]: f["code"] for f in RULES["bb_families"]["table"]}


def kernel_code(kernel: Union[str, int]) -> int:
    """The library's code of a kernel: a name or an alias in full (any case), or a prefix
    that names one kernel only; ValueError naming 'kernel' otherwise."""
    table = RULES["kernels"]["table"]
    if isinstance(kernel, str) and kernel:
        k = kernel.lower()
        exact = [t["code"] for t in table if k == t["name"] or k in t["aliases"]]
        if exact:
            return exact[0]
        prefix = {t["code"] for t in table
                  for name in [t["name"], *t["aliases"]] if name.startswith(k)}
        if len(prefix) == 1:
            return prefix.pop()
    names = ", ".join(f"{t['name']}" + "".join(f" ({a})" for a in t["aliases"]) for t in table)
    raise ValueError(f"'kernel' must name one of {names}, not {kernel!r}")


def kernel_name(code: int) -> str:
    return next(t["name"] for t in RULES["kernels"]["table"] if t["code"] == code)


_OPS = {">": lambda v, b: v > b, ">=": lambda v, b: v >= b}


def family_code(family: Union[str, int]) -> Tuple[int, Dict[str, Any]]:
    """The code and the table row of a BB family given by name (any case) or code."""
    for row in RULES["bb_families"]["table"]:
        if isinstance(family, str) and family.upper() == row["name"]:
            return row["code"], row
        if (isinstance(family, int) and not isinstance(family, bool)
                and int(family) == row["code"]):
            return row["code"], row
    names = ", ".join(f"{r['name']}" for r in RULES["bb_families"]["table"])
    codes = ", ".join(str(r["code"]) for r in RULES["bb_families"]["table"])
    raise ValueError(f"'family' must be one of {names} (or {codes}), not {family!r}")


def check_bb_parameter(row: Dict[str, Any], name: str, value: float) -> None:
    """ValueError naming the parameter when it lies outside its family's range."""
    op, bound = row[name]
    if not (math.isfinite(value) and _OPS[op](value, bound)):
        raise ValueError(f"'{name}' must be finite and {op} {bound:g} for {row['name']}, "
                         f"not {value!r}")
