"""The Python tutorial (docs/site/python/tutorial.rst) run as its reader runs it, from the
root of the repository: every ``plot`` block in order in one namespace, as Sphinx's plot
directive runs them with ``:context:``, so a figure's code cannot lean on a name that only
a printed example defines; every ``pycon`` block as a doctest on top of that namespace, its
printed output compared. Once with matplotlib (Agg, each figure rendered) and once as if
matplotlib were not installed, where the drawing statements are left out and the rest must
still run: matplotlib is optional for the package."""

import ast
import doctest
import os
import re
import sys
import textwrap

import pytest

import cumulon

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
TUTORIAL = os.path.join(ROOT, "docs", "site", "python", "tutorial.rst")

# A top-level statement that names one of these draws (the tutorial keeps to these names
# for its figures), and so does one that imports matplotlib.
DRAWING = {"plt", "fig", "ax", "axes", "matplotlib"}


def blocks(text):
    """(kind, first line, code) of each directive block: kind "plot" or the code-block's
    language. The directive's options are dropped."""
    lines = text.splitlines()
    found, i = [], 0
    while i < len(lines):
        m = re.match(r"\.\. (plot|code-block)::\s*(\S*)\s*$", lines[i])
        i += 1
        if not m:
            continue
        start, body = i + 1, []
        while i < len(lines) and (not lines[i].strip() or lines[i].startswith(" ")):
            body.append(lines[i])
            i += 1
        body = textwrap.dedent("\n".join(body)).splitlines()
        while body and (re.match(r":[\w-]+:", body[0]) or not body[0].strip()):
            body.pop(0)
            start += 1
        found.append(("plot" if m.group(1) == "plot" else m.group(2), start, "\n".join(body)))
    return found


def _names(node):
    names = set()
    for n in ast.walk(node):
        if isinstance(n, ast.Name):
            names.add(n.id)
        elif isinstance(n, ast.Import):
            names.update(a.name.split(".")[0] for a in n.names)
        elif isinstance(n, ast.ImportFrom) and n.module:
            names.add(n.module.split(".")[0])
    return names


def without_drawing(code):
    tree = ast.parse(code)
    tree.body = [node for node in tree.body if not _names(node) & DRAWING]
    return tree


@pytest.fixture
def quiet_library():
    """The tutorial silences the libraries' lines: the other tests get the mode back."""
    previous = cumulon.library_output()
    yield
    cumulon.set_library_output(previous)


@pytest.mark.parametrize("drawing", [True, False], ids=["matplotlib", "no-matplotlib"])
def test_tutorial_runs_and_prints_what_it_shows(drawing, monkeypatch, tmp_path, quiet_library):
    if not os.path.isfile(TUTORIAL):
        pytest.skip(f"the tutorial is not here ({TUTORIAL}): not run from a source tree")
    if drawing:
        matplotlib = pytest.importorskip("matplotlib")
        matplotlib.use("Agg", force=True)
        import matplotlib.pyplot as plt
    else:
        for name in ("matplotlib", "matplotlib.pyplot"):
            monkeypatch.setitem(sys.modules, name, None)  # import matplotlib fails
    monkeypatch.chdir(ROOT)
    with open(TUTORIAL, encoding="utf-8") as f:
        found = blocks(f.read())
    assert [kind for kind, _, _ in found].count("plot") >= 3, "the tutorial lost its figures"
    plots, printed = {"__name__": "tutorial"}, {}
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    parser = doctest.DocTestParser()
    for kind, line, code in found:
        where = f"{os.path.basename(TUTORIAL)}, line {line}"
        if kind == "plot":
            tree = ast.parse(code) if drawing else without_drawing(code)
            exec(compile(tree, where, "exec"), plots)
            if drawing and any(_names(node) & DRAWING for node in ast.parse(code).body):
                assert plt.get_fignums(), f"the plot block at {where} drew no figure"
                for k in plt.get_fignums():
                    plt.figure(k).savefig(tmp_path / f"{line}-{k}.png")
                plt.close("all")
        elif kind == "pycon":
            report = []
            test = parser.get_doctest(code, {**printed, **plots}, where, TUTORIAL, line - 1)
            result = runner.run(test, out=report.append, clear_globs=False)
            assert result.failed == 0, "".join(report)
            # What the examples defined stays theirs: the next plot block does not see it.
            printed.update((k, v) for k, v in test.globs.items() if plots.get(k, test) is not v)
        else:
            pytest.fail(f"a {kind!r} block at {where}: the tutorial's code is in plot and "
                        "pycon blocks, which this test runs")
