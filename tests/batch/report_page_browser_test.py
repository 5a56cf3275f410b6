#!/usr/bin/env python3
"""The report page in a real browser: headless Chromium, driven over WebDriver by
chromedriver, opens the page of keyw-batch --html from a file with networking off.

It checks that the page loads nothing, that the chart's bars and the tables' rows are
there, that a click on a column header sorts the rows, and that the hostile names of the
fixture tree stay text: no element made of them, no dialog opened, no script run.

When a large tree is at hand (KEYW_BROWSER_BIG_TREE, by default the Rust documentation
that rustup installs), the page of that tree must also open within a few seconds, stay a
few megabytes, keep every path on one line and every label of the rank plot inside the
picture; screenshots of its top and of its files table go to KEYW_SCREENSHOTS when set.

Usage: report_page_browser_test.py KEYW_BATCH [CHROMIUM [CHROMEDRIVER]]
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HOSTILE_FILE = "<img src=x onerror=alert(1)>.htm"
# A folder and a file name that, put together, read as a script element.
HOSTILE_FOLDER = "<script>document.title='pwned';<"
HOSTILE_INNER = "script>.htm"
QUOTED_FILE = "a&amp;b \"q\" 'r'.htm"
HOSTILE_MASKS = "*.htm;*html;</script><script>document.title='masks'</script>"
RUST_TREE = os.path.expanduser("~/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/share/doc/rust/html")
BIG_PAGE_BYTES = 4 << 20
BIG_PAGE_LOAD_MS = 5000


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_tree(root):
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]
    for i in range(40):
        body = " ".join(w for k, w in enumerate(words) for _ in range((i * 3 + k * 7) % 23))
        write(os.path.join(root, "p%d" % (i % 4), "page%02d.html" % i), "<p>%s extra%d</p>" % (body, i))
    # The normaliser breaks words at "<", ">", "&", "=" and quotes, so only names and
    # masks can carry markup.
    write(os.path.join(root, HOSTILE_FILE), "<p>%s</p>" % ("hostile " * 12))
    write(os.path.join(root, QUOTED_FILE), "<p>%s</p>" % ("quoted " * 5))
    write(os.path.join(root, HOSTILE_FOLDER, HOSTILE_INNER), "<p>%s</p>" % ("inside " * 5))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port
        self.session = None

    def call(self, method, path, body=None, ok_errors=()):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            value = json.load(error)["value"]
            if value.get("error") in ok_errors:
                return value
            raise AssertionError("WebDriver %s %s: %s" % (method, path, value))

    def s(self, method, path, body=None, ok_errors=()):
        return self.call(method, "/session/%s%s" % (self.session, path), body, ok_errors)

    def script(self, source, *args):
        return self.s("POST", "/execute/sync", {"script": source, "args": list(args)})


def wait_ready(driver, process):
    for _ in range(200):
        if process.poll() is not None:
            raise AssertionError("chromedriver ended with %s" % process.returncode)
        try:
            if driver.call("GET", "/status")["ready"]:
                return
        except (urllib.error.URLError, ConnectionError):
            pass
        time.sleep(0.1)
    raise AssertionError("chromedriver did not start")


def check_big_page(driver, check, keyw_batch, work):
    """The page of a large tree opens at once, is small, keeps paths on one line and the
    plot's labels inside the picture."""
    tree = os.environ.get("KEYW_BROWSER_BIG_TREE", RUST_TREE)
    if not os.path.isdir(tree):
        print("skip the large tree: %s is no folder" % tree)
        return
    page = os.path.join(work, "big.html")
    run = subprocess.run([keyw_batch, "--quiet", "--words", "visible", "--output", os.path.join(work, "big.txt"),
                          "--html", page, tree], capture_output=True, text=True)
    check(run.returncode in (0, 3), "keyw-batch wrote the large tree's page (%s)" % run.stderr.strip()[-200:])
    size = os.path.getsize(page)
    check(size <= BIG_PAGE_BYTES, "the large tree's page is %.1f MB" % (size / 1e6))
    driver.s("POST", "/url", {"url": "file://" + page})
    load_ms = driver.script("const n = performance.getEntriesByType('navigation')[0]; return n.loadEventEnd")
    check(0 < load_ms <= BIG_PAGE_LOAD_MS, "the large tree's page fired its load event after %d ms" % load_ms)
    rows = driver.script("return document.querySelectorAll('#files-table tbody tr').length")
    check(0 < rows <= 1000, "the files table shows %d files" % rows)
    heights = driver.script("return Array.from(document.querySelectorAll('#files-table td.path div'), "
                            "d => d.getBoundingClientRect().height)")
    line = driver.script("return parseFloat(getComputedStyle(document.querySelector('#files-table td.path div'))"
                         ".fontSize) * 1.6")
    check(heights and max(heights) <= line, "every path is one line (tallest %.1f px, a line %.1f px)"
          % (max(heights or [0]), line))
    outside = driver.script(
        "const svg = document.getElementById('rank-plot'); const box = svg.getBoundingClientRect();"
        "return Array.from(svg.querySelectorAll('text'), t => [t.textContent, t.getBoundingClientRect()])"
        ".filter(([_, b]) => b.left < box.left || b.top < box.top || b.right > box.right"
        " || b.bottom > box.bottom).map(([t]) => t)")
    check(outside == [], "every label of the rank plot is inside the picture %s" % outside)
    shots = os.environ.get("KEYW_SCREENSHOTS")
    if shots:
        import base64
        os.makedirs(shots, exist_ok=True)
        with open(os.path.join(shots, "big-top.png"), "wb") as f:
            f.write(base64.b64decode(driver.s("GET", "/screenshot")))
        driver.script("document.getElementById('files').scrollIntoView()")
        with open(os.path.join(shots, "big-files.png"), "wb") as f:
            f.write(base64.b64decode(driver.s("GET", "/screenshot")))
        print("screenshots in %s" % shots)


