"""Sphinx configuration of the Python package's reference (scripts/build-docs runs it with
-W -n: a docstring that numpydoc cannot render, or a reference that resolves to nothing,
fails the build).

The package is imported from the source tree (hosts/python); its libraries come from the
paths scripts/build-docs exports (CUMULON_LIB and the others) or, without them, from the
most recently built preset under build/.
"""

import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(here, "..", "..", "..", "hosts", "python")))

import cumulon  # noqa: E402
import cumulon.bb  # noqa: E402

try:  # needs dask; its page says so where dask is missing
    import cumulon.dask  # noqa: F401
    tags.add("dask")  # noqa: F821 (Sphinx defines tags in this file's namespace)
except ImportError:
    pass

project = "cumulon for Python"
version = release = cumulon.__version__
extensions = ["sphinx.ext.autodoc", "numpydoc", "matplotlib.sphinxext.plot_directive"]
html_theme = "alabaster"
html_title = f"cumulon {release}: Python reference"
# Wide enough for an example line of 90 characters without a scroll bar.
html_theme_options = {"show_powered_by": False, "page_width": "1180px"}
html_show_sourcelink = False
html_copy_source = False

# The types are written out in the numpydoc sections; the annotations in the signatures
# would name private aliases (ArrayLike from cumulon._checks) that have no page.
autodoc_typehints = "none"
autodoc_member_order = "bysource"
numpydoc_show_class_members = False
numpydoc_xref_param_type = False
# Offline there is no other project's inventory to link into: a reference to numpy's, scipy's
# or another package's object is set as text. Every reference into this package must resolve.
nitpick_ignore_regex = [(r"py:.*", r"(numpy|scipy|pandas|dask|distributed|matplotlib)(\..*)?")]

# The tutorial's pictures are drawn when the page is built; the figures stay on the site.
plot_include_source = True
plot_html_show_source_link = False
plot_html_show_formats = False
plot_formats = [("png", 100)]
# The tutorial reads data/faithful.csv as a user in a clone of the repository would.
plot_working_directory = os.path.normpath(os.path.join(here, "..", "..", ".."))


def _check_complete(app, env):
    """Every public name of the package and of its modules has an entry in the reference."""
    documented = set(env.get_domain("py").objects)
    modules = [cumulon, cumulon.bb] + ([cumulon.dask] if "cumulon.dask" in sys.modules else [])
    missing = [f"{m.__name__}.{name}" for m in modules for name in m.__all__
               if f"{m.__name__}.{name}" not in documented and name != "bb"]
    if missing:
        from sphinx.util import logging
        logging.getLogger(__name__).warning("not in the reference: %s", ", ".join(missing))


def setup(app):
    app.connect("env-check-consistency", _check_complete)
