#!/usr/bin/python3
"""Writes reference pixels for the reader's tests: the icon file's 16x16 bitmap and the
32x32 PNG, both as raw RGBA rows top to bottom, decoded here in Python.

Usage: decode_reference.py ICONS_DIR OUTPUT_DIR
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import icon_formats  # noqa: E402


def main():
    icons = Path(sys.argv[1])
    output = Path(sys.argv[2])
    output.mkdir(parents=True, exist_ok=True)
    entries = icon_formats.read_ico((icons / "icon.ico").read_bytes())
    small = next(e for e in entries if (e["width"], e["height"]) == (16, 16))
    _, _, pixels, _ = icon_formats.read_icon_bitmap(small["data"])
    (output / "ico16.rgba").write_bytes(pixels)
    _, _, pixels = icon_formats.read_png((icons / "32x32.png").read_bytes())
    (output / "png32.rgba").write_bytes(pixels)
    return 0


if __name__ == "__main__":
    sys.exit(main())
