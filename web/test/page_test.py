#!/usr/bin/env python3
"""page_test.py WEBDIR NATIVE_RAZORI OUTDIR [CORPUS_DIR]

The page in headless Chromium, served by `python3 -m http.server` on
127.0.0.1 (a free port; the server is always stopped):

- index.html?sample=demo draws the demo picture; its screenshot
  (OUTDIR/demo.png) must match `razori convert`'s PNG of the same picture by
  normalised cross-correlation, and the page must list every embedded image
  the native trace names; its buttons must save an SVG, a PNG like the
  screenshot and every image as the pixels `razori bitmaps` writes, and its
  trace panel must show what `razori trace --extended` prints;
- the largest picture of the corpus, given through the file input, likewise
  (OUTDIR/largest.png), and the page's time to first drawing is printed;
- a corpus picture with bitmaps and QuickTime images saves each as
  `razori bitmaps` writes it;
- a drawing of more elements than the page draws unasked waits for a click,
  shows its own size and no time of the file before, and saves as SVG while
  it waits; the next file shows its own size and time;
- while it waits, Save as PNG draws it in the worker at 144 dpi, the
  bar counting and the page's thread free, like razori convert's PNG;
- every control is reached and worked with the keyboard alone (Tab, Enter,
  Space: the picture's fitted and actual size too, with its hint) and has a
  name; Save as PNG says that it is working; a file without an extension
  is taken;
- a page of its own, served with the policy script-src 'self'
  'wasm-unsafe-eval', imports the packed npm package and opens a picture in
  the page and in a module worker, with no violation of the policy;
- the served folder holds the page and the package only;
- a picture cut short draws with the one line saying it is damaged; a file
  that is not a picture shows one line saying so and nothing else;
- opened as a file: URL, the page says to serve it;
- the page and its worker ask for nothing but the page's own files.

Chromium is driven over the DevTools protocol on a pipe (--remote-debugging-pipe).
Exits 77 (a skip) with the reason where chromium, numpy or PIL is absent.
"""
import base64
import ctypes
import functools
import http.server
import json
import os
import re
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

# Two renderings of one picture by different engines (the browser's SVG,
# cairo's raster) differ at the edges of shapes and in where glyphs fall by
# a pixel or two: the grey levels are compared after a Gaussian blur of
# BLUR pixels. On the demo the page scores 0.98 so (0.90 unblurred), the
# same drawing moved by 3 pixels 0.93, and one without its shapes and text
# (the bitmaps alone) 0.24.
NCC_THRESHOLD = 0.95
BLUR = 2
# The browser's drawing of one SVG in the page and on a canvas.
SAME_BROWSER = 0.99
TIMEOUT = 120  # seconds for a page to draw


