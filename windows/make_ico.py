#!/usr/bin/env python3
"""Packs the menu icons of data/icons/hicolor/ (16 to 256 px PNGs, made by
data/make_data.py) into one Windows .ico, so that the program's icon in
Explorer, the taskbar and the Start menu is the one the Linux menus show.

    make_ico.py OUT.ico ICONS_DIR

Windows Vista and later take PNG images inside an .ico at every size; the
entries are written smallest first, as Windows' own tools write them. The
output depends on the PNGs alone, so the same icons give the same file.
"""
import os
import struct
import sys

SIZES = (16, 32, 48, 64, 128, 256)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def ico(images):
    """images: (size, PNG bytes) pairs. The directory entry stores 256 as 0."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = size % 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main(out, icons_dir):
    images = []
    for size in SIZES:
        path = os.path.join(icons_dir, f"{size}x{size}", "apps", "particle-corvane.png")
        with open(path, "rb") as file:
            data = file.read()
        if png_size(data) != (size, size):
            sys.exit(f"{path} is not {size} x {size} px")
        images.append((size, data))
    with open(out, "wb") as file:
        file.write(ico(images))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
