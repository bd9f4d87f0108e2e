"""The Examples of the reference run as doctests: every public function, class and method of
cumulon, cumulon.bb and cumulon.dask, their printed output compared, so an example that stops
matching what the package gives fails here. Each example imports what it uses, as a reader
copying it would. The libraries' own lines are silenced: they are not part of an example."""

import doctest
import importlib
import inspect

import pytest

import cumulon

FLAGS = doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE


def public_modules():
    modules = [cumulon, cumulon.bb]
    try:
        modules.append(importlib.import_module("cumulon.dask"))
    except ImportError:  # dask is optional for the package
        pass
    return modules


def documented():
    """(name, object) of each module and of each function and class in its __all__; the
    data (KERNELS, RULES, ...) have no docstring of their own."""
    seen, out = set(), []
    for module in public_modules():
        out.append((module.__name__, module))
        for name in module.__all__:
            obj = getattr(module, name)
            if (inspect.isfunction(obj) or inspect.isclass(obj)) and id(obj) not in seen:
                seen.add(id(obj))
                out.append((f"{module.__name__}.{name}", obj))
    return out


def doctests(name, obj):
    # A class's doctests include its methods' and properties'; a module's only its own
    # docstring (its names are collected one by one above).
    finder = doctest.DocTestFinder(recurse=not inspect.ismodule(obj), exclude_empty=True)
    return finder.find(obj, name, globs={})


@pytest.fixture
def silent_libraries():
    previous = cumulon.set_library_output("silent")
    yield
    cumulon.set_library_output(previous)


@pytest.mark.parametrize("name,obj", documented(), ids=[n for n, _ in documented()])
def test_examples_print_what_they_show(name, obj, silent_libraries):
    runner = doctest.DocTestRunner(optionflags=FLAGS)
    tests = [t for t in doctests(name, obj) if t.examples]
    for test in tests:
        runner.run(test)
    failed, attempted = runner.summarize(verbose=False)
    assert failed == 0, f"{failed} of {attempted} examples in {name} failed (see above)"


def test_every_public_function_and_class_has_an_example():
    missing = [name for name, obj in documented() if not inspect.ismodule(obj)
               and not any(t.examples for t in doctests(name, obj))]
    assert not missing, f"no Examples in: {', '.join(missing)}"
