#!/usr/bin/python3
"""Writes TGA files with third-party encoders (Pillow and ImageMagick) into the
folder given as the only argument, for the loader tests to read:

  source.rgba                 the 5 x 3 picture, RGBA bytes, top row first
  pillow_24.tga, pillow_32.tga, magick_24.tga, magick_32.tga   uncompressed
  pillow_rle.tga, magick_rle.tga                                run-length encoded

The width of 5 makes a 24-bit row 15 bytes long, not a multiple of 4.
"""
import os
import subprocess
import sys

from PIL import Image

WIDTH, HEIGHT = 5, 3


def picture():
    image = Image.new("RGBA", (WIDTH, HEIGHT))
    image.putdata([(17 * i % 256, (40 + 29 * i) % 256, (200 - 11 * i) % 256, 255 - 9 * i)
                   for i in range(WIDTH * HEIGHT)])
    return image


def main(out):
    os.makedirs(out, exist_ok=True)
    image = picture()
    with open(os.path.join(out, "source.rgba"), "wb") as f:
        f.write(image.tobytes())
    png = os.path.join(out, "source.png")
    image.save(png)

    image.convert("RGB").save(os.path.join(out, "pillow_24.tga"))
    image.save(os.path.join(out, "pillow_32.tga"))
    image.save(os.path.join(out, "pillow_rle.tga"), compression="tga_rle")

    def magick(name, *options):
        subprocess.run(["convert", png, *options, os.path.join(out, name)], check=True)

    magick("magick_24.tga", "-alpha", "off", "-type", "TrueColor", "-compress", "None")
    magick("magick_32.tga", "-type", "TrueColorAlpha", "-compress", "None")
    magick("magick_rle.tga", "-type", "TrueColorAlpha", "-compress", "RLE")


if __name__ == "__main__":
    main(sys.argv[1])
