"""Checks of a finished run and of a picture, shared by the test classes of the
desktop, Wayland and Windows tests."""
import sys
import time
import unittest

from .expectations import (DARK, DARK_AT_MOST, GREEN_BEYOND_EDGE_AREA, GREEN_EDGE_AREA,
                           GREEN_EDGE_LIT_PIXELS, GREEN_FRAMES_BEFORE_BEYOND_EDGE, GREEN_OFF_AREA,
                           STREAM_LIT_PIXELS, looks, streams)
from .paused import Paused, unread_output
from .screen import PICTURE_WAIT, lit, mean, region, settled_picture, streams_reached_their_areas


def green_is_off(image):
    return not lit(region(image, *GREEN_OFF_AREA))


def green_left_the_edge(image):
    return len(lit(region(image, *GREEN_EDGE_AREA))) >= GREEN_EDGE_LIT_PIXELS


def returning_green(demo, timeout=PICTURE_WAIT):
    """Presses `g` on a demo whose green is off, with the program paused, and
    lets it go on a slice at a time until a picture shows green back at its
    edge. Returns that picture and how many frames of the returning stream the
    program can at most have drawn by then: counted from the slice in which it
    wrote its line for the stream's particles, where its standard output is a
    pipe of the test's, else from the press.

    `demo` has `process`, `press(key)` and `screenshot()`. However slowly the
    pictures come, the program stands still while they are taken."""
    with Paused(demo.process) as paused:
        written = unread_output(demo.process)
        demo.press("g")
        back = written is None
        frames = 0
        image = None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and frames < GREEN_FRAMES_BEFORE_BEYOND_EDGE:
            ran = paused.run()
            back = back or unread_output(demo.process) > written
            if not back:
                continue
            frames += ran
            image = settled_picture(demo.screenshot, green_left_the_edge)
            if green_left_the_edge(image):
                break
        return image, frames


class DemoAssertions(unittest.TestCase):
    def assertClean(self, status, err):
        self.assertEqual(status, 0, err)
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error"):
            self.assertNotIn(marker, err)

    def assertStream(self, image, area, colour_rule, what):
        pixels = lit(region(image, *area))
        self.assertGreaterEqual(len(pixels), STREAM_LIT_PIXELS,
                                f"{what}: too few lit pixels in {area}")
        colour = mean(pixels)
        self.assertTrue(looks(colour, colour_rule), f"{what}: mean colour {colour} in {area}")

    def assertDark(self, image, area, what):
        brightest = max(max(p) for p in region(image, *area))
        self.assertLessEqual(brightest, DARK_AT_MOST, f"{what}: light in {area}")

    def assertAllStreams(self, image, green=True):
        for area, colour_rule, what in streams(green):
            self.assertStream(image, area, colour_rule, what)
        for area in DARK:
            self.assertDark(image, area, "background")

    def assertQuitsCleanly(self, demo, expected_output, keys=("Escape",)):
        """Sends the keys that end the demo and checks how the run ended
        (`expected_output` None: standard output was not captured)."""
        demo.press(*keys)
        status, out, err = demo.finish()
        self.assertClean(status, err)
        if expected_output is not None:
            self.assertEqual(out, expected_output)

    def assertShowsStreamsThenQuits(self, demo, expected_output):
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
        self.assertQuitsCleanly(demo, expected_output)

    def assertGreenSwitchesOffAndOn(self, demo):
        """Presses `g` twice on a demo whose streams are all out (`demo` has
        `press(key)` and `wait_for_screen(shows)`): green goes, then comes back
        from its edge as a fresh stream."""
        demo.press("g")
        # How soon the press shows depends on the frame rate, which a loaded
        # machine lowers: the screen is watched until it does, or a time-out.
        image = demo.wait_for_screen(green_is_off)
        self.assertDark(image, GREEN_OFF_AREA, "green stream switched off")
        self.assertAllStreams(image, green=False)

        # The first frames of the new stream: it has only just left the left
        # edge, where a stream that carried on from before would fill its area.
        started = time.monotonic()
        image, frames = returning_green(demo)
        print(f"green back in a picture at most {frames} frames after the program brought it "
              f"back, {time.monotonic() - started:.2f} s after the press", file=sys.stderr)
        self.assertIsNotNone(image, "the program never said that green is back")
        near = lit(region(image, *GREEN_EDGE_AREA))
        if len(near) < GREEN_EDGE_LIT_PIXELS and frames >= GREEN_FRAMES_BEFORE_BEYOND_EDGE:
            # The frames are counted from the time the program ran, at most one
            # each 12 ms; a program that draws far slower than that (emulated by
            # qemu, with Mesa's softpipe) has not drawn the stream by the time
            # it could have reached beyond its edge. Here only its return can
            # be judged, not that it returns fresh.
            print(f"green not back in the time of {frames} frames: the program draws too "
                  "slowly here to judge its first frames; waiting for it to come back",
                  file=sys.stderr)
            image = demo.wait_for_screen(green_left_the_edge)
            self.assertGreaterEqual(len(lit(region(image, *GREEN_EDGE_AREA))),
                                    GREEN_EDGE_LIT_PIXELS, "green stream did not come back")
        else:
            self.assertGreaterEqual(len(near), GREEN_EDGE_LIT_PIXELS,
                                    f"green stream did not come back in {frames} frames")
            self.assertDark(image, GREEN_BEYOND_EDGE_AREA,
                            f"green stream at most {frames} frames after it came back")
        time.sleep(1.5)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
