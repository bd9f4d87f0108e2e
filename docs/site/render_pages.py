"""Renders the tree's Markdown pages into the documentation site, the command-line host's
manual with the report and pictures it draws, and the site's index page.

    /usr/bin/python3 docs/site/render_pages.py SITE_DIR DEPREPORT

Each page keeps its place in the tree under SITE_DIR/pages (docs/cli.md is
pages/docs/cli.html), so the relative links between pages stay right once links.lua has
turned .md into .html. The index links the R site (SITE_DIR/r), the Python reference
(SITE_DIR/python) and every page rendered here. pandoc renders everything with page.html
and site.css, so the pages look alike.
"""

import glob
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
from typing import List, Optional, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SITE_TITLE = "cumulon documentation"

# The pages of the index, in its order: (heading, the tree's Markdown files).
SECTIONS: List[Tuple[str, List[str]]] = [
    ("The project", ["README.md", "CHANGELOG.md", "CONTRIBUTING.md", "data/README.md"]),
    ("Hosts", ["docs/cli.md", "docs/cli_input.md", "docs/python.md", "hosts/python/README.md",
               "docs/r-package.md", "hosts/r/cumulon/README.md", "docs/windows.md",
               "docs/host-rules.md"]),
    ("Design", []),  # every other page of docs/ and docs/design/, found below
]
CLI_PAGE = "docs/cli.md"
# The report the CLI page shows, and the pictures it draws: on the bundled Old Faithful data.
CLI_ARGS = ["--quiet-libs", "--bb-fit", "all"]


def title_of(path: str) -> str:
    """The page's first level-one heading, without Markdown's code marks."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        for line in f:
            if line.startswith("# "):
                return line[2:].strip().replace("`", "")
    return os.path.basename(path)


def pandoc(inputs: List[str], out: str, title: str, site: str, section: Optional[str]) -> None:
    os.makedirs(os.path.dirname(out), exist_ok=True)
    root = os.path.relpath(site, os.path.dirname(out)).replace(os.sep, "/") + "/"
    cmd = ["pandoc", "--from=gfm", "--to=html5", "--standalone",
           "--template", os.path.join(HERE, "page.html"),
           "--lua-filter", os.path.join(HERE, "links.lua"),
           "--metadata", f"pagetitle={title}", "--variable", f"root={root}",
           "--output", out] + inputs
    if section:
        cmd[1:1] = ["--variable", f"section={section}"]
    subprocess.run(cmd, check=True)


def cli_appendix(depreport: str, pictures: str) -> str:
    """The report on Old Faithful and the pictures of --svg, as Markdown (raw HTML figures)."""
    run = subprocess.run([depreport] + CLI_ARGS + ["--svg", pictures], check=True,
                         capture_output=True, text=True)
    helptext = subprocess.run([depreport, "--help"], check=True, capture_output=True,
                              text=True).stdout
    figures = []
    for svg in sorted(glob.glob(os.path.join(pictures, "*.svg"))):
        with open(svg, encoding="utf-8") as f:
            m = re.search(r"<title>(.*?)</title>", f.read(), re.S)
        name = os.path.basename(svg)
        caption = f"<code>{name}</code>" + (f": {m.group(1)}" if m else "")
        figures.append(f'<figure><img src="pictures/{name}" alt="{html.escape(name)}">'
                       f"<figcaption>{caption}</figcaption></figure>")
    if not figures:
        raise SystemExit(f"{depreport} --svg drew no picture")
    fence = "~~~~~~~~"  # the report and the help may hold backticks
    return "\n".join([
        "", "## The report on Old Faithful, and its pictures", "",
        "Made when this page was built, by `depreport " + " ".join(CLI_ARGS) +
        " --svg pictures` on the bundled `data/faithful.csv`:", "",
        *figures, "", fence + " text", run.stdout.rstrip("\n"), fence, "",
        "## Options", "", "`depreport --help`:", "", fence + " text", helptext.rstrip("\n"),
        fence, ""])


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: render_pages.py SITE_DIR DEPREPORT", file=sys.stderr)
        return 2
    site, depreport = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pages_dir = os.path.join(site, "pages")
    shutil.rmtree(pages_dir, ignore_errors=True)
    shutil.copy(os.path.join(HERE, "site.css"), site)

    listed = {p for _, paths in SECTIONS for p in paths}
    design = sorted(p for p in (glob.glob("docs/*.md", root_dir=ROOT) +
                                glob.glob("docs/design/*.md", root_dir=ROOT)) if p not in listed)
    sections = [(h, paths or design) for h, paths in SECTIONS]

    for _, paths in sections:
        for md in paths:
            out = os.path.join(pages_dir, md[:-3] + ".html")
            inputs = [os.path.join(ROOT, md)]
            with tempfile.TemporaryDirectory() as tmp:
                if md == CLI_PAGE:
                    pictures = os.path.join(os.path.dirname(out), "pictures")
                    appendix = os.path.join(tmp, "appendix.md")
                    with open(appendix, "w", encoding="utf-8") as f:
                        f.write(cli_appendix(depreport, pictures))
                    inputs.append(appendix)
                pandoc(inputs, out, title_of(md), site, md)

    lines = [f"# {SITE_TITLE}", "",
             "Two small numerical libraries for the analysis of dependence, `cumulon` and "
             "`smoothel`, with a C ABI, and their hosts: an R package, a Python package and "
             "the command-line `depreport`.", "",
             '<ul class="parts">',
             '<li><a href="r/index.html">The R package</a>: its reference pages and articles</li>',
             '<li><a href="python/index.html">The Python package</a>: the API reference</li>',
             f'<li><a href="pages/{CLI_PAGE[:-3]}.html">depreport</a>: the command-line '
             "host's manual, with the pictures it draws</li>",
             "</ul>", ""]
    for heading, paths in sections:
        lines += [f"## {heading}", ""]
        lines += [f"- [{title_of(md)}](pages/{md}) (`{md}`)" for md in paths]
        lines.append("")
    with tempfile.TemporaryDirectory() as tmp:
        index_md = os.path.join(tmp, "index.md")
        with open(index_md, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        pandoc([index_md], os.path.join(site, "index.html"), SITE_TITLE, site, None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
