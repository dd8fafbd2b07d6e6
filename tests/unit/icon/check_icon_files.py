#!/usr/bin/python3
"""Checks the committed icon files: their layout, that they show the same picture at
each size they share, and that they are what make-icons.py writes today.

Usage: check_icon_files.py ICONS_DIR [unittest arguments, e.g. a class name]
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import icon_formats  # noqa: E402

ICONS = Path()

PNG_FILES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}
ICNS_SIDES = {"icp4": 16, "icp5": 32, "ic11": 32, "ic12": 64, "ic07": 128,
              "ic13": 256, "ic08": 256, "ic14": 512, "ic09": 512}


def read(name, directory=None):
    return ((directory or ICONS) / name).read_bytes()


class IcoLayout(unittest.TestCase):
    def setUp(self):
        self.entries = icon_formats.read_ico(read("icon.ico"))

    def test_four_images_in_order_small_bitmaps_then_a_png(self):
        layout = [(e["width"], e["height"], e["data"].startswith(icon_formats.PNG_SIGNATURE))
                  for e in self.entries]
        self.assertEqual(layout, [(16, 16, False), (32, 32, False), (128, 128, False),
                                  (256, 256, True)])
        for entry in self.entries:
            self.assertEqual((entry["planes"], entry["bit_count"], entry["colours"]), (1, 32, 0))

    def test_bitmaps_are_32_bit_with_a_mask_that_matches_alpha(self):
        for entry in self.entries[:3]:
            side, _, pixels, mask = icon_formats.read_icon_bitmap(entry["data"])
            self.assertEqual(side, entry["width"])
            # The mask is what systems without alpha show; it must hide exactly the
            # fully transparent pixels.
            for y in range(side):
                for x in range(side):
                    transparent = pixels[(y * side + x) * 4 + 3] == 0
                    self.assertEqual(mask[y][x], int(transparent), f"{side}x{side} at {x},{y}")
            alphas = pixels[3::4]
            self.assertIn(0, alphas, "corners are transparent")
            self.assertIn(255, alphas, "the tile is opaque")

    def test_largest_image_is_an_8_bit_rgba_png(self):
        width, height, _ = icon_formats.read_png(self.entries[3]["data"])
        self.assertEqual((width, height), (256, 256))


class PictureAgreement(unittest.TestCase):
    def test_pngs_have_their_named_sizes(self):
        for name, side in PNG_FILES.items():
            width, height, _ = icon_formats.read_png(read(name))
            self.assertEqual((width, height), (side, side), name)

    def test_ico_images_match_the_pngs_of_the_same_size(self):
        entries = icon_formats.read_ico(read("icon.ico"))
        _, _, ico32, _ = icon_formats.read_icon_bitmap(entries[1]["data"])
        _, _, ico128, _ = icon_formats.read_icon_bitmap(entries[2]["data"])
        self.assertEqual(ico32, icon_formats.read_png(read("32x32.png"))[2])
        self.assertEqual(ico128, icon_formats.read_png(read("128x128.png"))[2])
        self.assertEqual(icon_formats.read_png(entries[3]["data"])[2],
                         icon_formats.read_png(read("128x128@2x.png"))[2])

    def test_icns_holds_pngs_of_the_sizes_its_types_name(self):
        entries = icon_formats.read_icns(read("icon.icns"))
        self.assertEqual([kind for kind, _ in entries], list(ICNS_SIDES))
        for kind, payload in entries:
            width, height, _ = icon_formats.read_png(payload)
            self.assertEqual((width, height), (ICNS_SIDES[kind],) * 2, kind)
        by_kind = dict(entries)
        self.assertEqual(icon_formats.read_png(by_kind["ic07"])[2],
                         icon_formats.read_png(read("128x128.png"))[2])


def picture(name, data):
    """What a file shows, independent of how its PNG parts happen to be compressed."""
    if name.endswith(".png"):
        return icon_formats.read_png(data)
    if name.endswith(".ico"):
        return [icon_formats.read_png(e["data"]) if e["data"].startswith(icon_formats.PNG_SIGNATURE)
                else e["data"] for e in icon_formats.read_ico(data)]
    return [(kind, icon_formats.read_png(payload)) for kind, payload in icon_formats.read_icns(data)]


class UpToDate(unittest.TestCase):
    def test_committed_files_are_what_the_script_draws(self):
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([sys.executable, str(ICONS / "make-icons.py"), "--output-dir", scratch],
                           check=True)
            for name in [*PNG_FILES, "icon.ico", "icon.icns"]:
                with self.subTest(name):
                    self.assertTrue(
                        picture(name, read(name)) == picture(name, read(name, Path(scratch))),
                        f"{name} is stale: run host/icons/make-icons.py and commit the result")


if __name__ == "__main__":
    ICONS = Path(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]])
