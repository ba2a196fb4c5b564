"""The page's preview canvas, pixel for pixel the picture `lumivex-cli
--render` draws at the same size, view and factor, moved there by the page's
own keys and slider, and its status line with the CLI's share of clipped
lighting."""

import re
import tempfile
import unittest
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import harness
from harness import SAMPLE_MAP


class Preview(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        harness.require_page()
        cls.page = harness.Page(harness.SINGLE_FILE.resolve().as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def assertPreviewIsTheCli(self, factor, view="start", clipping=False, limit=()):
        """Waits until the canvas shows the CLI's picture at the canvas's
        size; on a timeout, says where the last drawing differed."""
        page = self.page
        width, height = page.driver.execute_script(
            "const c = document.getElementById('preview'); return [c.width, c.height];")
        expected, clipped = harness.cli_render(SAMPLE_MAP, factor, width, height, view, clipping, limit)
        last = [None]

        def matches():
            last[0] = page.canvas_pixels()
            return last[0][:2] == (width, height) and last[0][2] == expected

        try:
            page.wait(matches, f"the canvas to show {view} at {factor}")
        except AssertionError:
            self.fail(f"{view} at {factor}, clipping {clipping}, {width}x{height}: "
                      + harness.pixel_difference(width, expected, last[0][2]))
        status = page.status()
        self.assertTrue(status.startswith(f"Brightness {factor:.1f},"), status)
        shown_limit = "255" if "--visible-limit=255" in limit else "188"
        self.assertIn(f", {clipped} of lighting bytes above {shown_limit}", status)
        self.assertEqual("--keep-hue" in limit, ", hue kept" in status, status)
        self.assertEqual(clipping, status.endswith("(shown in magenta)"), status)

    def test_the_limit_and_keep_hue_equal_the_cli_until_the_next_load(self):
        page = self.page
        page.open()
        page.load(SAMPLE_MAP)
        page.set_factor(1.5)
        limit = page.el("limit")
        keep_hue = page.el("keep-hue")
        self.assertEqual(limit.get_attribute("value"), "stock")
        self.assertFalse(keep_hue.is_selected())
        page.driver.execute_script(
            "const s = document.getElementById('limit'); s.value = 'full';"
            " s.dispatchEvent(new Event('change'));")
        self.assertPreviewIsTheCli(1.5, limit=("--visible-limit=255",))
        page.driver.execute_script(
            "const s = document.getElementById('limit'); s.value = 'stock';"
            " s.dispatchEvent(new Event('change'));")
        keep_hue.click()
        self.assertPreviewIsTheCli(1.5, limit=("--keep-hue",))
        page.load(SAMPLE_MAP)
        self.assertEqual(page.el("limit").get_attribute("value"), "stock")
        self.assertFalse(page.el("keep-hue").is_selected())

    def test_the_colour_sliders_equal_the_cli_and_reach_the_save(self):
        page = self.page
        page.open()
        page.load(SAMPLE_MAP)
        page.set_factor(1.2)
        sliders = ("saturation", "red", "green", "blue")
        for slider in sliders:
            self.assertEqual(page.el(slider).get_attribute("value"), "100")
            self.assertEqual(page.el(slider).get_attribute("min"), "0")
            self.assertEqual(page.el(slider).get_attribute("max"), "200")
            self.assertEqual(page.text(slider + "-value"), "100")
        # The keyboard steps a slider that has the focus.
        page.el("saturation").send_keys(Keys.ARROW_LEFT)
        page.wait(lambda: page.text("saturation-value") == "99", "the saturation to read 99")
        page.driver.execute_script(
            "for (const [id, v] of [['saturation', 60], ['red', 80], ['green', 90], ['blue', 130]]) {"
            " const s = document.getElementById(id); s.value = v; s.dispatchEvent(new Event('input')); }")
        colour = ("--saturation=60", "--tint=80,90,130")
        self.assertPreviewIsTheCli(1.2, limit=colour)
        self.assertTrue(page.status().endswith(", saturation 60, tint 80,90,130"), page.status())
        saved = page.save("night.bsp")
        self.assertTrue(saved == harness.cli_save(SAMPLE_MAP, 1.2, options=colour),
                        "the page's save differs from lumivex-cli's at the same colour")
        page.load(SAMPLE_MAP)
        for slider in sliders:
            self.assertEqual(page.el(slider).get_attribute("value"), "100")

    def test_views_and_factors_equal_the_cli(self):
        page = self.page
        for size in (None, (1024, 768), (321, 203)):
            with self.subTest(size=size):
                page.open()
                if size:
                    page.set_preview_size(*size)
                page.load(SAMPLE_MAP)
                self.assertPreviewIsTheCli(1.0)
                page.set_factor(1.5)
                self.assertPreviewIsTheCli(1.5)
                page.press_preview_key("c")
                self.assertPreviewIsTheCli(1.5, clipping=True)
                page.press_preview_key("c")
                page.press_preview_key("t")
                page.set_factor(0.6)
                self.assertPreviewIsTheCli(0.6, view="top")
                page.press_preview_key("t")
                self.assertPreviewIsTheCli(0.6)

    def test_keys_and_a_drag_move_the_view_until_the_next_load(self):
        page = self.page
        page.open()
        page.load(SAMPLE_MAP)
        width, height, start = page.canvas_pixels()
        self.assertEqual(harness.cli_render(SAMPLE_MAP, 1.0, width, height)[0], start)
        moves = {
            "arrow up": lambda: page.press_preview_key(Keys.ARROW_UP),
            "W": lambda: page.press_preview_key("w"),
            "D": lambda: page.press_preview_key("d"),
            "drag": lambda: ActionChains(page.driver).drag_and_drop_by_offset(page.el("preview"), 60, 0).perform(),
        }
        for name, move in moves.items():
            with self.subTest(name):
                page.load(SAMPLE_MAP, by="drop")
                self.assertPreviewIsTheCli(1.0)
                move()
                page.wait(lambda: page.canvas_pixels()[2] != start, f"the view to move by {name}")
                self.assertTrue(page.status().startswith("Brightness 1.0,"), page.status())

    def test_a_resize_and_a_load_redraw_from_the_start(self):
        page = self.page
        page.open()
        page.load(SAMPLE_MAP)
        page.press_preview_key("t")
        page.set_factor(1.2)
        self.assertPreviewIsTheCli(1.2, view="top")
        page.set_preview_size(500, 300)
        self.assertPreviewIsTheCli(1.2, view="top")
        page.load(SAMPLE_MAP, by="drop")
        self.assertPreviewIsTheCli(1.0)

    def test_a_click_picks_what_the_save_adjusts_as_the_cli_does(self):
        """A click on the canvas picks the face's brush entity, Shift+click
        its texture, Ctrl+click its styles; the status line names it and the
        save equals `lumivex-cli` with the same selection, until Escape or
        the next load."""
        page = self.page
        page.open()
        page.load(SAMPLE_MAP)
        page.set_factor(1.5)
        canvas = page.el("preview")
        whole = harness.cli_save(SAMPLE_MAP, 1.5)

        def cli_with(*selection):
            map_path = Path(SAMPLE_MAP).resolve()
            with tempfile.TemporaryDirectory() as tmp:
                out = Path(tmp) / "out.bsp"
                result = harness.run_cli("-b", "1.5", *selection, "-o", out, map_path.name, cwd=map_path.parent)
                self.assertEqual(result.returncode, 0, result.stderr)
                return out.read_bytes()

        def click(key=None):
            chain = ActionChains(page.driver)
            if key:
                chain.key_down(key)
            chain.move_to_element(canvas).click()
            if key:
                chain.key_up(key)
            chain.perform()

        def picked(pattern):
            page.wait(lambda: re.search(pattern, page.status() or ""), f"the status line to name {pattern}")
            return re.search(pattern, page.status())

        cases = (
            (None, r"; only (the world|brush entity (\d+))",
             lambda m: ("--only-model", m.group(2) or "0")),
            (Keys.SHIFT, r"; only texture (\S+), \d+ faces?",
             lambda m: ("--only-texture", m.group(1))),
            (Keys.CONTROL, r"; only light styles? ([\d, and]+), \d+ faces?",
             lambda m: sum((("--only-style", n) for n in re.findall(r"\d+", m.group(1))), ())),
        )
        for number, (key, pattern, option) in enumerate(cases):
            with self.subTest(pattern):
                click(key)
                selection = option(picked(pattern))
                self.assertEqual(page.save(f"picked{number}.bsp"), cli_with(*selection))

        page.press_preview_key(Keys.ESCAPE)
        page.wait(lambda: "; only" not in page.status(), "the selection to clear")
        self.assertEqual(page.save("escaped.bsp"), whole)

        click(Keys.SHIFT)
        picked(r"; only texture")
        page.load(SAMPLE_MAP)
        page.set_factor(1.5)
        self.assertNotIn("; only", page.status())
        self.assertEqual(page.save("reloaded.bsp"), whole)


if __name__ == "__main__":
    unittest.main()