def die_with_this_process():
    """For a child: ended when the test is (PR_SET_PDEATHSIG), even by a kill
    that leaves it no time to stop the child itself."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(77)


try:
    import numpy as np
    from PIL import Image, ImageFilter
except ImportError as e:
    skip(f"no numpy or PIL for Python ({e.name}; scripts/setup.sh ci installs python3-numpy and python3-pil)")

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
if not CHROMIUM:
    skip("no chromium (scripts/setup.sh ci installs it)")

web_dir, tool, out_dir = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
corpus = Path(sys.argv[4]) if len(sys.argv) > 4 else None
if not (web_dir / "razori-core.wasm").exists():
    skip(f"no module in {web_dir}")
if not tool.exists():
    skip(f"no native razori command to compare with ('{tool}')")
out_dir.mkdir(parents=True, exist_ok=True)

failures = []


def check(ok, message):
    print(("ok   " if ok else "FAIL ") + message)
    if not ok:
        failures.append(message)


class Browser:
    """Chromium with the DevTools protocol on fds 3 (in) and 4 (out):
    JSON messages ended by a NUL byte."""

    def __init__(self, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        args = [CHROMIUM, "--headless", "--remote-debugging-pipe", "--no-first-run",
                "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                "--disable-background-networking", "--disable-sync", "--hide-scrollbars",
                "--force-color-profile=srgb", "--font-render-hinting=none",
                f"--user-data-dir={profile}", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.log = open(profile / "chromium.log", "wb")
        self.process = subprocess.Popen(
            ["bash", "-c", f'exec "$@" 3<&{to_chrome_r} 4>&{from_chrome_w}', "chromium", *args],
            pass_fds=(to_chrome_r, from_chrome_w), stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=die_with_this_process)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.from_chrome, selectors.EVENT_READ)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def _message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not self.selector.select(left):
                raise TimeoutError("chromium did not answer")
            chunk = os.read(self.from_chrome, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed the pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(message)
        if message.get("method") == "Target.attachedToTarget" and message.get("sessionId"):
            # A worker of the page, held until its requests are watched too.
            worker = message["params"]["sessionId"]
            self._send("Network.enable", {}, worker)
            self._send("Runtime.runIfWaitingForDebugger", {}, worker)
        return message

    def _send(self, method, params, session):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        return self.next_id

    def call(self, method, timeout=60, **params):
        browser_wide = method.startswith(("Target.createTarget", "Target.attachToTarget", "Browser."))
        sent = self._send(method, params, None if browser_wide else self.session)
        deadline = time.monotonic() + timeout
        while True:
            reply = self._message(deadline)
            if reply.get("id") == sent:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def attach(self):
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Network.enable")
        self.call("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=True, flatten=True)
        self.call("Emulation.setDeviceMetricsOverride", width=1600, height=1200,
                  deviceScaleFactor=1, mobile=False)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True, userGesture=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def requests(self):
        """The URLs the page and its workers asked for."""
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "Network.requestWillBeSent"]

    def console(self):
        """The page's console lines and uncaught exceptions so far."""
        lines = []
        for e in self.events:
            if e.get("method") == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(a.get("value", a.get("description", ""))) for a in e["params"]["args"]))
            elif e.get("method") == "Runtime.exceptionThrown":
                lines.append(e["params"]["exceptionDetails"].get("exception", {}).get("description", "exception"))
        return lines

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_chrome)
        os.close(self.from_chrome)
        self.log.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(root):
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1"],
                              cwd=root, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              preexec_fn=die_with_this_process)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return server, f"http://127.0.0.1:{port}/"
        except OSError:
            time.sleep(0.1)
    server.kill()
    raise RuntimeError("the server did not start")


def wait_done(browser):
    """The page's data-state once it is drawn, held (waiting for a click) or failed."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        state = browser.evaluate("document.body?.dataset.state")
        if state in ("drawn", "held", "failed"):
            return state
        time.sleep(0.05)
    return "timed out"


def page_facts(browser):
    return browser.evaluate("""(() => {
      const svg = document.querySelector('#picture > svg');
      const r = svg?.getBoundingClientRect();
      const problem = document.getElementById('problem');
      return {
        state: document.body.dataset.state,
        firstDrawMs: Number(document.body.dataset.firstDrawMs),
        box: r && { x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height },
        problem: problem.hidden ? '' : problem.textContent,
        thumbnails: document.querySelectorAll('#images li').length,
        thumbnailsDrawn: [...document.querySelectorAll('#images img')].every((i) => i.complete && i.naturalWidth > 0),
        resultShown: !document.getElementById('result').hidden,
      };
    })()""")


def wait_for(browser, expression, timeout=TIMEOUT):
    """Whether the page's expression came true in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if browser.evaluate(expression):
            return True
        time.sleep(0.05)
    return False


def open_sample(browser, base, name):
    browser.call("Page.navigate", url=f"{base}index.html?sample={name}")
    return wait_done(browser)


def open_through_input(browser, base, path):
    browser.call("Page.navigate", url=f"{base}index.html")
    deadline = time.monotonic() + 30
    while browser.evaluate("document.readyState") != "complete":
        if time.monotonic() > deadline:
            raise TimeoutError("the page did not load")
        time.sleep(0.05)
    root = browser.call("DOM.getDocument")["root"]["nodeId"]
    node = browser.call("DOM.querySelector", nodeId=root, selector="#file")["nodeId"]
    browser.call("DOM.setFileInputFiles", files=[str(path.resolve())], nodeId=node)
    return wait_done(browser)


