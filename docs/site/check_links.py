"""Fails on every internal link of a built site that leads nowhere.

    /usr/bin/python3 docs/site/check_links.py SITE_DIR

Walks every .html file under SITE_DIR and checks each href and src that names a local
file (relative, or absolute within the site) or an #anchor: the file must exist, inside
SITE_DIR, and the anchor must be an id (or an <a name>) of the page it points into. An
empty src is reported too (a browser loads the page itself as the image). Links with a
scheme (http:, https:, mailto:, data:, javascript:) are left alone: the site is built
offline and nothing is fetched. Prints every broken link as PAGE: URL (reason) and exits 1
when there is one.
"""

import html.parser
import os
import sys
import urllib.parse
from typing import Dict, List, Set, Tuple


class _Page(html.parser.HTMLParser):
    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.ids: Set[str] = set()
        self.links: List[Tuple[str, str]] = []  # (attribute, value)

    def handle_starttag(self, tag: str, attrs: List[Tuple[str, "str | None"]]) -> None:
        for name, value in attrs:
            if value is None:
                continue
            if name == "id" or (tag == "a" and name == "name"):
                self.ids.add(value)
            elif name in ("href", "src") and tag != "base":
                self.links.append((name, value))


def _parse(path: str) -> _Page:
    page = _Page()
    with open(path, encoding="utf-8", errors="replace") as f:
        page.feed(f.read())
    page.close()
    return page


def broken_links(site: str) -> List[str]:
    site = os.path.realpath(site)
    pages: Dict[str, _Page] = {}
    for d, _, files in os.walk(site):
        for name in files:
            if name.endswith(".html"):
                path = os.path.join(d, name)
                pages[path] = _parse(path)

    problems = []
    for path, page in sorted(pages.items()):
        where = os.path.relpath(path, site)
        for attr, url in page.links:
            if attr == "src" and not url.strip():
                problems.append(f"{where}: empty src")
                continue
            parts = urllib.parse.urlsplit(url)
            if parts.scheme or parts.netloc:
                continue
            if parts.path:
                target = urllib.parse.unquote(parts.path)
                base = site if target.startswith("/") else os.path.dirname(path)
                target = os.path.realpath(os.path.join(base, target.lstrip("/")))
                if os.path.isdir(target):
                    target = os.path.join(target, "index.html")
            else:
                target = path
            if os.path.commonpath([site, target]) != site:
                problems.append(f"{where}: {url} (outside the site)")
            elif not os.path.isfile(target):
                problems.append(f"{where}: {url} (no such file)")
            elif parts.fragment and target.endswith(".html"):
                ids = pages[target].ids if target in pages else _parse(target).ids
                if urllib.parse.unquote(parts.fragment) not in ids:
                    problems.append(f"{where}: {url} (no such anchor)")
    return problems


def main() -> int:
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print("usage: check_links.py SITE_DIR", file=sys.stderr)
        return 2
    problems = broken_links(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} broken internal link(s) in {sys.argv[1]}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
