"""What the browser page's tests share: where the page, the CLI and the maps
are, headless Chromium driving the page through its own controls, a static
server for the hosted folder, and the CLI's output to compare with.

Everything is found from the repository's root; LUMIVEX_WEB_DIR, LUMIVEX_CLI
and LUMIVEX_REAL_MAPS point elsewhere.
"""

import base64
import contextlib
import http.server
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import threading
from pathlib import Path

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[2]
WEB_DIR = Path(os.environ.get("LUMIVEX_WEB_DIR", ROOT / "dist" / "web"))
# The folder for static hosting opens at its index; lumivex.html beside it
# carries everything in one file.
HOSTED_INDEX = "index.html"
SINGLE_FILE = WEB_DIR / "lumivex.html"
CLI = Path(os.environ.get("LUMIVEX_CLI", ROOT / "build" / "bin" / "lumivex-cli"))
SAMPLE_MAP = ROOT / "samples" / "sample.bsp"
REAL_MAPS = Path(os.environ.get("LUMIVEX_REAL_MAPS", ROOT.parent / "shared" / "corpus" / "real"))

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# Generous: the machine is shared, and a wait ends as soon as its condition holds.
TIMEOUT = 60

TITLE_PREFIX = "Lumivex - "
LOAD_FIRST = "You have to Load a BSP file first!"
SAVED = "BSP file was saved."


def real_maps():
    """The real maps, smallest first, or none when the corpus is absent."""
    if not REAL_MAPS.is_dir():
        return []
    return sorted(REAL_MAPS.glob("*.bsp"), key=lambda p: (p.stat().st_size, p.name))


def require_page():
    """Fails rather than skips: `make test-web` builds both first, so a
    missing one is a broken build, not a machine without the page."""
    for path, target in ((WEB_DIR / HOSTED_INDEX, "web"), (SINGLE_FILE, "web"), (CLI, "build")):
        if not path.is_file():
            raise FileNotFoundError(f"{path} is missing: run `make {target}` first")


# ---- the command line, the reference for every byte and pixel -------------


def run_cli(*args, cwd=None):
    # Bytes pass as they are: a sky name is bytes to the CLI as to the map.
    argv = [str(CLI)] + [a if isinstance(a, bytes) else str(a) for a in args]
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, errors="replace")


def cli_message(result):
    """What the CLI told the user on failure, without its "Error: " prefix."""
    lines = [line for line in result.stderr.splitlines() if line.strip()]
    text = lines[0] if lines else ""
    return text.removeprefix("Error: ").strip()


def cli_try_save(map_path, factor, sky=None, options=()):
    """(bytes, None) of `lumivex-cli -b FACTOR [-s SKY] [OPTIONS] -o OUT MAP`,
    or (None, its message) when it refuses. The map is named as the page
    names it, by its file name alone."""
    map_path = Path(map_path).resolve()
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "out.bsp"
        args = (["-b", f"{factor:.1f}"] + (["-s", sky] if sky is not None else []) + list(options)
                + ["-o", out, map_path.name])
        result = run_cli(*args, cwd=map_path.parent)
        if result.returncode != 0:
            return None, cli_message(result)
        return out.read_bytes(), None


def cli_save(map_path, factor, sky=None, options=()):
    saved, message = cli_try_save(map_path, factor, sky, options)
    if saved is None:
        raise AssertionError(f"lumivex-cli refused {map_path}: {message}")
    return saved


def cli_render(map_path, factor, width, height, view="start", clipping=False, limit=()):
    """(RGB bytes, the share of lighting bytes above the limit as it prints it) of
    `lumivex-cli --render` for the map alone in a folder of its own, so that
    it finds no WAD or sky images beside it, as the page does not."""
    with tempfile.TemporaryDirectory() as tmp:
        alone = Path(tmp) / Path(map_path).name
        shutil.copyfile(map_path, alone)
        png = Path(tmp) / "render.png"
        args = ["--render", png, "-b", f"{factor:.1f}", "--view", view, "--size", f"{width}x{height}"]
        result = run_cli(*args, *(["--show-clipping"] if clipping else []), *limit, alone)
        if result.returncode != 0:
            raise AssertionError(f"lumivex-cli --render failed: {result.stderr}")
        clipped = re.search(r"([0-9.]+%) of lighting bytes above [0-9]+", result.stdout)
        with Image.open(png) as image:
            return image.convert("RGB").tobytes(), clipped.group(1) if clipped else None