def open_by_drop(browser, base, path):
    """The file dragged onto the page and dropped."""
    browser.call("Page.navigate", url=f"{base}index.html")
    if not wait_for(browser, "document.readyState === 'complete'", 30):
        raise TimeoutError("the page did not load")
    data = {"items": [], "files": [str(path.resolve())], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        browser.call("Input.dispatchDragEvent", type=kind, x=400, y=100, data=data)
    return wait_done(browser)


def screenshot(browser, box, path):
    """The part of the page in box (all of the viewport without one)."""
    clip = {"clip": {**box, "scale": 1}} if box else {}
    shot = browser.call("Page.captureScreenshot", format="png", captureBeyondViewport=bool(box), **clip)
    path.write_bytes(base64.b64decode(shot["data"]))
    return path


def ncc(a, b, blur=0):
    """Normalised cross-correlation of two images' grey levels, b resized to
    a, both blurred by `blur` pixels first."""
    a = Image.open(a).convert("RGB")
    b = Image.open(b).convert("RGB")
    if b.size != a.size:
        b = b.resize(a.size, Image.BILINEAR)
    a, b = a.convert("L"), b.convert("L")
    if blur:
        a, b = a.filter(ImageFilter.GaussianBlur(blur)), b.filter(ImageFilter.GaussianBlur(blur))
    x = np.asarray(a, dtype=np.float64).ravel()
    y = np.asarray(b, dtype=np.float64).ravel()
    x -= x.mean()
    y -= y.mean()
    denominator = np.sqrt((x * x).sum() * (y * y).sum())
    if denominator == 0:  # two flat images: alike when of one grey
        return 1.0 if np.allclose(np.asarray(a), np.asarray(b), atol=8) else 0.0
    return float((x * y).sum() / denominator)


def download(browser, folder, click, name):
    """The file the page saves when `click` (a script) presses its button."""
    target = folder / name
    if target.exists():
        target.unlink()
    browser.evaluate(click)
    deadline = time.monotonic() + 30
    size = -1
    while time.monotonic() < deadline:
        if target.exists() and target.stat().st_size == size > 0:
            return target
        size = target.stat().st_size if target.exists() else -1
        time.sleep(0.1)
    return None


def pixels(path):
    return np.asarray(Image.open(path).convert("RGBA"))


def saved_picture(browser, folder):
    """The demo saved as SVG and as PNG: the PNG, drawn in the worker from
    the module's drawing, is the page's screenshot of the SVG."""
    svg = download(browser, folder, "document.getElementById('save-svg').click()", "demo.svg")
    check(svg is not None and svg.read_text().lstrip().startswith(("<?xml", "<svg")),
          f"Save as SVG: {svg}")
    png = download(browser, folder, "document.getElementById('save-png').click()", "demo.png")
    score = ncc(out_dir / "demo.png", png) if png else 0
    check(score >= SAME_BROWSER,
          f"Save as PNG: drawn in the worker on an OffscreenCanvas, against the page's screenshot of its SVG: "
          f"NCC {score:.4f} (at least {SAME_BROWSER})")


def saved_images(browser, picture, folder):
    """Every image the page lists, saved with its button, beside the PNG
    razori bitmaps writes of it: the same pixels for bitmaps and patterns;
    for QuickTime images, decoded by the browser here and by the command's
    own decoders, alike."""
    native = folder / f"{picture.stem}-bitmaps"
    subprocess.run([str(tool), "bitmaps", str(picture), str(native)], check=False,
                   stdout=subprocess.DEVNULL)
    types = browser.evaluate("[...document.querySelectorAll('#images li')].map((li) => li.dataset.type)")
    counts = {"quicktime": 0, "other": 0}
    for index, kind in enumerate(types):
        group = "quicktime" if kind == "quicktime" else "other"
        number = counts[group]
        counts[group] += 1
        expected = native / f"{picture.stem}-{'qt' if group == 'quicktime' else ''}{number:03}.png"
        saved = download(browser, folder,
                         f"document.querySelectorAll('#images li')[{index}].querySelector('button').click()",
                         f"{picture.stem}-{index}.png")
        name = f"{picture.name} image {index} ({kind}) saved as PNG against {expected.name} of razori bitmaps"
        if not expected.exists() or saved is None:
            check(False, f"{name}: {'no file of the page' if saved is None else 'none of the command'}")
        elif group == "quicktime":
            score = ncc(expected, saved)
            check(score >= SAME_BROWSER, f"{name}: NCC {score:.4f} (at least {SAME_BROWSER})")
        else:
            check(np.array_equal(pixels(saved), pixels(expected)), f"{name}: the same pixels")


def trace_panel(browser, picture):
    """The panel, opened, shows what razori trace --extended prints."""
    browser.evaluate("document.querySelector('#trace-panel summary').click()")
    ready = wait_for(browser, "document.body.dataset.trace === 'ready'")
    shown = browser.evaluate("document.getElementById('trace').textContent") if ready else ""
    native = subprocess.run([str(tool), "trace", "--extended", str(picture)], capture_output=True,
                            check=False).stdout.decode("utf-8", "replace")
    check(ready and shown == native,
          f"the trace panel: razori trace --extended, {len(native.splitlines())} lines "
          f"({'the same' if shown == native else f'{len(shown.splitlines())} lines shown'})")


def many_rects(path, count):
    """A version 1 picture of `count` painted rectangles."""
    ops = bytearray()
    for i in range(count):
        top, left = (i // 250) % 250 * 2, i % 250 * 2
        ops += bytes([0x31]) + struct.pack(">4h", top, left, top + 2, left + 2)
    frame = struct.pack(">4h", 0, 0, 500, 500)
    body = frame + bytes([0x11, 0x01]) + ops + bytes([0xFF])
    path.write_bytes(bytes(512) + struct.pack(">H", (len(body) + 2) & 0xFFFF) + body)
    return path


def held_picture(browser, base, path, folder):
    """A drawing of more elements than the page draws unasked waits for a
    click: meanwhile it shows its own size and no time of the file before,
    and Save as SVG saves its document."""
    held = open_through_input(browser, base, path) == "held"
    label = browser.evaluate("document.querySelector('#picture button')?.textContent ?? ''")
    check(held and "elements" in label, f"a drawing of 60,000 elements waits for a click ('{label}')")
    if not held:
        return
    facts = browser.evaluate("[document.getElementById('facts').textContent, "
                             "document.getElementById('drawn').textContent]")
    check(facts[0] == "500 × 500 points" and "Drawn" not in facts[1],
          f"waiting, the page shows this file's size and no time of the one before ({facts})")
    svg = download(browser, folder, "document.getElementById('save-svg').click()", f"{path.stem}.svg")
    text = svg.read_text() if svg else ""
    check(text.startswith("<?xml") and text.count("\n") > 60000,
          f"waiting, Save as SVG saves the whole document ({len(text)} characters: {text[:40]!r})")
    png_in_worker(browser, path, folder)
    browser.evaluate("document.querySelector('#picture button').click()")
    drawn = wait_for(browser, "document.body.dataset.state === 'drawn'")
    elements = browser.evaluate("document.querySelector('#picture > svg')?.querySelectorAll('*').length ?? 0")
    check(drawn and elements >= 60000, f"then drawn: {elements} elements")


def png_in_worker(browser, path, folder):
    """Save as PNG of the large drawing at 144 dpi: made in the worker with
    the bar counting, the page's thread free all the while (no answer of
    the page takes long), and the PNG like razori convert's."""
    target = folder / f"{path.stem}.png"
    if target.exists():
        target.unlink()
    browser.evaluate("document.getElementById('png-scale').value = '2', "
                     "document.getElementById('save-png').click(), true")
    longest, percents, started = 0.0, set(), time.monotonic()
    while time.monotonic() - started < TIMEOUT:
        before = time.monotonic()
        state, line = browser.evaluate("[document.body.dataset.png, document.getElementById('status').textContent]")
        longest = max(longest, time.monotonic() - before)
        found = re.search(r"\((\d+) %\)", line)
        if found:
            percents.add(int(found[1]))
        if state == "done":
            break
        time.sleep(0.02)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not (target.exists() and target.stat().st_size > 0):
        time.sleep(0.1)
    check(target.exists() and len(percents) >= 2 and longest < 0.5,
          f"waiting, Save as PNG is made in the worker: {len(percents)} steps of progress shown, "
          f"the page answered within {longest * 1000:.0f} ms each time ({target.exists() and 'saved'})")
    if not target.exists():
        return
    reference = out_dir / f"{path.stem}-convert-144.png"
    subprocess.run([str(tool), "convert", str(path), str(reference), "--background", "none", "--dpi", "144"],
                   check=False, stdout=subprocess.DEVNULL)
    size = Image.open(target).size
    score = ncc(reference, target, BLUR) if reference.exists() else 0
    check(size == (1000, 1000) and score >= NCC_THRESHOLD,
          f"the worker's PNG at 144 dpi ({size[0]} x {size[1]}) against razori convert's: NCC {score:.4f} "
          f"blurred by {BLUR} px (at least {NCC_THRESHOLD})")


def second_file(browser, base, demo, work):
    """After the large file, a small one without an extension: its own
    size, time and SVG."""
    bare = work / "DEMO"
    shutil.copyfile(demo, bare)
    state = open_through_input(browser, base, bare)
    facts = browser.evaluate("[document.getElementById('facts').textContent, "
                             "document.getElementById('drawn').textContent]") if state == "drawn" else []
    accept = browser.evaluate("document.getElementById('file').accept")
    check(state == "drawn" and accept == "",
          f"a file without an extension: drawn (state {state}; the input takes any file: accept '{accept}')")
    size = demo_size()
    check(len(facts) == 2 and facts[0] == size and facts[1].startswith("Drawn "),
          f"the next file after the large one shows its own size and time ({facts}, its size {size!r})")


def demo_size():
    """The demo's size in points, as the page states it."""
    svg = subprocess.run([str(tool), "convert", str(Path(__file__).resolve().parents[2] / "demo" / "demo.pict"),
                          "-", "--format", "svg"], capture_output=True, check=False).stdout.decode()
    m = re.search(r'<svg[^>]* width="([\d.]+)pt" height="([\d.]+)pt"', svg)
    return f"{round(float(m[1]))} × {round(float(m[2]))} points" if m else None


KEYS = {"Tab": (9, ""), "Enter": (13, "\r"), " ": (32, " ")}


def press(browser, key):
    code, text = KEYS[key]
    name = "Space" if key == " " else key
    for kind in ("keyDown", "keyUp"):
        params = {"type": kind, "key": key, "code": name, "windowsVirtualKeyCode": code,
                  "nativeVirtualKeyCode": code}
        if kind == "keyDown" and text:
            params["text"] = text
        browser.call("Input.dispatchKeyEvent", **params)


def keyboard_only(browser, folder):
    """On the drawn demo: Tab reaches every control, each has a name, Enter
    and Space switch the picture's size (its hint says so), Enter on Save
    as SVG saves."""
    browser.evaluate("document.activeElement?.blur(), window.focus(), true")
    reached = []
    for _ in range(40):
        press(browser, "Tab")
        here = browser.evaluate("(e => e && e !== document.body ? (e.id || e.tagName.toLowerCase() + ':' + "
                                "(e.getAttribute('aria-label') || e.textContent.trim().slice(0, 30))) : null)"
                                "(document.activeElement)")
        if here in reached:
            break
        if here:
            reached.append(here)
    wanted = ["file", "save-svg", "save-png", "png-scale", "picture"]
    missing = [w for w in wanted if w not in reached]
    summary = any(r.startswith("summary:") for r in reached)
    image_buttons = [r for r in reached if r.startswith("button:Save image")]
    check(not missing and summary and image_buttons,
          f"Tab reaches every control: {reached} (missing {missing}, trace panel {summary})")
    unnamed = browser.evaluate("""[...document.querySelectorAll('input, button, select, summary, [tabindex]')]
      .filter((e) => !e.closest('[hidden]'))
      .filter((e) => !(e.getAttribute('aria-label') || [...(e.labels ?? [])].map((l) => l.textContent).join('')
                      || e.textContent).trim())
      .map((e) => e.outerHTML.slice(0, 60))""")
    check(not unnamed, f"every control has a name ({unnamed})")
    hint = browser.evaluate("(p => document.getElementById(p.getAttribute('aria-describedby'))?.textContent ?? '')"
                            "(document.getElementById('picture'))")
    check("Enter" in hint and "actual size" in hint, f"the picture's size switch is hinted: '{' '.join(hint.split())}'")
    browser.evaluate("document.getElementById('picture').focus(), true")
    sizes = []
    for key in ("Enter", " "):
        press(browser, key)
        sizes.append(browser.evaluate("[document.getElementById('picture').classList.contains('actual'), "
                                      "document.getElementById('picture').getAttribute('aria-pressed')]"))
    check(sizes == [[True, "true"], [False, "false"]],
          f"Enter shows the picture at its actual size, Space fits it again ({sizes})")
    browser.evaluate("document.getElementById('save-svg').focus(), true")
    target = folder / "demo.svg"
    if target.exists():
        target.unlink()
    press(browser, "Enter")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not (target.exists() and target.stat().st_size > 0):
        time.sleep(0.1)
    svg = target if target.exists() else None
    check(svg is not None and svg.read_text().startswith("<?xml"), "Enter on Save as SVG saves the SVG")
    working = browser.evaluate("""(() => { document.getElementById('save-png').click();
      return [document.body.dataset.png, !document.getElementById('busy').hidden,
              document.getElementById('status').textContent,
              document.getElementById('save-png').disabled]; })()""")
    check(working[0] == "working" and working[1] and "making the PNG" in working[2] and working[3],
          f"Save as PNG says it is working and waits ({working})")
    wait_for(browser, "document.body.dataset.png === 'done'")


class PolicyHandler(http.server.SimpleHTTPRequestHandler):
    """Files with the policy of a careful site."""
    POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; "
              "connect-src 'self'; object-src 'none'; base-uri 'none'")

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.POLICY)
        super().end_headers()

    def log_message(self, *args):
        pass


