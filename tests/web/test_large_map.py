"""A map of 256 MB through the page: it loads by the file input, and two
saves from the one load are byte for byte the CLI's."""

import hashlib
import shutil
import tempfile
import unittest
from pathlib import Path

import harness

SIZE = 256 * 1024 * 1024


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
        page.load_by_input(self.map)
        # A load this long shows that it is going: no second load or save
        # can be started meanwhile, and both come back with the map.
        controls = ("load", "save", "file")
        page.wait(lambda: all(page.el(i).get_attribute("disabled") for i in controls) and
                  page.driver.execute_script("return document.body.getAttribute('aria-busy')") == "true",
                  "Load BSP, Save BSP and the file input to be off while the map loads")
        page.wait_loaded(self.map)
        self.assertEqual([None] * 3, [page.el(i).get_attribute("disabled") for i in controls])
        self.assertEqual("desert", page.text("skyname"))
        for factor in (1.3, 0.5):
            with self.subTest(factor=factor):
                page.set_factor(factor)
                saved = hashlib.sha256(page.save("large.bsp")).hexdigest()
                self.assertEqual(hashlib.sha256(harness.cli_save(self.map, factor)).hexdigest(), saved)


if __name__ == "__main__":
    unittest.main()
