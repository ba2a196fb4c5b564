"""A map of 256 MB through the page: it loads by the file input, and saves
from the one load are byte for byte the CLI's, as many as are made, after a
name too long for a download too. Maps too large for the page are refused in
words before a byte is read."""

import hashlib
import shutil
import tempfile
import time
import unittest
from pathlib import Path

import harness

SIZE = 256 * 1024 * 1024
SAVES = 10
# What the page keeps of a name too long for a download (the 244 bytes of
# a name Chromium takes as it is), its ".bsp" kept.
SHORTENED = "m" * 240 + ".bsp"


# Every change of the controls' disabled state and the body's aria-busy, as
# [all of the controls off, aria-busy].
_RECORD_BUSY = """
const controls = arguments[0].map((id) => document.getElementById(id));
window.busyStates = [];
const record = () => window.busyStates.push([controls.every((c) => c.disabled),
                                             document.body.getAttribute('aria-busy')]);
const observer = new MutationObserver(record);
for (const element of [document.body, ...controls]) {
  observer.observe(element, {attributes: true, attributeFilter: ['disabled', 'aria-busy']});
}
"""


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class LargeMap(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        harness.require_page()
        cls.tmp = Path(tempfile.mkdtemp(prefix="lumivex-web-large-"))
        cls.map = cls.tmp / "large.bsp"
        harness.write_large_map(harness.SAMPLE_MAP, cls.map, SIZE)
        cls.page = harness.Page(harness.SINGLE_FILE.resolve().as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_loads_and_saves_as_the_cli(self):
        page = self.page
        self.assertGreaterEqual(self.map.stat().st_size, SIZE - 3)
        page.open()
        # A load this long shows that it is going: no second load or save
        # can be started meanwhile, and both come back with the map. The page
        # records each change itself, as a poll from outside can miss the
        # little of the load during which the page answers.
        controls = ("load", "save", "file")
        page.driver.execute_script(_RECORD_BUSY, list(controls))
        page.load_by_input(self.map)
        page.wait_loaded(self.map)
        self.assertIn([True, "true"], page.driver.execute_script("return window.busyStates"),
                      "Load BSP, Save BSP and the file input off while the map loads")
        self.assertEqual([None] * 3, [page.el(i).get_attribute("disabled") for i in controls])
        self.assertEqual("desert", page.text("skyname"))
        for factor in (1.3, 0.5):
            with self.subTest(factor=factor):
                page.set_factor(factor)
                saved = hashlib.sha256(page.save("large.bsp")).hexdigest()
                self.assertEqual(hashlib.sha256(harness.cli_save(self.map, factor)).hexdigest(), saved)

    def test_ten_saves_of_each_map_after_a_name_too_long(self):
        # A name the page's file system could not list whole once left its
        # copy behind, and every save after it downloaded nothing.
        started = time.monotonic()
        page = self.page
        page.open()
        page.load(harness.SAMPLE_MAP)
        page.clear_downloads()
        page.set_save_name("m" * 300)
        page.press_save()
        shortened = page.wait_saved(SHORTENED, f"BSP file was saved as {SHORTENED}: the name typed is longer than "
                                               "the 244 bytes a download's name can hold.")
        cli = {factor: harness.cli_save(harness.SAMPLE_MAP, factor) for factor in (0.7, 1.0, 1.4)}
        self.assertEqual(cli[1.0], shortened.read_bytes())
        factors = [(0.7, 1.0, 1.4)[i % 3] for i in range(SAVES)]
        for i, factor in enumerate(factors):
            with self.subTest(small=i, factor=factor):
                page.set_factor(factor)
                self.assertEqual(cli[factor], page.save(f"small{i}.bsp"))
        page.load_by_input(self.map)
        page.wait_loaded(self.map)
        cli = {factor: sha256(harness.cli_save(self.map, factor)) for factor in (0.7, 1.4)}
        for i in range(SAVES):
            factor = (0.7, 1.4)[i % 2]
            with self.subTest(large=i, factor=factor):
                page.set_factor(factor)
                self.assertEqual(cli[factor], sha256(page.save(f"large{i}.bsp")))
        print(f"\n  {SAVES} small and {SAVES} large saves after a long name: "
              f"{time.monotonic() - started:.0f} s", end=" ", flush=True)


class AtThePagesLimit(unittest.TestCase):
    """A map just under the page's 512 MB: the browser may have no room for
    its copy (headless Chromium here takes one of about 500 MB at most).
    Either the copy downloads, byte for byte the CLI's, or the page says it
    did not and why; either way the next save works."""

    @classmethod
    def setUpClass(cls):
        harness.require_page()
        cls.tmp = Path(tempfile.mkdtemp(prefix="lumivex-web-limit-"))
        cls.page = harness.Page(harness.SINGLE_FILE.resolve().as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_copy_downloads_or_the_page_says_it_did_not(self):
        limit = self.tmp / "limit.bsp"
        harness.write_large_map(harness.SAMPLE_MAP, limit, 512 * 1024 * 1024 - 16)
        self.assertLessEqual(limit.stat().st_size, 512 * 1024 * 1024)
        # The copy's size, not the map's: a save leaves out the map's unused bytes.
        cli = harness.cli_save(limit, 1.3)
        expected, size = sha256(cli), len(cli)
        del cli
        page = self.page
        page.open()
        page.load_by_input(limit)
        page.wait_loaded(limit)
        page.set_factor(1.3)
        page.clear_downloads()
        page.set_save_name("limit.bsp")
        page.press_save()
        refused = (f"limit.bsp was not saved: the browser did not take the copy of {size:,} bytes "
                   f"({size // 2**20} MB) (it had no room for a file that large beside what it holds). "
                   "Save again, or use lumivex-cli.")
        page.wait(lambda: page.busy() != "true" and page.message() in (harness.SAVED, refused),
                  "the saved message or the refusal")
        if page.message() == harness.SAVED:
            saved = sha256(page.wait_download("limit.bsp").read_bytes())
            self.assertEqual(expected, saved)
        else:
            self.assertEqual([], page.downloads())
        limit.unlink()
        page.load(harness.SAMPLE_MAP)
        self.assertEqual(harness.cli_save(harness.SAMPLE_MAP, 1.0), page.save("after.bsp"))


class TooLargeMaps(unittest.TestCase):
    """Files the page will not read, as sparse files: their size is all the
    page looks at, so none of them takes room on disk or in the browser."""

    @classmethod
    def setUpClass(cls):
        harness.require_page()
        cls.tmp = Path(tempfile.mkdtemp(prefix="lumivex-web-too-large-"))
        cls.page = harness.Page(harness.SINGLE_FILE.resolve().as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_refused_in_words_and_the_map_before_stays(self):
        page_limit = "and the page opens maps of up to 512 MB."
        cases = [
            ("1.2 GB map", 1288490189,
             f"big.bsp is too large for the page: it is 1,288,490,189 bytes (1228 MB), {page_limit} "
             "lumivex-cli adjusts it."),
            ("just under 2 GiB", 2146435071,
             f"big.bsp is too large for the page: it is 2,146,435,071 bytes (2046 MB), {page_limit} "
             "lumivex-cli adjusts it."),
            ("over 2 GiB", 2684354560,
             f"big.bsp is too large for the page: it is 2,684,354,560 bytes (2560 MB), {page_limit} "
             "Nor can it be a map: a map file holds at most 2,147,483,646 bytes, and lumivex-cli refuses it too."),
        ]
        page = self.page
        for name, size, refusal in cases:
            with self.subTest(name):
                big = self.tmp / "big.bsp"
                harness.write_sparse_map(harness.SAMPLE_MAP, big, size)
                self.assertEqual(size, big.stat().st_size)
                page.open()
                page.load(harness.SAMPLE_MAP)
                page.load_by_input(big)
                page.wait(lambda: page.message() == refusal, f"the refusal {refusal!r}")
                self.assertEqual(harness.TITLE_PREFIX + "sample.bsp", page.heading())
                self.assertEqual(harness.cli_save(harness.SAMPLE_MAP, 1.0), page.save("after.bsp"))
                big.unlink()


if __name__ == "__main__":
    unittest.main()