STRICT_APP = """import * as razori from './node_modules/razori/index.mjs';
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));
const facts = (p) => ({ error: p.error, svg: p.svg?.length ?? 0, standalone: !!p.svg && !p.svg.includes('razori-image:'),
                        images: p.images.length });
try {
  const bytes = new Uint8Array(await (await fetch('demo.pict')).arrayBuffer());
  const picture = await razori.open(bytes);
  const page = { ...facts(picture), trace: (await picture.getTrace()).split('\\n')[0].split(' ')[0] };
  const worker = new Worker(new URL('worker.mjs', import.meta.url), { type: 'module' });
  const inWorker = await new Promise((resolve) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.onerror = (e) => resolve({ failed: e.message ?? 'worker error' });
    worker.postMessage(bytes);
  });
  document.body.dataset.result = JSON.stringify({ page, worker: inWorker, violations });
} catch (e) {
  document.body.dataset.result = JSON.stringify({ failed: `${e.name}: ${e.message}`, violations });
}
"""
STRICT_WORKER = """import * as razori from './node_modules/razori/index.mjs';
self.onmessage = async ({ data }) => {
  try {
    const p = await razori.open(data);
    const drawn = await p.toPng({ scale: 2 });
    self.postMessage({ error: p.error, svg: p.svg?.length ?? 0, standalone: !p.svg.includes('razori-image:'),
                       images: p.images.length, png: (await razori.encodePng(1, 1, new Uint8Array(4))).length > 0,
                       drawn: drawn[1] === 0x50 && drawn[2] === 0x4e && drawn[3] === 0x47 ? drawn.length : 0 });
  } catch (e) {
    self.postMessage({ failed: `${e.name}: ${e.message}` });
  }
};
"""