def main():
    keyw_batch = sys.argv[1]
    chromium = sys.argv[2] if len(sys.argv) > 2 else shutil.which("chromium")
    chromedriver = sys.argv[3] if len(sys.argv) > 3 else shutil.which("chromedriver")
    if not chromium or not chromedriver:
        print("chromium and chromedriver are needed (scripts/deps.sh installs them)", file=sys.stderr)
        return 1
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="keyw-browser-") as work:
        root = os.path.join(work, "site")
        make_tree(root)
        page = os.path.join(work, "report.html")
        run = subprocess.run([keyw_batch, "--quiet", "--sort", "--masks", HOSTILE_MASKS, "--output", os.path.join(work, "keyw.txt"),
                              "--html", page, root], capture_output=True, text=True)
        if run.returncode != 0:
            print("keyw-batch failed: %s" % run.stderr, file=sys.stderr)
            return 1

        port = free_port()
        log = open(os.path.join(work, "chromedriver.log"), "w")
        driver_process = subprocess.Popen([chromedriver, "--port=%d" % port], stdout=log, stderr=log)
        driver = WebDriver(port)
        try:
            wait_ready(driver, driver_process)
            args = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-quic",
                    "--no-first-run", "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                    "--window-size=1200,900",
                    # Networking off: no name resolves and every request goes to a dead proxy.
                    "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=http://127.0.0.1:9"]
            created = driver.call("POST", "/session", {"capabilities": {"alwaysMatch": {
                "browserName": "chrome",
                "goog:chromeOptions": {"binary": chromium, "args": args},
                "unhandledPromptBehavior": "ignore"}}})
            driver.session = created["sessionId"]
            driver.s("POST", "/chromium/network_conditions",
                     {"network_conditions": {"offline": True, "latency": 0, "download_throughput": 0,
                                             "upload_throughput": 0}})
            driver.s("POST", "/url", {"url": "file://" + page})

            alert = driver.s("GET", "/alert/text", ok_errors=("no such alert",))
            check(isinstance(alert, dict) and alert.get("error") == "no such alert", "no dialog was opened")
            check(driver.script("return document.title") .startswith("Words of "), "the title is the page's own")
            check(driver.script("return performance.getEntriesByType('resource').length") == 0,
                  "the page loaded nothing besides itself")
            check(driver.script("return document.documentElement.classList.contains('scripted')"),
                  "the page's own script ran (its hash matches the policy)")
            check(driver.script("return document.querySelectorAll('img, body script ~ script, [onerror], "
                                "[onmouseover]').length") == 0,
                  "the hostile names made no element and no attribute")
            check(driver.script("return document.scripts.length") == 1, "the page has exactly one script")
            bars = driver.script("return document.querySelectorAll('#bar-chart rect.bar').length")
            check(bars == 30, "the bar chart has 30 bars (%s)" % bars)
            check(driver.script("return document.querySelector('#rank-plot polyline').points.length") > 10,
                  "the rank/frequency plot has its line")
            files = driver.script("return Array.from(document.querySelectorAll('#files-table tbody tr'), "
                                  "r => r.cells[1].textContent)")
            check(len(files) == 43, "the files table has every file (%d rows)" % len(files))
            check(any(f.endswith("/" + HOSTILE_FILE) for f in files), "the hostile file name shows as text")
            check(any(f.endswith("/" + HOSTILE_FOLDER + "/" + HOSTILE_INNER) for f in files),
                  "the hostile folder name shows as text")
            check(any(f.endswith("/" + QUOTED_FILE) for f in files), "a name with & and quotes shows as it is")
            masks = driver.script("return document.querySelector('dl.totals dd:nth-of-type(2)').textContent")
            check(masks == HOSTILE_MASKS, "the masks show as text")

            def column(table, index):
                return driver.script("return Array.from(document.querySelectorAll('#%s tbody tr'), "
                                     "r => r.cells[%d].textContent)" % (table, index))

            counts = [int(c) for c in column("corpus-table", 2)]
            check(counts == sorted(counts, reverse=True) and len(counts) > 20, "the corpus list comes by count")
            # A click on "Word" sorts by word; a second click turns the order round.
            header = driver.s("POST", "/element", {"using": "css selector", "value": "#corpus-table th:nth-child(2)"})
            element = list(header.values())[0]
            driver.s("POST", "/element/%s/click" % element, {})
            words = column("corpus-table", 1)
            expected = driver.script("const c = new Intl.Collator(undefined, {sensitivity: 'accent'});"
                                     "return arguments[0].slice().sort(c.compare)", words)
            check(words == expected and words != column("corpus-table", 1)[::-1],
                  "a click on the word header sorts the rows by word")
            driver.s("POST", "/element/%s/click" % element, {})
            check(column("corpus-table", 1) == expected[::-1], "a second click turns the order round")
            # Numbers sort as numbers: largest first on the first click.
            header = driver.s("POST", "/element", {"using": "css selector", "value": "#files-table th:nth-child(3)"})
            driver.s("POST", "/element/%s/click" % list(header.values())[0], {})
            sizes = [int(c) for c in column("files-table", 2)]
            check(sizes == sorted(sizes, reverse=True) and sizes != sorted(sizes),
                  "a click on a number header sorts the rows by number")
            check(driver.script("return document.title").startswith("Words of "), "no injected script ran")
            alert = driver.s("GET", "/alert/text", ok_errors=("no such alert",))
            check(isinstance(alert, dict) and alert.get("error") == "no such alert", "still no dialog")
            check_big_page(driver, check, keyw_batch, work)
        finally:
            if driver.session:
                try:
                    driver.call("DELETE", "/session/%s" % driver.session)
                except Exception:  # the browser may be gone already; the driver is ended below
                    pass
            driver_process.terminate()
            try:
                driver_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                driver_process.kill()
            log.close()
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
