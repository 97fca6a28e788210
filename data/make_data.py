#!/usr/bin/env python3
"""Writes the demo's two data files next to this script.

particleTGA.tga  64 x 64, 32-bit uncompressed TGA: a white glow whose alpha
                 falls smoothly from the centre to zero at the rim, so that a
                 tinted particle looks like a point of light, not a square.
icon.bmp         32 x 32, 24-bit BMP: a warm glow on black, in the same spirit.

Only the standard library is used, so the files can be remade anywhere:
    python3 data/make_data.py
"""
import math
import os
import struct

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


def write_icon(path, size=32):
    # Bottom-up rows of blue, green, red, each row padded to 4 bytes.
    row_bytes = (size * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(size):
        row = bytearray()
        for x in range(size):
            v = glow(size, x, y)
            row += bytes((round(40 * v * v), round(200 * v * v), round(255 * v)))
        pixels += row + bytes(row_bytes - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(file_header + info + pixels)


if __name__ == "__main__":
    write_sprite(os.path.join(HERE, "particleTGA.tga"))
    write_icon(os.path.join(HERE, "icon.bmp"))