def strict_policy(browser, work, demo):
    """The packed package, installed from its tarball into a page of its own
    served with a strict policy (no eval, no new Function): the page and a
    module worker open the demo."""
    site = work / "strict"
    site.mkdir()
    env = {**os.environ, "npm_config_cache": str(work / "npm-cache"), "npm_config_update_notifier": "false"}
    packed = subprocess.run(["npm", "pack", "--offline", "--silent", "--pack-destination", str(work)],
                            cwd=web_dir, capture_output=True, text=True, env=env, check=False)
    tarball = work / packed.stdout.strip().splitlines()[-1] if packed.returncode == 0 and packed.stdout.strip() else None
    if not tarball or not tarball.exists():
        check(False, f"npm pack for the strict page: {packed.stderr.strip()[:200]}")
        return
    # Installed into a scratch project as a user installs it.
    (site / "package.json").write_text('{"name": "strict", "version": "1.0.0", "private": true}')
    installed = subprocess.run(["npm", "install", "--offline", "--silent", "--no-audit", "--no-fund", str(tarball)],
                               cwd=site, capture_output=True, text=True, env=env, check=False)
    if installed.returncode != 0 or not (site / "node_modules" / "razori" / "index.mjs").exists():
        check(False, f"npm install of {tarball.name} for the strict page: {installed.stderr.strip()[:200]}")
        return
    (site / "index.html").write_text('<!doctype html><meta charset="utf-8"><title>strict</title>'
                                     '<script type="module" src="app.mjs"></script>')
    (site / "app.mjs").write_text(STRICT_APP)
    (site / "worker.mjs").write_text(STRICT_WORKER)
    shutil.copyfile(demo, site / "demo.pict")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(PolicyHandler, directory=str(site)))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        browser.call("Page.navigate", url=f"http://127.0.0.1:{server.server_address[1]}/index.html")
        done = wait_for(browser, "!!document.body?.dataset.result", 60)
        result = json.loads(browser.evaluate("document.body.dataset.result")) if done else {}
    finally:
        server.shutdown()
        server.server_close()
    page, worker = result.get("page", {}), result.get("worker", {})
    ok = (page.get("error", "x") is None and page.get("svg", 0) > 0 and page.get("standalone")
          and page.get("trace") == "VwStreamOpen" and worker.get("error", "x") is None and worker.get("svg") == page.get("svg")
          and worker.get("png") and worker.get("drawn", 0) > 1000 and not result.get("violations"))
    check(ok, f"under script-src 'self' 'wasm-unsafe-eval', the packed package opens the demo in the page "
              f"and in a module worker ({json.dumps(result)[:400]}; console {browser.console()[-2:]})")


