"""The site's own checks catch what they are for: the link checker every kind of broken
internal link, the render check a page that fails in the browser."""

import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import check_links  # noqa: E402
import check_render  # noqa: E402


def write(path, body, title="t"):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"<!DOCTYPE html><html><head><title>{title}</title></head>"
                    f"<body>{body}</body></html>", encoding="utf-8")


def test_links_every_broken_kind_reported_and_nothing_else(tmp_path):
    site = tmp_path / "site"
    write(site / "b.html", '<h2 id="sec">s</h2><a name="old"></a>')
    write(site / "sub" / "index.html", "")
    (site / "pic.svg").write_text("<svg/>")
    (tmp_path / "outside.html").write_text("")
    write(site / "a.html", "".join(f'<a href="{u}">x</a>' for u in [
        "b.html", "b.html#sec", "b.html#old", "#top", "sub/", "/b.html", "pic.svg",
        "https://example.org/missing.html", "mailto:someone@example.org", "b.html?q=1",
        "b.html%23sec",  # a file of that name, which does not exist
        "missing.html", "b.html#nope", "#nowhere", "../outside.html", "sub/more/",
    ]) + '<p id="top"></p><img src="pic.svg"><img src=""><img src="gone.png">'
        '<script src="js/x.js"></script>')
    assert check_links.broken_links(str(site)) == [
        "a.html: b.html%23sec (no such file)",
        "a.html: missing.html (no such file)",
        "a.html: b.html#nope (no such anchor)",
        "a.html: #nowhere (no such anchor)",
        "a.html: ../outside.html (outside the site)",
        "a.html: sub/more/ (no such file)",
        "a.html: empty src",
        "a.html: gone.png (no such file)",
        "a.html: js/x.js (no such file)",
    ]


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    b = check_render.Browser(str(tmp_path_factory.mktemp("profile")))
    yield b
    b.close()


PAGES = {
    "good": ("<p>text</p>", "Good", []),
    "console": ("<p>text</p><script>console.error('boom')</script>", "Console",
                ["console: boom"]),
    "exception": ("<p>text</p><script>null.x</script>", "Exception", ["exception: TypeError"]),
    "missing-script": ('<p>text</p><script src="nothing.js"></script>', "Script",
                       ["log: Failed to load resource"]),
    "missing-picture": ('<p>text</p><img src="nothing.png">', "Picture",
                        ["picture not shown: nothing.png", "log: Failed to load resource"]),
    "blank": ("", "Blank", ["blank screenshot"]),
    "network": ('<p>text</p><img src="http://example.org/x.png">', "Network",
                ["picture not shown: http://example.org/x.png", "log: Failed to load resource"]),
}


@pytest.mark.parametrize("name", PAGES)
def test_render_page_failures_named(browser, tmp_path, name):
    body, title, expected = PAGES[name]
    write(tmp_path / "p.html", body, title)
    problems = check_render.check_page(browser, f"file://{tmp_path}/p.html", title,
                                       str(tmp_path / "p.png"))
    assert len(problems) == len(expected), problems
    for p, e in zip(sorted(problems), sorted(expected)):
        assert p.startswith(e), problems


def test_render_wrong_title(browser, tmp_path):
    write(tmp_path / "p.html", "<p>text</p>", "Another")
    problems = check_render.check_page(browser, f"file://{tmp_path}/p.html", "Expected",
                                       str(tmp_path / "p.png"))
    assert problems == ["title 'Another', expected 'Expected'"]