# ---- a large map ------------------------------------------------------------

LIGHTING_LUMP = 8  # the lump's place in the header's table of 15
LUMP_TABLE = struct.Struct("<i30i")


def write_large_map(source, target, size):
    """The source map with its lighting grown to make a file of about size
    bytes: the map's own lighting first, where its faces point, then a
    pattern of every byte value; the lump moved to the end of the file."""
    data = bytearray(Path(source).read_bytes())
    version, *lumps = LUMP_TABLE.unpack_from(data)
    offset, length = lumps[2 * LIGHTING_LUMP], lumps[2 * LIGHTING_LUMP + 1]
    lighting = bytes(data[offset:offset + length])
    extra = max(size - len(data) - length, 0) // 3 * 3
    start = (len(data) + 3) // 4 * 4
    lumps[2 * LIGHTING_LUMP], lumps[2 * LIGHTING_LUMP + 1] = start, length + extra
    LUMP_TABLE.pack_into(data, 0, version, *lumps)
    pattern = bytes(range(256)) * 4096
    with open(target, "wb") as out:
        out.write(data)
        out.write(bytes(start - len(data)))
        out.write(lighting)
        for written in range(0, extra, len(pattern)):
            out.write(pattern[:min(len(pattern), extra - written)])


def write_sparse_map(source, target, size):
    """The source map made exactly size bytes by a lighting lump that runs
    to the end of the file, its growth a hole in the file: a map of any size
    that takes no room on disk, for the page to refuse by its size alone.
    Past what a lump's length can say, the map is the source's, the rest of
    the file a hole after it."""
    data = bytearray(Path(source).read_bytes())
    version, *lumps = LUMP_TABLE.unpack_from(data)
    start = (len(data) + 3) // 4 * 4
    if size - start < 2**31:
        lumps[2 * LIGHTING_LUMP], lumps[2 * LIGHTING_LUMP + 1] = start, size - start
        LUMP_TABLE.pack_into(data, 0, version, *lumps)
    with open(target, "wb") as out:
        out.write(data)
        out.truncate(size)


# ---- the hosted folder -----------------------------------------------------


class StaticServer:
    """The page's folder over http on 127.0.0.1 at a free port; it records
    every path asked for, so a test can see what the page fetched."""

    def __init__(self, folder):
        self.requests = []
        requests = self.requests

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(folder), **kwargs)

            def log_message(self, format, *args):
                requests.append(self.path)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# ---- the browser ---------------------------------------------------------


def start_chromium(download_dir, width=1280, height=900):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--window-size={width},{height}", "--no-first-run", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-breakpad", "--disable-crash-reporter",
                     "--allow-file-access-from-files"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {
        "download.default_directory": str(download_dir),
        "download.prompt_for_download": False,
        "download.directory_upgrade": True,
        "safebrowsing.enabled": False,
    })
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    # Headless Chromium may refuse downloads unless told where they go.
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(download_dir), "eventsEnabled": True})
    return driver


# Reads the preview canvas's pixels: through its own 2D context when it has
# one, else copied into one.
_READ_CANVAS = """
const canvas = document.getElementById('preview');
let ctx = canvas.getContext('2d');
if (!ctx) {
  const copy = document.createElement('canvas');
  copy.width = canvas.width; copy.height = canvas.height;
  ctx = copy.getContext('2d');
  ctx.drawImage(canvas, 0, 0);
}
const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
let binary = '';
for (let i = 0; i < data.length; i += 0x8000) {
  binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
}
return [canvas.width, canvas.height, btoa(binary)];
"""

# Drops files made of the given names and bytes on the element, as a file
# manager's drag does: dragenter, dragover, then drop, each with the same
# DataTransfer.
_DROP_FILES = """
const [target, files] = arguments;
const transfer = new DataTransfer();
for (const [name, b64] of files) {
  const binary = atob(b64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  transfer.items.add(new File([bytes], name, {type: 'application/octet-stream'}));
}
for (const type of ['dragenter', 'dragover', 'drop']) {
  target.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: transfer}));
}
"""