PAGE_FILES = {"index.html", "page.js", "page.css", "worker.js", "samples"}
PACKAGE_FILES = {"index.mjs", "index.d.ts", "razori-core.mjs", "razori-core.wasm", "package.json",
                 "README.md", "LICENSE"}


def served_folder():
    names = {p.name for p in web_dir.iterdir()}
    check(names == PAGE_FILES | PACKAGE_FILES,
          f"the served folder holds the page and the package only (more: {sorted(names - PAGE_FILES - PACKAGE_FILES)}, "
          f"missing: {sorted((PAGE_FILES | PACKAGE_FILES) - names)})")


def embedded_count(picture):
    trace = subprocess.run([str(tool), "trace", "--extended", str(picture)], capture_output=True,
                           check=False).stdout.decode("utf-8", "replace")
    return sum(1 for line in trace.splitlines() if line.startswith("SOEmbedBegin "))


def compare_drawing(name, picture, shot):
    """The page's picture beside razori convert's PNG of it."""
    reference = out_dir / f"{name}-convert.png"
    # A point a pixel, as the page shows it.
    subprocess.run([str(tool), "convert", str(picture), str(reference), "--background", "white",
                    "--dpi", "72"], check=False, stdout=subprocess.DEVNULL)
    if not reference.exists():
        check(False, f"{name}: razori convert made no PNG")
        return
    score = ncc(reference, shot, BLUR)
    check(score >= NCC_THRESHOLD,
          f"{name}: the page's drawing ({shot}) against razori convert's: NCC {score:.4f} "
          f"blurred by {BLUR} px (at least {NCC_THRESHOLD}; unblurred {ncc(reference, shot):.4f})")


