"""The page through its own controls: its texts, loading by Load BSP, the file
input and a drop, saves byte for byte the CLI's, refusals and bad maps, and no
request once it has loaded. The main paths run on the self-contained
lumivex.html opened from disk and on the folder served over http; the rest
on the served folder."""

import json
import shutil
import tempfile
import unittest
from pathlib import Path

from selenium.common.exceptions import NoAlertPresentException

import harness
from harness import LOAD_FIRST, SAMPLE_MAP, SAVED, TITLE_PREFIX


def sky_name_of(map_path):
    result = harness.run_cli("--info", "--json", map_path)
    return json.loads(result.stdout.splitlines()[0])["sky_name"] or ""


class PageTestCase(unittest.TestCase):
    """One browser for the class; every test starts on a freshly opened page."""

    served = True

    @classmethod
    def setUpClass(cls):
        harness.require_page()
        cls.tmp = Path(tempfile.mkdtemp(prefix="lumivex-web-test-"))
        cls.server = harness.StaticServer(harness.WEB_DIR) if cls.served else None
        url = cls.server.url + harness.HOSTED_INDEX if cls.served else harness.SINGLE_FILE.resolve().as_uri()
        cls.page = harness.Page(url)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        if cls.server:
            cls.server.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.page.open()

    def assertSameBytes(self, expected, actual, what):
        if expected != actual:
            self.fail(f"{what}: {harness.first_difference(expected, actual)}")

    def assertNothingSavedSince(self):
        """Nothing was downloaded by what came before: a save of the loaded
        map that follows is the only file there. (No download can be seen
        to be absent by waiting; one that follows shows the first did not
        come.)"""
        self.page.set_save_name("witness.bsp")
        self.page.press_save()
        self.page.wait_download("witness.bsp")
        self.assertEqual(["witness.bsp"], self.page.downloads())


class MainPaths:
    """What must work both from disk and served."""

    def test_shows_the_dialog_in_its_own_words(self):
        page = self.page
        body = page.driver.find_element("tag name", "body").text
        for words in ("Skyname:", "Lighting Adjustment:", "Darker", "Lighter"):
            self.assertIn(words, body)
        self.assertEqual("Load BSP", page.el("load").text)
        self.assertEqual("Save BSP", page.el("save").text)
        self.assertEqual("file", page.el("file").get_attribute("type"))
        self.assertEqual("canvas", page.el("preview").tag_name)
        self.assertEqual("", page.text("skyname"))
        self.assertEqual("Lumivex - BSP map brightness adjustment tool", page.heading())
        self.assertEqual("", page.message())
        # 21 positions, a tick at each, the knob in the middle at "1.0",
        # with "0.0", "1.0" and "2.0" over its ends and middle.
        slider = page.el("adjustment")
        self.assertEqual("range", slider.get_attribute("type"))
        low, high, step = (float(slider.get_attribute(a)) for a in ("min", "max", "step"))
        positions = [low + i * step for i in range(round((high - low) / step) + 1)]
        self.assertEqual(21, len(positions))
        ticks = page.driver.execute_script(
            "const list = document.getElementById('adjustment').list;"
            "return list ? Array.from(list.options, o => Number(o.value)) : [];")
        self.assertEqual([round(p, 6) for p in positions], [round(t, 6) for t in ticks])
        self.assertEqual(0.5, page.slider_share())
        self.assertEqual("1.0", page.factor())
        # Each label's centre across the slider (0 its left end, 1 its right),
        # for the labels just over it.
        labels = page.driver.execute_script(
            "const s = document.getElementById('adjustment').getBoundingClientRect();"
            "return Array.from(document.querySelectorAll('body *'))"
            ".filter(e => e.children.length === 0 && ['0.0', '1.0', '2.0'].includes(e.textContent.trim()))"
            ".map(e => [e.textContent.trim(), e.getBoundingClientRect()])"
            ".filter(([, r]) => r.bottom <= s.top + 4 && r.bottom >= s.top - 40)"
            ".map(([text, r]) => [text, ((r.left + r.right) / 2 - s.left) / s.width]);")
        self.assertEqual([("0.0", 0.0), ("1.0", 0.5), ("2.0", 1.0)],
                         sorted((text, round(share, 1)) for text, share in labels))
        keys = page.text("keys")
        for key in ("Drag to turn", "arrow keys or W/A/S/D to move", "T: start or top view", "C: clipping"):
            self.assertIn(key, keys)

    def test_save_before_any_load_is_refused(self):
        self.page.press_save()
        self.page.wait(lambda: self.page.message() == LOAD_FIRST, "the load-first message")
        self.page.load(SAMPLE_MAP)
        self.assertNothingSavedSince()

    def test_load_by_button_file_input_and_drop(self):
        for by in ("button", "input", "drop"):
            with self.subTest(by=by):
                self.page.open()
                self.page.load(SAMPLE_MAP, by=by)
                self.assertEqual(TITLE_PREFIX + "sample.bsp", self.page.heading())
                self.assertEqual(sky_name_of(SAMPLE_MAP), self.page.text("skyname"))
                self.assertEqual("desert", self.page.text("skyname"))
                self.assertEqual(0.5, self.page.slider_share())
                self.assertEqual("sample.bsp", self.page.text("savename"))

    def test_saves_from_one_load_equal_the_cli(self):
        page = self.page
        page.load(SAMPLE_MAP)
        page.set_factor(1.5)
        page.set_sky("night")
        self.assertSameBytes(harness.cli_save(SAMPLE_MAP, 1.5, "night"), page.save("bright.bsp"), "save at 1.5")
        # The second starts from the map as loaded, not from the first copy.
        page.set_factor(0.6)
        self.assertSameBytes(harness.cli_save(SAMPLE_MAP, 0.6, "night"), page.save("dark.bsp"), "save at 0.6")

    def test_no_request_once_loaded(self):
        page = self.page
        page.load(SAMPLE_MAP)
        page.set_factor(1.3)
        page.press_preview_key("t")
        page.press_preview_key("c")
        page.save("one.bsp")
        page.set_sky('a"b')
        page.press_save()
        page.load(SAMPLE_MAP, by="drop")
        page.save("two.bsp")
        self.assertEqual([], page.network_requests())
        self.assertEqual([], page.resources_since_ready())


