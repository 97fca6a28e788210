#!/usr/bin/env python3
"""Writes the demo's two data files next to this script.

particleTGA.tga  64 x 64, 32-bit uncompressed TGA: a white glow whose alpha
                 falls smoothly from the centre to zero at the rim, so that a
                 tinted particle looks like a point of light, not a square.
icon.bmp         32 x 32, 24-bit BMP: a warm glow on black, in the same spirit.
icons/hicolor/   the menu icons (the program itself never reads them): the
                 same glow with an alpha channel instead of the black, so that
                 it fades into whatever is behind it, as 8-bit RGBA PNGs at
                 16, 32, 48, 64, 128 and 256 px, and as an SVG radial gradient.
                 Laid over black they give the window icon's colours.

Only the standard library is used, so the files can be remade anywhere:
    python3 data/make_data.py [FOLDER]
"""
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def falloff(d):
    """1.0 at distance 0 from the centre, falling smoothly to 0 at distance 1."""
    if d >= 1.0:
        return 0.0
    t = 1.0 - d
    return t * t * (3.0 - 2.0 * t)  # smoothstep: no hard edge at the rim


def glow(size, x, y):
    """1.0 at the centre of a size x size square, falling smoothly to 0 at the rim."""
    centre = (size - 1) / 2.0
    return falloff(math.hypot(x - centre, y - centre) / (size / 2.0))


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


# The window icon is the glow times black; the menu icons carry the glow as
# alpha and the colour it fades towards, which gives the same pixels on black.
def menu_icon_colour(v):
    """(red, green, blue, alpha) of the menu icon where the glow is v."""
    return 255, round(200 * v), round(40 * v), round(255 * v)


MENU_ICON_SIZES = (16, 32, 48, 64, 128, 256)


def menu_icon_path(out, size):
    return os.path.join(out, "icons", "hicolor", "%dx%d" % (size, size), "apps",
                        "particle-corvane.png")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_menu_icon(path, size):
    # 8-bit RGBA (colour type 6), no interlace; every row starts with filter
    # type 0 (none). Rows top first, as PNG stores them.
    rows = []
    for y in range(size):
        rows.append(b"\0" + b"".join(bytes(menu_icon_colour(glow(size, x, y)))
                                      for x in range(size)))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
                + png_chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + png_chunk(b"IEND", b""))


def write_menu_icon_svg(path, size=256, stops=20):
    # The glow as a radial gradient over the whole square, sampled at evenly
    # spaced distances from the centre; the renderer interpolates between them.
    lines = []
    for i in range(stops + 1):
        d = i / stops
        red, green, blue, _ = menu_icon_colour(falloff(d))
        lines.append('      <stop offset="%.2f" stop-color="#%02x%02x%02x" stop-opacity="%.4f"/>'
                     % (d, red, green, blue, falloff(d)))
    half = size // 2
    svg = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
           '  <defs>\n'
           '    <radialGradient id="glow" cx="%d" cy="%d" r="%d" gradientUnits="userSpaceOnUse">\n'
           '%s\n'
           '    </radialGradient>\n'
           '  </defs>\n'
           '  <rect width="%d" height="%d" fill="url(#glow)"/>\n'
           '</svg>\n') % (size, size, size, size, half, half, half, "\n".join(lines), size, size)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(svg)


def write_menu_icons(out):
    for size in MENU_ICON_SIZES:
        path = menu_icon_path(out, size)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_menu_icon(path, size)
    svg = os.path.join(out, "icons", "hicolor", "scalable", "apps", "particle-corvane.svg")
    os.makedirs(os.path.dirname(svg), exist_ok=True)
    write_menu_icon_svg(svg)


if __name__ == "__main__":
    # Into the folder given, or next to this script.
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    write_sprite(os.path.join(out, "particleTGA.tga"))
    write_icon(os.path.join(out, "icon.bmp"))
    write_menu_icons(out)
