"""The preview's "Copy command line" and "Save settings…" on the page: the
line run by sh in a folder holding the map, and lumivex-cli run with the
downloaded settings file, write the copy Save BSP downloads at the same
settings, a sky name outside ASCII through its exact bytes; the line never
writes over the map, not even with the save field's name the map's own."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import SAMPLE_MAP, SAVED
from test_page import PageTestCase


class CopiedLine(PageTestCase):
    def set_range(self, element_id, value):
        self.page.driver.execute_script(
            "const e = document.getElementById(arguments[0]); e.value = arguments[1];"
            "e.dispatchEvent(new Event('input'));", element_id, str(value))

    def run_shell(self, line, folder):
        env = dict(os.environ, PATH=f"{harness.CLI.resolve().parent}:{os.environ.get('PATH', '/usr/bin:/bin')}")
        return subprocess.run(["/bin/sh", "-c", line], cwd=folder, env=env, capture_output=True, text=True,
                              errors="replace")

    def test_the_line_and_the_settings_file_write_what_save_writes(self):
        cases = [
            # (name, sky typed or None, save name typed or None (the proposed one kept), a piece of the line)
            ("every setting", "night", "bright.bsp",
             "lumivex-cli --position 15 --gamma 1.6 --lift 8 --keep-hue --sky night -o bright.bsp 'it'\\''s a map.bsp'"),
            ("sky outside ASCII", "caf\u00e9 \u20ac", None,
             "--sky-bytes 'caf\\xe9 \\x80' -o 'it'\\''s a map_adjusted.bsp'"),
        ]
        page = self.page
        for name, sky, save_name, piece in cases:
            with self.subTest(name):
                page.open()
                folder = Path(tempfile.mkdtemp(prefix="lumivex copied $HOME & ", dir=self.tmp))
                map_path = folder / "it's a map.bsp"
                shutil.copyfile(SAMPLE_MAP, map_path)
                page.load(map_path)
                page.set_factor(1.5)
                if sky is not None:
                    page.set_sky(sky)
                self.set_range("shadows", 16)
                self.set_range("lift", 8)
                page.el("keep-hue").click()
                if save_name is not None:
                    page.set_save_name(save_name)
                page.el("copy-line").click()
                page.wait(lambda: page.el("command-line").get_attribute("value"), "the copied line")
                line = page.el("command-line").get_attribute("value")
                self.assertIn(piece, line)

                page.clear_downloads()
                page.el("save-settings").click()
                settings = page.wait_download("it's a map-settings.json").read_bytes()
                output = save_name or "it's a map.bsp"
                page.clear_downloads()
                page.press_save()
                dialog_copy = page.wait_saved(output, SAVED).read_bytes()
                self.assertNotEqual(SAMPLE_MAP.read_bytes(), dialog_copy)

                settings_file = folder / "settings.json"
                settings_file.write_bytes(settings)
                result = harness.run_cli("--settings", settings_file, "-o", folder / "from-settings.bsp", map_path)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertSameBytes(dialog_copy, (folder / "from-settings.bsp").read_bytes(), "the settings file")
                result = self.run_shell(line, folder)
                self.assertEqual(0, result.returncode, line + "\n" + result.stderr)
                written = save_name or "it's a map_adjusted.bsp"
                self.assertSameBytes(dialog_copy, (folder / written).read_bytes(), "the copied line")
                self.assertSameBytes(SAMPLE_MAP.read_bytes(), map_path.read_bytes(), "the map after the line")

    def test_no_line_and_no_settings_before_a_load(self):
        page = self.page
        self.assertFalse(page.el("copy-line").is_enabled())
        self.assertFalse(page.el("save-settings").is_enabled())
        self.assertEqual("Copy command line", page.el("copy-line").text)
        self.assertEqual("Save settings\u2026", page.el("save-settings").text)
        self.assertFalse(page.el("command-line").is_displayed())


if __name__ == "__main__":
    unittest.main()