def drawn_picture(browser, name, picture, state, compare=True):
    facts = page_facts(browser)
    check(state == "drawn" and facts["box"] is not None,
          f"{name}: drawn (state {state}, problem '{facts['problem']}'; console: {browser.console()[-3:]})")
    if state != "drawn" or not facts["box"]:
        return facts
    expected = embedded_count(picture)
    ready = wait_for(browser, "document.body.dataset.images === 'ready' && "
                              "[...document.querySelectorAll('#images img')].every((i) => i.complete)")
    facts = page_facts(browser)
    check(ready and facts["thumbnails"] == expected and facts["thumbnailsDrawn"],
          f"{name}: {facts['thumbnails']} image thumbnails, all shown, for the {expected} embedded images")
    shot = screenshot(browser, facts["box"], out_dir / f"{name}.png")
    whole = screenshot(browser, None, out_dir / f"{name}-page.png")
    print(f"screenshots: {shot} (the picture), {whole} (the page)")
    if compare:
        compare_drawing(name, picture, shot)
    return facts


def largest_picture():
    if not corpus or not corpus.is_dir():
        return None
    pictures = [p for p in corpus.rglob("*") if p.is_file() and p.suffix.lower() in (".pict", ".pct", ".pic")]
    return max(pictures, key=lambda p: p.stat().st_size, default=None)


