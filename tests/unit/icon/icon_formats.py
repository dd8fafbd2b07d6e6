"""Readers for the icon containers, written apart from the program's own reader and from
the script that writes the icons, so that the tests compare two separate readings."""

import struct
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class FormatError(Exception):
    pass


def read_png(data):
    """Returns (width, height, pixels) of an 8-bit RGBA, non-interlaced PNG; pixels are RGBA
    rows top to bottom. Any other kind of PNG is an error, since the icons use only this one."""
    if not data.startswith(PNG_SIGNATURE):
        raise FormatError("not a PNG")
    at = len(PNG_SIGNATURE)
    header = None
    compressed = b""
    ended = False
    while at < len(data):
        if at + 8 > len(data):
            raise FormatError("truncated PNG chunk header")
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if len(body) != length or at + 12 + length > len(data):
            raise FormatError(f"truncated PNG chunk {kind!r}")
        (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
        if crc != zlib.crc32(kind + body):
            raise FormatError(f"bad CRC in PNG chunk {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            ended = True
            break
        at += 12 + length
    if header is None or not ended:
        raise FormatError("PNG without IHDR or IEND")
    width, height, depth, colour_type, compression, filtering, interlace = header
    if (depth, colour_type, compression, filtering, interlace) != (8, 6, 0, 0, 0):
        raise FormatError(f"PNG is not 8-bit RGBA without interlace: {header}")
    raw = zlib.decompress(compressed)
    stride = width * 4
    if len(raw) != (stride + 1) * height:
        raise FormatError("PNG image data has the wrong length")
    pixels = bytearray()
    previous = bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1 : (row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 0:
                predicted = 0
            elif kind == 1:
                predicted = left
            elif kind == 2:
                predicted = up
            elif kind == 3:
                predicted = (left + up) >> 1
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predicted = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            else:
                raise FormatError(f"unknown PNG filter {kind}")
            line[i] = (line[i] + predicted) & 0xFF
        pixels += line
        previous = line
    return width, height, bytes(pixels)


def read_ico(data):
    """Returns the directory as dicts, each with the image's bytes under "data"."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind) != (0, 1):
        raise FormatError("not an icon file")
    entries = []
    for index in range(count):
        width, height, colours, reserved, planes, bit_count, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * index)
        if offset + size > len(data):
            raise FormatError(f"image {index + 1} lies outside the file")
        entries.append({
            "width": width or 256, "height": height or 256, "colours": colours,
            "planes": planes, "bit_count": bit_count, "size": size, "offset": offset,
            "data": data[offset : offset + size],
        })
    return entries


def read_icon_bitmap(data):
    """Decodes a 32-bit icon bitmap (header, bottom-up BGRA, AND mask) into
    (width, height, RGBA rows top to bottom, mask rows top to bottom as lists of bits)."""
    (header_size, width, height, planes, bit_count, compression, image_size, _, _,
     colours_used, _) = struct.unpack_from("<IiiHHIIiiII", data, 0)
    if header_size != 40 or planes != 1 or bit_count != 32 or compression != 0:
        raise FormatError("not a plain 32-bit bitmap")
    if height != 2 * width:
        raise FormatError("bitmap height is not twice its width")
    side = width
    colour_start = header_size + 4 * colours_used
    mask_stride = (side + 31) // 32 * 4
    mask_start = colour_start + side * side * 4
    if mask_start + mask_stride * side != len(data):
        raise FormatError("bitmap is not exactly header, pixels and mask long")
    rows = []
    mask_rows = []
    for stored in range(side):
        at = colour_start + stored * side * 4
        line = bytearray()
        for blue, green, red, alpha in struct.iter_unpack("4B", data[at : at + side * 4]):
            line += bytes((red, green, blue, alpha))
        rows.append(bytes(line))
        mask_at = mask_start + stored * mask_stride
        mask_line = data[mask_at : mask_at + mask_stride]
        mask_rows.append([mask_line[x // 8] >> (7 - x % 8) & 1 for x in range(side)])
    rows.reverse()
    mask_rows.reverse()
    return side, side, b"".join(rows), mask_rows


def read_icns(data):
    """Returns the (four-letter type, payload) entries of an .icns file."""
    if data[:4] != b"icns":
        raise FormatError("not an icns file")
    (total,) = struct.unpack_from(">I", data, 4)
    if total != len(data):
        raise FormatError(f"icns length field says {total}, file has {len(data)} bytes")
    entries = []
    at = 8
    while at < len(data):
        kind, length = struct.unpack_from(">4sI", data, at)
        if length < 8 or at + length > len(data):
            raise FormatError(f"icns entry {kind!r} lies outside the file")
        entries.append((kind.decode("ascii"), data[at + 8 : at + length]))
        at += length
    return entries
