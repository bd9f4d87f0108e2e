"""Loads pages of the built documentation site in headless Chromium and checks each renders.

    /usr/bin/python3 docs/site/check_render.py SITE_DIR SCREENSHOT_DIR

For the index and one page of each part (the R reference, the Python API reference, the
CLI's manual, a design page, the R vignette and the Python tutorial)
it checks, in one browser: the page's title as the browser
reads it, no console error, uncaught exception or failed load (a missing script or picture
is logged as an error), every <img> decoded, and a screenshot that is not one uniform
colour. The screenshots are written to SCREENSHOT_DIR/<name>.png. Exits 1 listing every
failure.

Chromium is driven over the DevTools protocol on a pipe (--remote-debugging-pipe: commands
on its fd 3, replies and events on its fd 4, each message JSON ended by a NUL byte), so
nothing listens on a port and nothing but the standard library is needed; the PNG is read
with matplotlib. The browser has a profile of its own under SCREENSHOT_DIR/.. and a proxy
that does not exist, so a page that reached for the network would fail here too.
"""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from typing import Any, Dict, List, Optional, Tuple

# (screenshot name, page under the site, the title it must have).
PAGES: List[Tuple[str, str, str]] = [
    ("index", "index.html", r"cumulon documentation"),
    # A page with formulas, which MathJax typesets.
    ("r-reference", "r/reference/bb_tau.html",
     r"Kendall's tau and tail dependence of the BB copula families — bb_tau • cumulon"),
    ("r-article", "r/articles/cumulon.html", r".+ • cumulon"),
    ("python-api", "python/api.html", r"API reference — cumulon [0-9.]+: Python reference"),
    ("python-tutorial", "python/tutorial.html", r".+ — cumulon [0-9.]+: Python reference"),
    # Opened at its pictures.
    ("cli", "pages/docs/cli.html#the-report-on-old-faithful-and-its-pictures",
     r"depreport, the command-line host"),
    ("design", "pages/docs/design/bb_copulas.html", r"The BB copula families in the host core"),
]
WIDTH, HEIGHT = 1280, 900
TIMEOUT = 60.0  # seconds for any one reply or page load


class Browser:
    def __init__(self, profile: str) -> None:
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise SystemExit("chromium not found (Debian: chromium)")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def child_fds() -> None:
            # The pipe's ends become the browser's fds 3 and 4 (copied first, as either may
            # be 3 or 4 already). close_fds would close them after this runs; every other
            # descriptor of this process is close-on-exec anyway.
            a, b = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        args = [exe, "--headless=new", "--disable-gpu", "--remote-debugging-pipe",
                f"--user-data-dir={profile}", f"--window-size={WIDTH},{HEIGHT}",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--proxy-server=http://127.0.0.1:9", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        self._proc = subprocess.Popen(args, preexec_fn=child_fds, close_fds=False,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events: List[Dict[str, Any]] = []

    def _read_message(self, deadline: float) -> Dict[str, Any]:
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no reply from chromium")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError(f"chromium closed its pipe (exit {self._proc.poll()})")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method: str, params: Optional[Dict[str, Any]] = None,
             session: Optional[str] = None) -> Dict[str, Any]:
        self._next_id += 1
        message: Dict[str, Any] = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method: str, session: str) -> None:
        deadline = time.monotonic() + TIMEOUT
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == method and e.get("sessionId") == session:
                    del self.events[i]
                    return
            self.events.append(self._read_message(deadline))

    def close(self) -> None:
        try:
            self.send("Browser.close")
        except (RuntimeError, TimeoutError, OSError):
            pass
        try:
            self._proc.wait(10)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            self._proc.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)


def console_errors(events: List[Dict[str, Any]], session: str) -> List[str]:
    errors = []
    for e in events:
        if e.get("sessionId") != session:
            continue
        p = e.get("params", {})
        if e.get("method") == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            errors.append("console: " + " ".join(str(a.get("value", a.get("description", "")))
                                                 for a in p.get("args", [])))
        elif e.get("method") == "Runtime.exceptionThrown":
            d = p.get("exceptionDetails", {})
            text = d.get("exception", {}).get("description", d.get("text", ""))
            errors.append("exception: " + text)
        elif e.get("method") == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
            entry = p["entry"]
            errors.append(f"log: {entry.get('text', '')} {entry.get('url', '')}".strip())
    return errors


def blank(png: str) -> bool:
    """Whether the picture is one colour throughout."""
    import matplotlib.image
    pixels = matplotlib.image.imread(png)
    flat = pixels.reshape(-1, pixels.shape[-1]) if pixels.ndim == 3 else pixels.reshape(-1, 1)
    return bool((flat == flat[0]).all())


def check_page(browser: Browser, url: str, title: str, png: str) -> List[str]:
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.send("Target.attachToTarget",
                           {"targetId": target, "flatten": True})["sessionId"]
    for domain in ("Page", "Runtime", "Log"):
        browser.send(f"{domain}.enable", session=session)
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False},
                 session=session)
    browser.events.clear()
    browser.send("Page.navigate", {"url": url}, session=session)
    browser.wait_for("Page.loadEventFired", session)
    # MathJax typesets after the load event; its queue runs a callback once it is done.
    browser.send("Runtime.evaluate", {
        "expression": "window.MathJax && MathJax.Hub ? new Promise(r => MathJax.Hub.Queue(r)) : 0",
        "awaitPromise": True}, session=session)
    problems = []
    seen = browser.send("Runtime.evaluate", {"expression": "document.title", "returnByValue": True},
                        session=session)["result"].get("value", "")
    if not re.fullmatch(title, seen):
        problems.append(f"title {seen!r}, expected {title!r}")
    broken = browser.send("Runtime.evaluate", {
        "expression": "Array.from(document.images).filter(i => !i.complete || i.naturalWidth == 0)"
                      ".map(i => i.getAttribute('src'))", "returnByValue": True},
        session=session)["result"].get("value", [])
    problems += [f"picture not shown: {src}" for src in broken]
    shot = browser.send("Page.captureScreenshot", {"format": "png"}, session=session)
    with open(png, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    if blank(png):
        problems.append(f"blank screenshot {png}")
    # Messages logged while the page loaded and ran its scripts arrive by now; take the rest.
    browser.send("Runtime.evaluate", {"expression": "0"}, session=session)
    problems += console_errors(browser.events, session)
    browser.send("Target.closeTarget", {"targetId": target})
    return problems


def main() -> int:
    if len(sys.argv) != 3 or not os.path.isdir(sys.argv[1]):
        print("usage: check_render.py SITE_DIR SCREENSHOT_DIR", file=sys.stderr)
        return 2
    site, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(shots, exist_ok=True)
    failures = []
    profiles = os.path.dirname(shots)
    with tempfile.TemporaryDirectory(dir=profiles, prefix="chromium-profile-") as profile:
        browser = Browser(profile)
        try:
            for name, page, title in PAGES:
                path = os.path.join(site, page.split("#")[0])
                if not os.path.isfile(path):
                    failures.append(f"{page}: not built")
                    continue
                png = os.path.join(shots, name + ".png")
                problems = check_page(browser, "file://" + os.path.join(site, page), title, png)
                failures += [f"{page}: {p}" for p in problems]
                print(f"{page}: {'ok' if not problems else 'FAILED'} ({png})")
        finally:
            browser.close()
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
