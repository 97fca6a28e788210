"""Pictures of the demo: taking them from an X server, the pixels of a window
area, the lit ones among them and their mean colour."""
import time

from PIL import Image
from Xlib import X

from .expectations import (BLUE, DOWN_FIRE, FIRE, GREEN, HEIGHT, LIT_ABOVE, STREAM_LIT_PIXELS,
                           WIDTH)

# How long a wait for a picture may last before the case fails. Only a case
# that fails waits this long, so it is generous: a demo emulated by qemu (the
# ARM builds) on a busy machine has taken more than ten seconds to draw its
# streams.
PICTURE_WAIT = 30.0


def grab(x, left=0, top=0):
    """The window-sized picture at (left, top) of the screen of the X connection `x`."""
    raw = x.screen().root.get_image(left, top, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF)
    return Image.frombytes("RGB", (WIDTH, HEIGHT), raw.data, "raw", "BGRX")


def wait_for_screen(screenshot, shows, timeout=PICTURE_WAIT, interval=0.02):
    """The first picture `screenshot()` takes for which `shows(image)` holds, taken
    every `interval` seconds; the last one taken if none does within `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        image = screenshot()
        if shows(image) or time.monotonic() > deadline:
            return image
        time.sleep(interval)


def settled_picture(screenshot, shows, timeout=PICTURE_WAIT, interval=0.02):
    """A picture of a program that stands still (corvane_harness.paused): taken
    again until `shows(image)` holds or a picture is the same as the one before,
    as it is once the screen has caught up with the program; the last one taken
    if neither happens within `timeout`."""
    deadline = time.monotonic() + timeout
    previous = None
    while True:
        image = screenshot()
        if (shows(image) or (previous is not None and image.tobytes() == previous.tobytes())
                or time.monotonic() > deadline):
            return image
        previous = image
        time.sleep(interval)


def region(image, left, bottom, right, top):
    """Pixels of the window area given in its own coordinates (origin bottom left)."""
    box = (left, HEIGHT - top, right, HEIGHT - bottom)
    return list(image.crop(box).getdata())


def lit(pixels, threshold=LIT_ABOVE):
    return [p for p in pixels if max(p) > threshold]


def mean(pixels):
    return tuple(sum(p[i] for p in pixels) / len(pixels) for i in range(3))


def streams_reached_their_areas(image):
    """Whether every stream lights its area; how soon depends on the frame rate,
    which a loaded machine lowers."""
    return all(len(lit(region(image, *area))) >= STREAM_LIT_PIXELS
               for area in (FIRE, DOWN_FIRE, BLUE, GREEN))
