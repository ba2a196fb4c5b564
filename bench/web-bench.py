#!/usr/bin/python3
"""Times the browser page in headless Chromium on the largest real map (by
file size): opening it up to its first preview, a slider step redrawn at
1024x768, and a save against the native lumivex-cli's save of the same map,
the two timed side by side in alternating rounds.
    bench/web-bench.py [ROUNDS]      (after `make build web`)"""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "web"))
import harness  # noqa: E402

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 10
STEPS = 40

# The time of the change event on the file input, and of the first frame
# after the heading names the map: the page reads, loads and draws in between.
_WATCH_OPEN = """
const [title] = arguments;
window.__bench = {};
document.getElementById('file').addEventListener('change', () => {
  window.__bench.start = performance.now();
  const frame = () => {
    if (document.getElementById('heading').textContent === title) {
      window.__bench.shown = performance.now();
    } else {
      requestAnimationFrame(frame);
    }
  };
  requestAnimationFrame(frame);
}, {capture: true, once: true});
"""

# The longest the page's main thread went without running a frame while a
# load ran: how long the page did not answer the user.
_WATCH_STALLS = """
window.__stall = {last: performance.now(), longest: 0, running: true};
const tick = () => {
  const now = performance.now();
  window.__stall.longest = Math.max(window.__stall.longest, now - window.__stall.last);
  window.__stall.last = now;
  if (window.__stall.running) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""

# One slider step as the slider's own input event gives it, up to the next
# frame the browser presents.
_STEP = """
const [position, done] = [arguments[0], arguments[arguments.length - 1]];
const slider = document.getElementById('adjustment');
const start = performance.now();
slider.value = position;
slider.dispatchEvent(new Event('input', {bubbles: true}));
const handled = performance.now();
requestAnimationFrame(() => done([handled - start, performance.now() - start]));
"""

# The save button's click runs the whole save before it returns; the download
# the browser then writes is timed from outside.
_SAVE = """
const start = performance.now();
document.getElementById('save').click();
return performance.now() - start;
"""


def timed_save(page, name):
    """(ms of the save button's click, ms from the click to the finished
    download): the file is watched every millisecond, so the figure is not
    the test harness's polling."""
    page.clear_downloads()
    page.set_save_name(name)
    target = page.download_dir / name
    start = time.perf_counter()
    clicked = page.driver.execute_script(_SAVE)
    deadline = start + harness.TIMEOUT
    while not (target.is_file() and not any(p.suffix == ".crdownload" for p in page.download_dir.iterdir())):
        if time.perf_counter() > deadline:
            raise AssertionError(f"no download of {name}: the page says {page.message()!r}, "
                                 f"downloads {page.downloads()}")
        time.sleep(0.001)
    return clicked, (time.perf_counter() - start) * 1000


def median_ms(values):
    return f"{statistics.median(values):.1f} ms"