class Page:
    """One browser on the page, used through the page's controls."""

    def __init__(self, url=None):
        self.download_dir = Path(tempfile.mkdtemp(prefix="lumivex-web-downloads-"))
        self.driver = start_chromium(self.download_dir)
        self.url = url
        self.ready_time = 0.0
        self._log = []  # Chromium's performance log since the last drain, as read so far

    def close(self):
        with contextlib.suppress(WebDriverException):
            self.driver.quit()
        shutil.rmtree(self.download_dir, ignore_errors=True)

    def wait(self, condition, what, timeout=TIMEOUT):
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(lambda _: condition())
        except Exception as error:
            what = what() if callable(what) else what
            raise AssertionError(f"timed out waiting for {what}; message: {self.message()!r}, "
                                 f"status: {self.status()!r}") from error

    # -- opening ------------------------------------------------------------

    def open(self, url=None):
        """A fresh page: every load starts from nothing loaded. Returns once
        its controls are there and the preview can draw."""
        self.clear_downloads()
        self.driver.get(url or self.url)
        self.wait(lambda: self.driver.execute_script("return document.readyState") == "complete",
                  "the document to load")
        # The page marks its body once its module is running and its controls listen.
        self.wait(lambda: self.driver.execute_script("return document.body.dataset.ready") == "true",
                  "the page to be ready")
        self.drain_network_log()
        self.ready_time = self.driver.execute_script("return performance.now()")

    def el(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, element_id):
        element = self.el(element_id)
        if element.tag_name in ("input", "output", "textarea"):
            return element.get_attribute("value") or element.text
        return element.text

    def heading(self):
        return self.el("heading").text

    def message(self):
        with contextlib.suppress(WebDriverException):
            return self.el("message").text
        return None

    def status(self):
        with contextlib.suppress(WebDriverException):
            return self.el("status").text
        return None

    def factor(self):
        return self.text("factor")

    def slider_share(self):
        """Where the slider's knob stands, 0 at its left end and 1 at its right."""
        slider = self.el("adjustment")
        low, high, value = (float(slider.get_attribute(a)) for a in ("min", "max", "value"))
        return (value - low) / (high - low)

    def set_preview_size(self, width, height):
        """The canvas's width and height attributes, which the page draws at."""
        self.driver.execute_script(
            "const c = document.getElementById('preview'); c.width = arguments[0]; c.height = arguments[1];",
            width, height)

    # -- the controls -------------------------------------------------------

    def load_by_input(self, path):
        self.el("file").send_keys(str(Path(path).resolve()))

    def load_by_button(self, path):
        """"Load BSP" clicked, and the file chooser it opens answered with
        path, as a user picks a file there."""
        self.driver.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": True})
        try:
            seen = len(self._events())
            self.el("load").click()
            opened = self.wait(lambda: next((e for e in self._events()[seen:]
                                             if e.get("method") == "Page.fileChooserOpened"), None),
                               "Load BSP to open the file chooser")
            self.driver.execute_cdp_cmd("DOM.setFileInputFiles", {
                "files": [str(Path(path).resolve())], "backendNodeId": opened["params"]["backendNodeId"]})
        finally:
            self.driver.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": False})

    def load_by_drop(self, path, target_id="preview"):
        self.drop_files([(Path(path).name, Path(path).read_bytes())], target_id)

    def drop_files(self, files, target_id="preview"):
        """Drops (name, bytes) pairs on the element all at once."""
        payload = [[name, base64.b64encode(data).decode("ascii")] for name, data in files]
        self.driver.execute_script(_DROP_FILES, self.el(target_id), payload)

    def wait_loaded(self, path):
        name = Path(path).name
        self.wait(lambda: self.heading() == TITLE_PREFIX + name, f"the heading to name {name}")
        self.wait(lambda: self.factor() == "1.0", "the factor box to read 1.0")

    def load(self, path, by="input"):
        # The same map again: the slider's return to 1.0 is what shows the load happened.
        if self.heading() == TITLE_PREFIX + Path(path).name and self.factor() == "1.0":
            self.set_factor(1.1)
        {"input": self.load_by_input, "button": self.load_by_button, "drop": self.load_by_drop}[by](path)
        self.wait_loaded(path)

    def set_factor(self, factor):
        """The slider moved by its arrow keys, one step of 0.1 a key."""
        steps = round(factor * 10) - round(float(self.factor()) * 10)
        key = Keys.ARROW_RIGHT if steps > 0 else Keys.ARROW_LEFT
        slider = self.el("adjustment")
        for _ in range(abs(steps)):
            slider.send_keys(key)
        self.wait(lambda: self.factor() == f"{factor:.1f}", f"the factor box to read {factor:.1f}")

    def type_into(self, element_id, text):
        """Replaces a field's text by keys, as a user does: every edit fires
        the field's input event (WebDriver's clear() fires none)."""
        field = self.el(element_id)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.DELETE)
        if text:
            field.send_keys(text)

    def set_sky(self, sky):
        self.type_into("skyname", sky)

    def set_save_name(self, name):
        self.type_into("savename", name)

    def press_save(self):
        self.el("save").click()

    def answer_question(self, yes):
        """The page's Yes/No box (the browser's confirm): its text, after
        pressing OK for yes or Cancel for no."""
        box = WebDriverWait(self.driver, TIMEOUT).until(expected_conditions.alert_is_present())
        text = box.text
        if yes:
            box.accept()
        else:
            box.dismiss()
        return text

    def save(self, name):
        """Save BSP under name; the bytes of the finished download."""
        self.clear_downloads()
        self.set_save_name(name)
        self.press_save()
        return self.wait_saved(name, SAVED).read_bytes()

    def wait_saved(self, name, message):
        """The download of name, once the page says message and is idle."""
        downloaded = self.wait_download(name)
        self.wait(lambda: self.message() == message and self.busy() != "true", f"the message {message!r}")
        return downloaded

    def busy(self):
        return self.driver.execute_script("return document.body.getAttribute('aria-busy')")

    def wait_download(self, name):
        target = self.download_dir / name

        def finished():
            partial = any(p.suffix == ".crdownload" for p in self.download_dir.iterdir())
            return target.is_file() and not partial

        self.wait(finished, lambda: f"the download of {name} (the folder holds {self.downloads()})")
        return target

    def clear_downloads(self):
        for old in self.download_dir.iterdir():
            old.unlink()

    def downloads(self):
        return sorted(p.name for p in self.download_dir.iterdir())

    def press_preview_key(self, key):
        self.el("preview").send_keys(key)

    # -- what the page shows ------------------------------------------------

    def canvas_pixels(self):
        """(width, height, RGB bytes) of the preview canvas; the canvas must be opaque."""
        width, height, b64 = self.driver.execute_script(_READ_CANVAS)
        rgba = base64.b64decode(b64)
        if any(rgba[3::4].replace(b"\xff", b"")):
            raise AssertionError("the preview canvas has pixels that are not opaque")
        image = Image.frombytes("RGBA", (width, height), rgba)
        return width, height, image.convert("RGB").tobytes()

    def _events(self):
        self._log.extend(json.loads(entry["message"])["message"] for entry in self.driver.get_log("performance"))
        return self._log

    def drain_network_log(self):
        """Forgets the requests made so far."""
        self._events()
        self._log.clear()

    def resources_since_ready(self):
        """What the page's own performance timeline lists as fetched after it was ready."""
        return self.driver.execute_script(
            "return performance.getEntriesByType('resource').filter(e => e.startTime > arguments[0])"
            ".map(e => e.name).filter(n => !n.startsWith('blob:') && !n.startsWith('data:'))", self.ready_time)

    def network_requests(self):
        """URLs the page has asked for since the last drain, from Chromium's
        performance log, blob: and data: left out (they never leave the page)."""
        urls = []
        for message in self._events():
            if message.get("method") in ("Network.requestWillBeSent", "Network.webSocketCreated"):
                url = message["params"].get("request", {}).get("url") or message["params"].get("url", "")
                if not url.startswith(("blob:", "data:")):
                    urls.append(url)
        return urls


def first_difference(expected, actual):
    """Where two byte strings first differ, for a readable failure."""
    for i, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return f"first difference at byte {i}: expected {a}, got {b} (sizes {len(expected)}, {len(actual)})"
    return f"sizes differ: expected {len(expected)}, got {len(actual)}"


def pixel_difference(width, expected, actual):
    """Where two RGB pictures first differ, and in how many pixels."""
    differing = [i for i in range(0, min(len(expected), len(actual)), 3) if expected[i:i + 3] != actual[i:i + 3]]
    if not differing:
        return first_difference(expected, actual)
    i = differing[0]
    return (f"{len(differing)} pixels differ; first at x={i // 3 % width}, y={i // 3 // width}: "
            f"expected {tuple(expected[i:i + 3])}, got {tuple(actual[i:i + 3])}")