class FromDisk(MainPaths, PageTestCase):
    served = False


class Served(MainPaths, PageTestCase):

    def test_the_server_sees_nothing_once_loaded(self):
        before = list(self.server.requests)
        self.page.load(SAMPLE_MAP)
        self.page.set_factor(0.8)
        self.page.save("sample.bsp")
        self.assertEqual(before, self.server.requests)

    def test_a_load_puts_slider_and_sky_back(self):
        second = self.tmp / "second.bsp"
        second.write_bytes(harness.cli_save(SAMPLE_MAP, 1.0, "dusk"))
        page = self.page
        page.load(SAMPLE_MAP)
        page.set_factor(1.7)
        page.set_sky("edited")
        page.load(second, by="drop")
        self.assertEqual("dusk", page.text("skyname"))
        self.assertEqual("second.bsp", page.text("savename"))
        self.assertEqual(0.5, page.slider_share())
        self.assertSameBytes(harness.cli_save(second, 1.0), page.save("second.bsp"), "save after the second load")

    def test_sky_name_bytes_as_the_dialog_makes_them(self):
        # Windows-1252 where it has the character, '?' where it has none
        # (after a Yes); only the first 63 bytes of the field count.
        cases = [
            ("latin", "café €—ü", "café €—ü".encode("cp1252")),
            ("outside windows-1252", "Ωsky жar", b"?sky ?ar"),
            ("longer than 63", "s" * 60 + "abcdef", b"s" * 60 + b"abc"),
            ("empty removes it", "", b""),
        ]
        page = self.page
        page.load(SAMPLE_MAP)
        for name, typed, sky_bytes in cases:
            with self.subTest(name):
                page.set_sky(typed)
                if b"?" in sky_bytes:
                    page.clear_downloads()
                    page.set_save_name("sky.bsp")
                    page.press_save()
                    page.answer_question(True)
                    page.wait(lambda: page.message() == SAVED, "the saved message")
                    saved = page.wait_download("sky.bsp").read_bytes()
                else:
                    saved = page.save("sky.bsp")
                self.assertSameBytes(harness.cli_save(SAMPLE_MAP, 1.0, sky_bytes), saved, name)

    def test_a_sky_name_the_map_cannot_hold_is_asked_about_first(self):
        page = self.page
        page.load(SAMPLE_MAP)
        page.set_sky("небо")
        page.clear_downloads()
        page.set_save_name("sky.bsp")
        page.press_save()
        self.assertEqual("The sky name has characters the map cannot hold; they will be saved as '?'. Save anyway?",
                         page.answer_question(False))
        self.assertEqual("небо", page.text("skyname"))
        page.press_save()
        page.answer_question(True)
        page.wait(lambda: page.message() == SAVED, "the saved message")
        self.assertSameBytes(harness.cli_save(SAMPLE_MAP, 1.0, b"????"), page.wait_download("sky.bsp").read_bytes(),
                             "saved after Yes")
        # The No saved nothing: this download is the only one, under its own name.
        self.assertEqual(["sky.bsp"], page.downloads())

    def test_save_name_gets_bsp_when_it_has_no_dot(self):
        page = self.page
        page.load(SAMPLE_MAP)
        expected = harness.cli_save(SAMPLE_MAP, 1.0)
        for typed, written in (("bright", "bright.bsp"), ("bright.v2", "bright.v2"), ("Bright.BSP", "Bright.BSP"),
                               ("maps/bright", "maps_bright.bsp")):
            with self.subTest(typed):
                page.clear_downloads()
                page.set_save_name(typed)
                page.press_save()
                self.assertSameBytes(expected, page.wait_download(written).read_bytes(), typed)
                self.assertEqual([written], page.downloads())

    def test_a_drop_opens_one_bsp_file_and_ignores_the_rest(self):
        sample = SAMPLE_MAP.read_bytes()
        page = self.page
        ignored = {
            "another name": "notes.txt was not opened: the page opens .bsp files only.",
            "several maps": "2 files were dropped, and nothing was opened. Drop one .bsp file.",
            "a map and another file": "2 files were dropped, and nothing was opened. Drop one .bsp file.",
            "no file": "Nothing was opened: the drop held no file. Drop one .bsp file.",
        }
        for name, files, opened in (
                ("another name", [("notes.txt", sample)], None),
                ("several maps", [("one.bsp", sample), ("two.bsp", sample)], None),
                ("a map and another file", [("one.bsp", sample), ("notes.txt", sample)], None),
                ("no file", [], None),
                ("upper case", [("MAP.BSP", sample)], "MAP.BSP")):
            with self.subTest(name):
                page.open()
                # Every heading the page shows from here on, in order.
                page.driver.execute_script(
                    "window.headings = [];"
                    "new MutationObserver(() => window.headings.push(document.getElementById('heading').textContent))"
                    ".observe(document.getElementById('heading'), {childList: true, characterData: true, subtree: true});")
                page.drop_files(files)
                if opened:
                    page.wait_loaded(Path(opened))
                else:
                    # A drop that opens nothing says why.
                    page.wait(lambda: page.message() == ignored[name], f"the message {ignored[name]!r}")
                # A load that follows shows whether the drop loaded anything else first.
                page.load(SAMPLE_MAP, by="input")
                shown = [h for h in page.driver.execute_script("return window.headings") if h != page.heading()]
                self.assertEqual([TITLE_PREFIX + opened] if opened else [], sorted(set(shown)))

    def test_a_save_name_no_file_can_have_saves_nothing(self):
        page = self.page
        page.load(SAMPLE_MAP)
        no_name = "Not saved: type a file name for the copy first."
        no_file_name = 'Not saved: "." and ".." name folders, not files. Type another name.'
        for typed, refusal in (("", no_name), (".", no_file_name), ("..", no_file_name)):
            with self.subTest(repr(typed)):
                page.clear_downloads()
                page.set_save_name(typed)
                page.press_save()
                page.wait(lambda: page.message() == refusal, f"the refusal {refusal!r}")
                self.assertNothingSavedSince()

    def test_sky_names_the_map_cannot_hold_are_refused(self):
        cases = [
            ('night"x', "Not saved: the sky name holds a double quote, which would end it early in the map."),
            ("$include", "Not saved: the sky name is $include, which the map would read as an include directive."),
            # Past the 63 bytes a save keeps, a quote is no reason to refuse.
            ("s" * 63 + '"', None),
        ]
        page = self.page
        page.load(SAMPLE_MAP)
        for typed, refusal in cases:
            with self.subTest(typed):
                page.clear_downloads()
                page.set_sky(typed)
                if refusal is None:
                    self.assertSameBytes(harness.cli_save(SAMPLE_MAP, 1.0, "s" * 63), page.save("sky.bsp"), typed)
                    continue
                page.press_save()
                page.wait(lambda: page.message() == refusal, "the refusal")
                page.set_sky("night")
                self.assertNothingSavedSince()

    def test_bad_maps_show_the_load_message_and_a_good_map_loads_after(self):
        sample = SAMPLE_MAP.read_bytes()
        version_31 = bytearray(sample)
        version_31[0] = 31
        cases = [
            ("header cut short", sample[:100]),
            ("lump cut short", sample[:len(sample) // 2]),
            ("wrong version", bytes(version_31)),
            ("empty file", b""),
        ]
        page = self.page
        for previous in (None, SAMPLE_MAP):
            for name, data in cases:
                with self.subTest(name, previous=previous):
                    page.open()
                    if previous:
                        page.load(previous)
                    bad = self.tmp / "bad.bsp"
                    bad.write_bytes(data)
                    saved, expected = harness.cli_try_save(bad, 1.0)
                    self.assertIsNone(saved, "the CLI saved a bad map")
                    self.assertTrue(expected, "the CLI gives no message")
                    page.load_by_input(bad)
                    page.wait(lambda: expected in (page.message() or ""), f"the message {expected!r}")
                    # The file as the user chose it, never the page's own folder.
                    self.assertNotIn("/maps/", page.message())
                    self.assertNotEqual(TITLE_PREFIX + "bad.bsp", page.heading())
                    # No map, or still the previous one: Save says which.
                    page.set_save_name("after.bsp")
                    page.press_save()
                    page.wait(lambda: page.message() in (LOAD_FIRST, harness.SAVED), "Save's answer")
                    if page.message() == harness.SAVED:
                        self.assertIsNotNone(previous, "a save with no map loaded")
                        self.assertEqual(TITLE_PREFIX + previous.name, page.heading())
                        self.assertSameBytes(harness.cli_save(previous, 1.0),
                                             page.wait_download("after.bsp").read_bytes(), "the previous map")
                    page.load(SAMPLE_MAP, by="drop")
                    self.assertSameBytes(harness.cli_save(SAMPLE_MAP, 1.0), page.save("good.bsp"), "the next load")


if __name__ == "__main__":
    unittest.main()


def with_entity_text(source, target, text):
    """The source map with its entities lump replaced by text (NUL added),
    moved to the end of the file."""
    data = bytearray(Path(source).read_bytes())
    version, *lumps = harness.LUMP_TABLE.unpack_from(data)
    start = (len(data) + 3) // 4 * 4
    lump = text + b"\0"
    lumps[0], lumps[1] = start, len(lump)
    harness.LUMP_TABLE.pack_into(data, 0, version, *lumps)
    Path(target).write_bytes(bytes(data) + bytes(start - len(data)) + lump)


class RefusedEntityText(PageTestCase):
    """A map refused for its entity text: the browser's box asks, OK loads
    it as `lumivex-cli --lenient` saves it, Cancel leaves nothing loaded."""

    WORLD = b'{\n"classname" "worldspawn"\n"skyname" "desert"\n}'
    LIGHT = (b'{\n"classname" "light"\n"_light" "200"\n"origin" "0 0 0"\n"targetname" '
             b'"a_light_whose_name_is_long_enough_to_make_the_text_long_with_few_entities_in_it"\n}\n')

    def question_box(self):
        def present():
            try:
                return self.page.driver.switch_to.alert
            except NoAlertPresentException:
                return None
        return self.page.wait(present, "the question")

    def test_ok_loads_the_map_and_cancel_leaves_nothing_loaded(self):
        long_text = self.WORLD + b"\n"
        while len(long_text) < 150 * 1024:
            long_text += self.LIGHT
        # The wad value has lost its closing quote: the text is kept as it is.
        runs_on = b'{\n"classname" "worldspawn"\n"wad" "a.wad\n"skyname" "desert"\n}\n'
        cases = [
            ("braces", self.WORLD + self.LIGHT, "Line 4 is incomplete", "desert", False),
            ("long", long_text, "CopyLump: entities lump longer than 131072 bytes", "desert", False),
            ("runs_on", runs_on, 'Entity 0, key "skyname"": the key holds a double quote, which would end '
             'it early in the map', "", True),
        ]
        page = self.page
        for name, text, reason, sky, kept in cases:
            path = self.tmp / f"{name}.bsp"
            with_entity_text(SAMPLE_MAP, path, text)
            with tempfile.TemporaryDirectory() as tmp:
                out = Path(tmp) / "out.bsp"
                result = harness.run_cli("--lenient", "-b", "1.0", "-o", out, path)
                self.assertEqual(0, result.returncode, result.stderr)
                expected = out.read_bytes()
            for accept in (False, True):
                with self.subTest(name, accept=accept):
                    page.open()
                    page.load_by_input(path)
                    box = self.question_box()
                    self.assertEqual(f"{name}.bsp's entity text breaks the rules ({reason}). Load it anyway, "
                                     "read as the game reads it (kept as it is where even that fails)?",
                                     box.text)
                    if not accept:
                        box.dismiss()
                        page.set_save_name("after.bsp")
                        page.press_save()
                        page.wait(lambda: page.message() == LOAD_FIRST, "Save's refusal")
                        self.assertNotEqual(TITLE_PREFIX + path.name, page.heading())
                        continue
                    box.accept()
                    page.wait_loaded(path)
                    self.assertEqual(sky, page.text("skyname"))
                    self.assertEqual(kept, page.el("skyname").get_attribute("readOnly") == "true")
                    self.assertSameBytes(expected, page.save("copy.bsp"), "the lenient save")


class Layout(PageTestCase):
    """The page as a screen of each size shows it, a map loaded: side by side
    where the window is wide (the 1024 x 768 screen's whole window, and the
    625 pixels Chromium's own bars leave of it), one column below 800 pixels;
    every control inside the window's width and, side by side, its height,
    the copied line's field shown too."""

    CONTROLS = ("skyname", "adjustment", "factor", "load", "save", "savename", "show-preview", "message",
                "preview", "shadows", "lift", "limit", "keep-hue", "copy-line", "save-settings", "command-line",
                "status", "keys")

    def tearDown(self):
        self.page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def show_at(self, width, height):
        self.page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.page.open()
        self.page.load(SAMPLE_MAP)

    def boxes(self):
        """Each control's box in the window, and the window's and the page's sizes."""
        return self.page.driver.execute_script("""
            const boxes = {};
            for (const id of arguments[0].concat(['dialog', 'preview-pane'])) {
              const box = document.getElementById(id).getBoundingClientRect();
              boxes[id] = {left: box.left, top: box.top, right: box.right, bottom: box.bottom,
                           width: box.width, height: box.height};
            }
            const page = document.documentElement;
            return [boxes, innerWidth, innerHeight, page.scrollWidth, page.scrollHeight];""", list(self.CONTROLS))

    def test_side_by_side_where_wide_and_one_column_where_narrow(self):
        for width, height, beside in ((1024, 768, True), (1024, 625, True), (400, 800, False)):
            with self.subTest(f"{width}x{height}"):
                self.show_at(width, height)
                self.page.el("copy-line").click()
                self.page.wait(lambda: self.page.el("command-line").get_attribute("value"), "the copied line")
                boxes, shown_width, shown_height, page_width, page_height = self.boxes()
                self.assertEqual((width, height), (shown_width, shown_height))
                self.assertLessEqual(page_width, width, "the page scrolls sideways")
                for control in self.CONTROLS:
                    box = boxes[control]
                    with self.subTest(control):
                        self.assertGreater(box["width"], 0, "hidden")
                        self.assertGreater(box["height"], 0, "hidden")
                        self.assertGreaterEqual(box["left"], 0)
                        self.assertLessEqual(box["right"], width)
                        if beside:
                            self.assertLessEqual(box["bottom"], height, "below the fold")
                dialog, pane = boxes["dialog"], boxes["preview-pane"]
                if beside:
                    self.assertLessEqual(page_height, height, "the page scrolls down")
                    self.assertGreaterEqual(pane["left"], dialog["right"])
                    # Shrunk to the room there is, not to nothing.
                    self.assertGreater(boxes["preview"]["width"], 400)
                else:
                    self.assertGreaterEqual(pane["top"], dialog["bottom"])
                # The status line is whole, wrapped where it must be.
                self.assertTrue(self.page.driver.execute_script(
                    "const s = document.getElementById('status'); return s.scrollWidth <= s.clientWidth;"))
                self.assertIn("of lighting bytes above 188", self.page.status())

    def test_the_preview_button_brings_the_picture_into_view_with_the_keys(self):
        # Short enough that the picture starts below the fold.
        self.show_at(400, 500)
        page = self.page
        page.driver.execute_script("window.scrollTo(0, 0)")
        start = page.canvas_pixels()[2]
        page.el("show-preview").click()
        self.assertEqual("preview", page.driver.execute_script("return document.activeElement.id"))
        box = page.driver.execute_script(
            "const b = document.getElementById('preview').getBoundingClientRect(); return [b.top, b.bottom];")
        self.assertGreaterEqual(box[0], 0)
        self.assertLessEqual(box[1], 500)
        page.driver.switch_to.active_element.send_keys("w")
        page.wait(lambda: page.canvas_pixels()[2] != start, "the view to move by W")
