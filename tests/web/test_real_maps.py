"""Every real map of the shared corpus loaded by the page's file input and
saved at 1.3: the bytes of `lumivex-cli -b 1.3 -o`, or, for a map the CLI
refuses, the CLI's message in the page."""

import unittest

import harness


class RealMaps(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        harness.require_page()
        cls.maps = harness.real_maps()
        if not cls.maps:
            raise unittest.SkipTest(f"no real maps in {harness.REAL_MAPS}")
        cls.page = harness.Page(harness.SINGLE_FILE.resolve().as_uri())
        cls.page.open()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def test_each_saved_at_1_3_equals_the_cli(self):
        page = self.page
        for map_path in self.maps:
            with self.subTest(map_path.name):
                expected, refusal = harness.cli_try_save(map_path, 1.3)
                if refusal:
                    page.load_by_input(map_path)
                    page.wait(lambda: refusal in (page.message() or ""), f"the message {refusal!r}")
                    continue
                page.load(map_path)
                page.set_factor(1.3)
                saved = page.save(map_path.name)
                if saved != expected:
                    self.fail(harness.first_difference(expected, saved))


if __name__ == "__main__":
    unittest.main()