def time_cli_save(map_path, out_dir):
    out = Path(out_dir) / "cli.bsp"
    start = time.perf_counter()
    subprocess.run([str(harness.CLI), "-b", "1.3", "-o", str(out), str(map_path)], check=True,
                   stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def time_open(page, map_path):
    """(ms from the file input's change to the first frame showing the map,
    the longest ms without a frame meanwhile)."""
    page.open()
    page.set_preview_size(1024, 768)
    page.driver.execute_script(_WATCH_OPEN, harness.TITLE_PREFIX + map_path.name)
    page.driver.execute_script(_WATCH_STALLS)
    page.load_by_input(map_path)
    page.wait(lambda: page.driver.execute_script("return window.__bench.shown"), "the first preview")
    opened = page.driver.execute_script("window.__stall.running = false;"
                                        "return [window.__bench.shown - window.__bench.start, window.__stall.longest]")
    page.wait_loaded(map_path)
    return opened


def large_map_figures(rounds):
    """Open and save of a 256 MB map made from the sample (its lighting grown)."""
    with tempfile.TemporaryDirectory() as tmp:
        large = Path(tmp) / "large.bsp"
        harness.write_large_map(harness.SAMPLE_MAP, large, 256 * 1024 * 1024)
        page = harness.Page(harness.SINGLE_FILE.resolve().as_uri())
        opens, stalls, clicks, saves, cli_saves = [], [], [], [], []
        try:
            for _ in range(rounds):
                opened, stall = time_open(page, large)
                opens.append(opened)
                stalls.append(stall)
                clicked, downloaded = timed_save(page, large.name)
                clicks.append(clicked)
                saves.append(downloaded)
                cli_saves.append(time_cli_save(large, tmp))
        finally:
            page.close()
    print(f"web-bench: a 256 MB map (the sample, its lighting grown), {rounds} rounds, medians (max)")
    print(f"  open to first preview:                    {median_ms(opens)} ({max(opens):.1f})")
    print(f"  longest time without a frame meanwhile:   {median_ms(stalls)} ({max(stalls):.1f})")
    print(f"  save in the page (click to blob):         {median_ms(clicks)} ({max(clicks):.1f})")
    print(f"  save in the page to the file downloaded:  {median_ms(saves)} ({max(saves):.1f})")
    print(f"  lumivex-cli -b 1.3 -o (process, durable): {median_ms(cli_saves)} ({max(cli_saves):.1f})")
    cli = statistics.median(cli_saves)
    print(f"  ratio page/cli: click {statistics.median(clicks) / cli:.2f}, "
          f"to the file {statistics.median(saves) / cli:.2f}")


def main():
    maps = harness.real_maps()
    if not maps:
        sys.exit(f"web-bench: no real maps in {harness.REAL_MAPS}")
    largest = maps[-1]
    page = harness.Page(harness.SINGLE_FILE.resolve().as_uri())
    try:
        page.driver.set_script_timeout(60)
        opens, stalls, steps_handled, steps_shown, page_saves, page_downloads, cli_saves = [], [], [], [], [], [], []
        with tempfile.TemporaryDirectory() as out_dir:
            for _ in range(ROUNDS):
                opened, stall = time_open(page, largest)
                opens.append(opened)
                stalls.append(stall)

                slider = page.el("adjustment")
                low, high = int(float(slider.get_attribute("min"))), int(float(slider.get_attribute("max")))
                middle = (low + high) // 2
                for i in range(STEPS):
                    handled, shown = page.driver.execute_async_script(_STEP, middle + (i % 2) * 3 + 1)
                    steps_handled.append(handled)
                    steps_shown.append(shown)

                # The page's save and the CLI's, one after the other, the order turned each round.
                for first in ((0, 1) if len(cli_saves) % 2 == 0 else (1, 0)):
                    if first == 0:
                        clicked, downloaded = timed_save(page, largest.name)
                        page_saves.append(clicked)
                        page_downloads.append(downloaded)
                    else:
                        cli_saves.append(time_cli_save(largest, out_dir))
    finally:
        page.close()

    print(f"web-bench: load average {open('/proc/loadavg').read().split()[0]} at the end, {os.cpu_count()} cores")
    size_mb = largest.stat().st_size / 1e6
    cli = statistics.median(cli_saves)
    print(f"web-bench: {largest.name} ({size_mb:.1f} MB), {ROUNDS} rounds, medians (max)")
    print(f"  open to first preview at 1024x768:        {median_ms(opens)} ({max(opens):.1f})")
    print(f"  longest time without a frame meanwhile:   {median_ms(stalls)} ({max(stalls):.1f})")
    print(f"  slider step at 1024x768, input handled:   {median_ms(steps_handled)} ({max(steps_handled):.1f})")
    print(f"  slider step at 1024x768, next frame:      {median_ms(steps_shown)} ({max(steps_shown):.1f})")
    print(f"  save in the page (click to blob):         {median_ms(page_saves)} ({max(page_saves):.1f})")
    print(f"  save in the page to the file downloaded:  {median_ms(page_downloads)} ({max(page_downloads):.1f})")
    print(f"  lumivex-cli -b 1.3 -o (process, durable): {median_ms(cli_saves)} ({max(cli_saves):.1f})")
    print(f"  ratio page/cli: click {statistics.median(page_saves) / cli:.2f}, "
          f"to the file {statistics.median(page_downloads) / cli:.2f}")
    print()
    large_map_figures(max(ROUNDS // 3, 2))


if __name__ == "__main__":
    main()