def main():
    # A test driver's SIGTERM goes through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    source = Path(__file__).resolve().parents[2]
    demo = source / "demo" / "demo.pict"
    work = Path(tempfile.mkdtemp(prefix="razori-page-"))
    server = browser = None
    try:
        server, base = start_server(web_dir)
        profile = work / "profile"
        profile.mkdir()
        browser = Browser(profile)
        browser.attach()

        state = open_sample(browser, base, "demo")
        drawn_picture(browser, "demo", demo, state)
        if state == "drawn":
            downloads = work / "downloads"
            browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=str(downloads))
            saved_picture(browser, downloads)
            saved_images(browser, demo, downloads)
            keyboard_only(browser, downloads)
            trace_panel(browser, demo)

        largest = largest_picture()
        if largest:
            state = open_through_input(browser, base, largest)
            facts = drawn_picture(browser, "largest", largest, state)
            if state == "drawn":
                print(f"time to first drawing: {facts['firstDrawMs']:.0f} ms for {largest} "
                      f"({largest.stat().st_size} bytes)")
        else:
            print("note: no corpus pictures; the largest one is not opened")

        # Bitmaps and QuickTime images (JPEG) in one picture.
        mixed = corpus / "TwelveMonkeys" / "J19.pict" if corpus else None
        if mixed and mixed.exists():
            state = open_through_input(browser, base, mixed)
            drawn_picture(browser, "J19", mixed, state, compare=False)
            if state == "drawn":
                saved_images(browser, mixed, work / "downloads")
        else:
            print("note: no corpus pictures; none with QuickTime images is opened")

        downloads = work / "downloads"
        browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=str(downloads))
        held_picture(browser, base, many_rects(work / "many.pict", 60000), downloads)
        second_file(browser, base, demo, work)

        cut = work / "cut.pict"
        cut.write_bytes(demo.read_bytes()[:3000])
        state = open_by_drop(browser, base, cut)
        facts = page_facts(browser)
        check(state == "drawn" and "cut short or damaged" in facts["problem"],
              f"cut short, dropped on the page: drawn with one line saying so (state {state}, '{facts['problem']}')")

        text = work / "notes.txt"
        text.write_text("Not a picture: a line of text.\n" * 40)
        state = open_through_input(browser, base, text)
        facts = page_facts(browser)
        check(state == "failed" and "is not a QuickDraw picture" in facts["problem"] and "\n" not in facts["problem"]
              and not facts["resultShown"],
              f"not a picture: one line and nothing drawn (state {state}, '{facts['problem']}')")
        # Opened as a file rather than served, the page cannot start its
        # scripts: it says how to serve it instead of showing nothing.
        browser.call("Page.navigate", url=(web_dir.resolve() / "index.html").as_uri())
        time.sleep(1)
        line = browser.evaluate("(e => e && !e.hidden && e.textContent)(document.getElementById('unserved'))")
        check(bool(line) and "http.server" in line, "opened as a file: the line that says to serve it")
        served = open_sample(browser, base, "demo") and browser.evaluate("document.getElementById('unserved').hidden")
        check(served is True, "served: no such line")

        own = (base, web_dir.resolve().as_uri() + "/", "data:", "blob:")
        elsewhere = [url for url in browser.requests() if not url.startswith(own)]
        check(not elsewhere, f"the page and its worker asked for nothing but the page's own files ({elsewhere[:3]})")

        strict_policy(browser, work, demo)
        served_folder()
    finally:
        if browser:
            browser.close()
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)


main()
