#!/usr/bin/python3
"""End-to-end tests: the real program in a real window on a private Xvfb, driven
by X events and judged by what it prints, how it exits and what it shows.

Run by CTest with the program's path and the data folder as arguments:
    e2e_test.py PROGRAM DATA_DIR [unittest options]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
import Xlib.error
from Xlib import X, XK, display, protocol

PROGRAM = None
DATA_DIR = None

WIDTH, HEIGHT = 640, 480
NORMAL_START = "loadTGA succeeded.\n" + "Memory allocation finished.\n" * 4
ALLOCATION_LINE = "Memory allocation finished.\n"


class Xvfb:
    """A virtual X server on a display number it chooses itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
             "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Demo:
    """The program running in a folder of its own with the chosen data files."""

    def __init__(self, test, files=("particleTGA.tga", "icon.bmp"), audio_driver="dummy"):
        self.workdir = tempfile.mkdtemp(prefix="corvane_e2e_")
        test.addCleanup(shutil.rmtree, self.workdir, True)
        for name in files:
            shutil.copy(os.path.join(DATA_DIR, name), self.workdir)
        self.xvfb = Xvfb()
        test.addCleanup(self.xvfb.stop)
        env = dict(os.environ, DISPLAY=self.xvfb.name)
        env.pop("SDL_AUDIODRIVER", None)
        if audio_driver:
            env["SDL_AUDIODRIVER"] = audio_driver
        self.process = subprocess.Popen([PROGRAM], cwd=self.workdir, env=env, text=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        test.addCleanup(self._kill)
        self.x = display.Display(self.xvfb.name)
        test.addCleanup(self.x.close)
        self.window = self._find_window("Particle Corvane")

    def _kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()

    def _find_window(self, title, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for child in self.x.screen().root.query_tree().children:
                try:
                    if child.get_wm_name() == title:
                        return child
                except Xlib.error.BadWindow:
                    pass  # a window that SDL made and destroyed again meanwhile
            if self.process.poll() is not None:
                raise AssertionError("the program ended before its window appeared: "
                                     + self.process.communicate()[0])
            time.sleep(0.05)
        raise AssertionError(f"no window titled {title!r} appeared")

    def press(self, *keys):
        """Sends key presses (and releases) in one flush, so that they reach the
        program together, before its next event drain."""
        for key in keys:
            code = self.x.keysym_to_keycode(XK.string_to_keysym(key))
            for kind in (protocol.event.KeyPress, protocol.event.KeyRelease):
                event = kind(time=X.CurrentTime, root=self.x.screen().root, window=self.window,
                             same_screen=1, child=X.NONE, root_x=0, root_y=0, event_x=0,
                             event_y=0, state=0, detail=code)
                self.window.send_event(event, propagate=True)
        self.x.flush()

    def close_window(self):
        """Asks the window to close, as a window manager does."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event)
        self.x.flush()

    def screenshot(self):
        raw = self.x.screen().root.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF)
        return Image.frombytes("RGB", (WIDTH, HEIGHT), raw.data, "raw", "BGRX")

    def finish(self, timeout=30):
        """Waits for the end; returns exit status, standard output, standard error."""
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err


def region(image, left, bottom, right, top):
    """Pixels of the window area given in its own coordinates (origin bottom left)."""
    box = (left, HEIGHT - top, right, HEIGHT - bottom)
    return list(image.crop(box).getdata())


def lit(pixels, threshold=60):
    return [p for p in pixels if max(p) > threshold]


def mean(pixels):
    return tuple(sum(p[i] for p in pixels) / len(pixels) for i in range(3))


# Where each stream is after a second or two, in window coordinates.
FIRE = (305, 10, 335, 130)
DOWN_FIRE = (305, 350, 335, 470)
BLUE = (470, 230, 635, 330)
GREEN = (5, 150, 170, 250)
# Green reaches about 200 px in from the left edge, blue about 200 px in from the
# right; the fires keep within a few pixels of x = 320.
DARK = [(0, 380, 120, 480), (540, 0, 640, 100), (215, 170, 295, 300), (380, 60, 520, 180)]


class DemoAssertions(unittest.TestCase):
    """Checks of a finished run and of a screenshot, shared by the test classes."""

    def assertClean(self, status, err):
        self.assertEqual(status, 0, err)
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error"):
            self.assertNotIn(marker, err)

    def assertStream(self, image, area, looks_right, what):
        pixels = lit(region(image, *area))
        self.assertGreaterEqual(len(pixels), 15, f"{what}: too few lit pixels in {area}")
        colour = mean(pixels)
        self.assertTrue(looks_right(colour), f"{what}: mean colour {colour} in {area}")

    def assertDark(self, image, area, what):
        brightest = max(max(p) for p in region(image, *area))
        self.assertLessEqual(brightest, 10, f"{what}: light in {area}")

    def assertQuitsCleanly(self, demo, expected_output, keys=("Escape",)):
        """Sends the keys that end the demo and checks how the run ended."""
        demo.press(*keys)
        status, out, err = demo.finish()
        self.assertClean(status, err)
        self.assertEqual(out, expected_output)

    def assertShowsStreamsThenQuits(self, demo, expected_output):
        time.sleep(1.5)
        self.assertAllStreams(demo.screenshot())
        self.assertQuitsCleanly(demo, expected_output)

    def assertAllStreams(self, image, green=True):
        warm = lambda c: c[0] > 120 and c[0] >= c[1] and c[0] > 2 * c[2]
        self.assertStream(image, FIRE, warm, "fire")
        self.assertStream(image, DOWN_FIRE, warm, "falling fire")
        self.assertStream(image, BLUE, lambda c: c[2] > 100 and c[2] >= c[0] and c[2] >= c[1],
                          "blue stream")
        if green:
            self.assertStream(image, GREEN, lambda c: c[1] > 100 and c[1] >= c[0] and c[1] >= c[2],
                              "green stream")
        for area in DARK:
            self.assertDark(image, area, "background")


class DemoTest(DemoAssertions):
    def test_window_title_size_and_normal_start(self):
        demo = Demo(self)
        geometry = demo.window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (WIDTH, HEIGHT))
        self.assertShowsStreamsThenQuits(demo, NORMAL_START)

    def test_close_request_ends_with_status_0(self):
        demo = Demo(self)
        time.sleep(0.3)
        demo.close_window()
        self.assertQuitsCleanly(demo, NORMAL_START, keys=())

    def test_missing_icon_changes_nothing(self):
        demo = Demo(self, files=("particleTGA.tga",))
        self.assertShowsStreamsThenQuits(demo, NORMAL_START)

    def test_sound_device_is_not_needed(self):
        # SDL's own audio driver choice: on a machine without a sound card (as
        # the test machines are) audio fails to start, and the demo runs all the same.
        demo = Demo(self, audio_driver=None)
        self.assertShowsStreamsThenQuits(demo, NORMAL_START)

    def test_missing_sprite_draws_plain_squares(self):
        demo = Demo(self, files=("icon.bmp",))
        self.assertShowsStreamsThenQuits(demo, "File does not exist.\n" + ALLOCATION_LINE * 4)

    def test_g_switches_green_off_and_on(self):
        demo = Demo(self)
        time.sleep(1.5)
        demo.press("g")
        time.sleep(0.4)
        image = demo.screenshot()
        self.assertDark(image, (0, 100, 250, 300), "green stream switched off")
        self.assertAllStreams(image, green=False)

        demo.press("g")
        time.sleep(0.3)
        # A few frames in, the new stream has only just left the left edge.
        image = demo.screenshot()
        near = lit(region(image, 0, 200, 80, 280))
        self.assertGreaterEqual(len(near), 5, "green stream did not come back")
        self.assertDark(image, (130, 100, 250, 300), "green stream after a few frames")
        time.sleep(1.5)
        self.assertAllStreams(demo.screenshot())

        self.assertQuitsCleanly(demo, NORMAL_START + ALLOCATION_LINE)

    def test_g_after_escape_in_the_same_drain_is_handled(self):
        demo = Demo(self)
        time.sleep(0.3)
        demo.press("g")  # green off
        time.sleep(0.3)
        # The g, behind the Escape in the same drain, switches green on again.
        self.assertQuitsCleanly(demo, NORMAL_START + ALLOCATION_LINE, keys=("Escape", "g"))

    def test_quit_with_green_off(self):
        demo = Demo(self)
        time.sleep(0.3)
        demo.press("g")
        time.sleep(0.3)
        self.assertQuitsCleanly(demo, NORMAL_START)


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError(f"no VmRSS for process {pid}")


class EnduranceTest(DemoAssertions):
    """About a minute of switching green off and on, several times a second.

    The GL driver (Mesa's llvmpipe) grows by some 30 MB over its first twenty
    seconds or so, whatever the program does, and then swings by several MB
    around a plateau. So the resident size is sampled every second, and the
    highest of the last third of the run is compared with the highest of the
    middle third; the size after the first second is reported alongside."""

    SECONDS = float(os.environ.get("CORVANE_ENDURANCE_SECONDS", "60"))
    RESIDENT_MARGIN_KIB = 8 * 1024

    def test_a_minute_of_switching_green(self):
        demo = Demo(self)
        time.sleep(1.0)
        pid = demo.process.pid
        after_first_second = resident_kib(pid)
        samples = []  # (seconds into the run, KiB)
        presses = 0
        started = time.monotonic()
        while time.monotonic() - started < self.SECONDS or presses % 2:
            demo.press("g")
            presses += 1
            time.sleep(0.15)
            elapsed = time.monotonic() - started
            if not samples or elapsed - samples[-1][0] >= 1.0:
                samples.append((elapsed, resident_kib(pid)))
        time.sleep(1.0)
        self.assertAllStreams(demo.screenshot())
        demo.press("Escape")
        status, out, err = demo.finish(timeout=120)

        third = self.SECONDS / 3
        middle = max(kib for t, kib in samples if third <= t < 2 * third)
        last = max(kib for t, kib in samples if t >= 2 * third)
        print(f"{presses} presses; resident size {after_first_second} KiB after the first "
              f"second, at most {middle} KiB in the middle third, {last} KiB in the last",
              file=sys.stderr)
        self.assertClean(status, err)
        self.assertEqual(out, NORMAL_START + ALLOCATION_LINE * (presses // 2))
        self.assertLessEqual(last - middle, self.RESIDENT_MARGIN_KIB)


class NoDisplayTest(unittest.TestCase):
    def test_says_why_and_exits_non_zero(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["SDL_AUDIODRIVER"] = "dummy"
        with tempfile.TemporaryDirectory() as workdir:
            started = time.monotonic()
            result = subprocess.run([PROGRAM], cwd=workdir, env=env, text=True,
                                    capture_output=True, stdin=subprocess.DEVNULL, timeout=10)
            elapsed = time.monotonic() - started
        self.assertNotEqual(result.returncode, 0)
        lines = [line for line in result.stdout.splitlines() if "OpenGL window" in line]
        self.assertEqual(len(lines), 1, result.stdout)
        self.assertRegex(lines[0], r"Could not open the 640 x 480 OpenGL window: \S+")
        print(f"no display: exited {result.returncode} after {elapsed:.3f} s", file=sys.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    DATA_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
