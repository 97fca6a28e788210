#!/usr/bin/env python3
"""Writes the demo's two data files next to this script.

particleTGA.tga  64 x 64, 32-bit uncompressed TGA: a white glow whose alpha
                 falls smoothly from the centre to zero at the rim, so that a
                 tinted particle looks like a point of light, not a square.
icon.bmp         32 x 32, 24-bit BMP: a warm glow on black, in the same spirit.
icon.png         the same icon as an 8-bit RGB PNG, for the desktop menu (the
                 program itself never reads it).

Only the standard library is used, so the files can be remade anywhere:
    python3 data/make_data.py [FOLDER]
"""
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def glow(size, x, y):
    """1.0 at the centre of a size x size square, falling smoothly to 0 at the rim."""
    centre = (size - 1) / 2.0
    d = math.hypot(x - centre, y - centre) / (size / 2.0)
    if d >= 1.0:
        return 0.0
    t = 1.0 - d
    return t * t * (3.0 - 2.0 * t)  # smoothstep: no hard edge at the rim


def write_sprite(path, size=64):
    # Uncompressed true colour, no ID field, no colour map, origin 0,0; the
    # descriptor says 8 alpha bits. Pixels are blue, green, red, alpha.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 8)
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            pixels += bytes((255, 255, 255, round(255 * glow(size, x, y))))
    with open(path, "wb") as f:
        f.write(header + pixels)


def icon_rows(size=32):
    """The icon's rows of (red, green, blue), top row first."""
    rows = []
    for y in range(size - 1, -1, -1):
        rows.append([(round(255 * v), round(200 * v * v), round(40 * v * v))
                     for v in (glow(size, x, y) for x in range(size))])
    return rows


def write_icon(path, size=32):
    # Bottom-up rows of blue, green, red, each row padded to 4 bytes.
    row_bytes = (size * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(icon_rows(size)):
        packed = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += packed + bytes(row_bytes - len(packed))
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(file_header + info + pixels)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_icon_png(path, size=32):
    # 8-bit RGB, no interlace; every row starts with filter type 0 (none).
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in icon_rows(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
                + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


if __name__ == "__main__":
    # Into the folder given, or next to this script.
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    write_sprite(os.path.join(out, "particleTGA.tga"))
    write_icon(os.path.join(out, "icon.bmp"))
    write_icon_png(os.path.join(out, "icon.png"))
