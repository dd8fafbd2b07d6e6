#!/usr/bin/python3
"""Draws the Pelmarin mark and writes every icon file the program is packaged with.

The mark is a rounded sea-blue tile with a light wave across its lower part and a bold
white "P" standing on it. It is described below as a few shapes in unit coordinates and
rendered at each size straight from their signed distances, so that the small sizes are
drawn for their pixel grid instead of being scaled down from a large picture, and so
that the output is the same on every machine: only the standard library is used.

Usage: make-icons.py [--output-dir DIR]   (default: the directory of this script)
       make-icons.py --png-size N [--png-size M ...] --output-dir DIR
                     (only NxN.png for each size given, e.g. the desktop's icon sizes that
                     the committed files do not have)
"""

import argparse
import math
import struct
import sys
import zlib
from pathlib import Path

# Colours as (red, green, blue), 0..1.
TILE_TOP = (0.086, 0.396, 0.561)
TILE_BOTTOM = (0.059, 0.247, 0.384)
WAVE = (0.204, 0.612, 0.757)
GLYPH = (0.980, 0.969, 0.933)

TILE_MARGIN = 1 / 16
TILE_CORNER = 0.2
STROKE = 0.14
STEM_LEFT = 0.28
GLYPH_TOP = 0.22
GLYPH_BOTTOM = 0.80
BOWL_RADIUS = 0.23
WAVE_LEVEL = 0.69
WAVE_HEIGHT = 0.035
WAVE_PERIODS = 1.5


def clamp(value, low=0.0, high=1.0):
    return low if value < low else high if value > high else value


def rounded_box_distance(x, y, left, top, right, bottom, radius):
    half_width = (right - left) / 2 - radius
    half_height = (bottom - top) / 2 - radius
    qx = abs(x - (left + right) / 2) - half_width
    qy = abs(y - (top + bottom) / 2) - half_height
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def glyph_distance(x, y):
    stem = rounded_box_distance(x, y, STEM_LEFT, GLYPH_TOP, STEM_LEFT + STROKE, GLYPH_BOTTOM, 0.015)
    # The bowl's outer circle touches the stem's left edge and the glyph's top, so its
    # inner hole opens exactly at the stem's right edge.
    centre_x = STEM_LEFT + BOWL_RADIUS
    centre_y = GLYPH_TOP + BOWL_RADIUS
    bowl = abs(math.hypot(x - centre_x, y - centre_y) - (BOWL_RADIUS - STROKE / 2)) - STROKE / 2
    return min(stem, bowl)


def wave_distance(x, y):
    phase = 2 * math.pi * WAVE_PERIODS * x
    crest = WAVE_LEVEL + WAVE_HEIGHT * math.sin(phase)
    slope = WAVE_HEIGHT * 2 * math.pi * WAVE_PERIODS * math.cos(phase)
    # Negative below the wave line; dividing by the slope's length keeps the edge one
    # pixel wide where the line is steep.
    return (crest - y) / math.sqrt(1 + slope * slope)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def render(size):
    """Returns size*size pixels as bytes, RGBA, rows top to bottom, alpha straight."""
    out = bytearray(size * size * 4)
    low = TILE_MARGIN
    high = 1 - TILE_MARGIN
    for row in range(size):
        y = (row + 0.5) / size
        shade = mix(TILE_TOP, TILE_BOTTOM, clamp((y - low) / (high - low)))
        for column in range(size):
            x = (column + 0.5) / size
            tile = clamp(0.5 - size * rounded_box_distance(x, y, low, low, high, high, TILE_CORNER))
            if tile == 0.0:
                continue
            colour = mix(shade, WAVE, clamp(0.5 - size * wave_distance(x, y)))
            colour = mix(colour, GLYPH, clamp(0.5 - size * glyph_distance(x, y)))
            alpha = round(tile * 255)
            if alpha == 0:
                continue
            at = (row * size + column) * 4
            out[at : at + 3] = bytes(round(channel * 255) for channel in colour)
            out[at + 3] = alpha
    return bytes(out)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, previous):
    if kind == 0:
        return row
    out = bytearray(len(row))
    for i, value in enumerate(row):
        left = row[i - 4] if i >= 4 else 0
        up = previous[i]
        corner = previous[i - 4] if i >= 4 else 0
        if kind == 1:
            predicted = left
        elif kind == 2:
            predicted = up
        elif kind == 3:
            predicted = (left + up) // 2
        else:
            predicted = paeth(left, up, corner)
        out[i] = (value - predicted) & 0xFF
    return bytes(out)


def encode_png(size, pixels):
    """An 8-bit RGBA PNG; each row takes the filter that leaves the smallest residue."""
    stride = size * 4
    previous = bytes(stride)
    raw = bytearray()
    for row in range(size):
        line = pixels[row * stride : (row + 1) * stride]
        candidates = [filter_row(kind, line, previous) for kind in range(5)]
        costs = [sum(b if b < 128 else 256 - b for b in c) for c in candidates]
        best = costs.index(min(costs))
        raw.append(best)
        raw += candidates[best]
        previous = line
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + png_chunk(b"IEND", b"")
    )


def encode_dib(size, pixels):
    """An icon bitmap: header with doubled height, bottom-up BGRA rows, then the AND mask."""
    mask_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         size * size * 4 + mask_stride * size, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(range(size)):
        mask_row = bytearray(mask_stride)
        for column in range(size):
            at = (row * size + column) * 4
            red, green, blue, alpha = pixels[at : at + 4]
            colour += bytes((blue, green, red, alpha))
            if alpha == 0:
                mask_row[column // 8] |= 0x80 >> (column % 8)
        mask += mask_row
    return header + bytes(colour) + bytes(mask)


def encode_ico(images):
    """images: (size, payload) in directory order; 256 is written as 0 in the entry."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, payload in images:
        side = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(payload), offset)
        offset += len(payload)
        body += payload
    return directory + body


def encode_icns(entries):
    """entries: (four-letter type, PNG bytes); lengths are big-endian and include headers."""
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output-dir", type=Path, default=Path(__file__).resolve().parent)
    parser.add_argument("--png-size", type=int, action="append", default=[])
    arguments = parser.parse_args()
    out = arguments.output_dir
    out.mkdir(parents=True, exist_ok=True)

    if arguments.png_size:
        for size in arguments.png_size:
            if not 1 <= size <= 1024:
                parser.error(f"--png-size {size} is not between 1 and 1024")
            (out / f"{size}x{size}.png").write_bytes(encode_png(size, render(size)))
        return 0

    pixels = {size: render(size) for size in (16, 32, 64, 128, 256, 512)}
    png = {size: encode_png(size, data) for size, data in pixels.items()}

    files = {
        "32x32.png": png[32],
        "128x128.png": png[128],
        "128x128@2x.png": png[256],
        "icon.ico": encode_ico([
            (16, encode_dib(16, pixels[16])),
            (32, encode_dib(32, pixels[32])),
            (128, encode_dib(128, pixels[128])),
            (256, png[256]),
        ]),
        # The plain and the high-density slots of each point size, as current systems
        # look them up.
        "icon.icns": encode_icns([
            (b"icp4", png[16]),
            (b"icp5", png[32]),
            (b"ic11", png[32]),
            (b"ic12", png[64]),
            (b"ic07", png[128]),
            (b"ic13", png[256]),
            (b"ic08", png[256]),
            (b"ic14", png[512]),
            (b"ic09", png[512]),
        ]),
    }
    for name, data in files.items():
        (out / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
