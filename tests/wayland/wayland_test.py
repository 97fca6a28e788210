#!/usr/bin/python3
"""The demo as a native Wayland client: built on SDL 1.2's compatibility layer
over SDL 2 and started with WAYLAND_DISPLAY set and no X display, it must open
its window on the compositor itself. Each case starts a weston of its own, with
a private runtime folder and socket, and judges the program as the X11 tests do:
by what it prints, how it exits and what the compositor shows.

Run by CTest with the program's path and the data folder as arguments, and
tests/support on PYTHONPATH (the harness, corvane_harness):
    wayland_test.py PROGRAM DATA_DIR [unittest options]
Exits with status 77 (CTest: skipped) when the SDL 2 underneath is older than
2.30: its Wayland driver crashes on a compositor without a seat.
"""
import ctypes
import glob
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
from Xlib import display

from corvane_harness import demo as harness
from corvane_harness.assertions import DemoAssertions
from corvane_harness.cases import list_cases
from corvane_harness.demo import work_folder
from corvane_harness.expectations import ALLOCATION_LINE, HEIGHT, NORMAL_START, TITLE, WIDTH
from corvane_harness.screen import PICTURE_WAIT, grab, streams_reached_their_areas, wait_for_screen
from corvane_harness.servers import Xvfb, end_server

SKIPPED = 77
OLDEST_WORKING_SDL2 = (2, 30, 0)


def sdl2_version():
    """The version of the SDL 2 library the compatibility layer loads: it opens
    libSDL2-2.0.so.0 by that name, so this process finds the same one."""
    class Version(ctypes.Structure):
        _fields_ = [("major", ctypes.c_uint8), ("minor", ctypes.c_uint8),
                    ("patch", ctypes.c_uint8)]
    version = Version()
    ctypes.CDLL("libSDL2-2.0.so.0").SDL_GetVersion(ctypes.byref(version))
    return (version.major, version.minor, version.patch)


class Weston:
    """A weston compositor with a runtime folder (mode 0700, as Wayland wants it)
    and socket of its own, so that it neither meets a desktop the tests run in
    nor another test's compositor.

    The kiosk shell shows the one window full-size at the output's origin; with
    an output of the window's size the compositor's picture is the window's."""

    SOCKET = "corvane-wayland"

    def __init__(self, test, backend, x_display=None):
        self.runtime_dir = tempfile.mkdtemp(prefix="corvane_wayland_")
        test.addCleanup(shutil.rmtree, self.runtime_dir, True)
        self.log = os.path.join(self.runtime_dir, "weston.log")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        if x_display:
            env["DISPLAY"] = x_display
        # --debug lets weston-screenshooter take pictures; pixman draws without GL.
        self.process = subprocess.Popen(
            ["weston", f"--backend={backend}", "--use-pixman", "--debug",
             "--shell=kiosk-shell.so", f"--width={WIDTH}", f"--height={HEIGHT}",
             f"--socket={self.SOCKET}", "--no-config", "--idle-time=0", f"--log={self.log}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.STDOUT)
        test.addCleanup(self.stop)
        self._wait_for_socket()

    def _wait_for_socket(self, timeout=20.0):
        socket = os.path.join(self.runtime_dir, self.SOCKET)
        deadline = time.monotonic() + timeout
        while not os.path.exists(socket):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"weston did not start ({self.process.poll()}):\n"
                                     + self.log_text())
            time.sleep(0.05)

    def log_text(self):
        try:
            with open(self.log, errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return "(no log)"

    def client_environment(self):
        """The environment of a Wayland client of this compositor, with no X display."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY")}
        env.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.SOCKET,
                   SDL_AUDIODRIVER="dummy")
        return env

    def screenshot(self):
        """The output's picture, taken by weston-screenshooter into a folder of its own."""
        folder = tempfile.mkdtemp(dir=self.runtime_dir)
        try:
            subprocess.run(["weston-screenshooter"], cwd=folder, env=self.client_environment(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20,
                           check=True)
            shots = glob.glob(os.path.join(folder, "*.png"))
            if len(shots) != 1:
                raise AssertionError(f"weston-screenshooter wrote {shots}")
            with Image.open(shots[0]) as shot:
                return shot.convert("RGB")
        finally:
            shutil.rmtree(folder, True)

    def stop(self):
        end_server(self.process)


class WaylandDemo:
    """The program on a compositor, in a folder of its own with the data files;
    `screenshot` takes the compositor's picture."""

    def __init__(self, test, weston, screenshot, environment=None, descriptors=None):
        """`environment(env, weston)` may change the client environment in place;
        `descriptors` limits how many the program may open (soft and hard)."""
        self.weston = weston
        self.screenshot = screenshot
        workdir = work_folder(test, ("particleTGA.tga", "icon.bmp"))
        env = weston.client_environment()
        if environment:
            environment(env, weston)
        limit = None
        if descriptors:
            limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))
        self.process = subprocess.Popen(
            [harness.program], cwd=workdir, env=env, text=True, preexec_fn=limit,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        test.addCleanup(self._kill)

    def _kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()

    def wait_for_screen(self, shows, timeout=PICTURE_WAIT):
        return wait_for_screen(self.screenshot, shows, timeout)

    def wait_for_streams(self, timeout=PICTURE_WAIT):
        """The first picture with every stream out; the program has to start,
        connect and map its window first."""
        image = self.wait_for_screen(streams_reached_their_areas, timeout)
        if self.process.poll() is not None:
            out, err = self.process.communicate()
            raise AssertionError(f"the program ended ({self.process.returncode}): "
                                 f"{out!r} {err!r}\n{self.weston.log_text()}")
        return image

    def finish(self, timeout=30):
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err


class WaylandTest(DemoAssertions):
    def assertPicture(self, image):
        # The kiosk shell puts the window at the output's origin, full-size: the
        # picture is the window, and the stream areas are where they are on X11.
        self.assertEqual(image.size, (WIDTH, HEIGHT))
        self.assertAllStreams(image)

    def test_headless_compositor_shows_the_streams_and_sigterm_ends_with_status_0(self):
        # The headless backend has no seat at all: no keyboard, no pointer.
        weston = Weston(self, "headless-backend.so")
        demo = WaylandDemo(self, weston, weston.screenshot)
        first = demo.wait_for_streams()
        self.assertPicture(first)
        # A client that stops drawing once its window is up (waiting for a frame
        # callback that never comes, say) would leave the first picture standing.
        time.sleep(1.5)
        later = demo.wait_for_streams()
        if os.environ.get("CORVANE_WAYLAND_SCREENSHOT"):
            later.save(os.environ["CORVANE_WAYLAND_SCREENSHOT"])
        self.assertPicture(later)
        self.assertNotEqual(first.tobytes(), later.tobytes(), "the picture stood still")
        demo.process.send_signal(signal.SIGTERM)
        status, out, err = demo.finish()
        self.assertClean(status, err)
        self.assertEqual(out, NORMAL_START)

    def test_starts_where_the_decorations_cannot_start_gtk(self):
        # weston draws no decorations for its clients, so SDL 2 has libdecor's
        # GTK plugin draw them, and each environment below keeps GTK from
        # starting. Video started twice then started GTK twice, and the second
        # time crashed or hung for good (SIGTERM did not end it). The demo has
        # to come up, without decorations, and end as usual.
        def gdk_on_x11(env, weston):
            env["GDK_BACKEND"] = "x11"

        def socket_by_path_without_runtime_folder(env, weston):
            env["WAYLAND_DISPLAY"] = os.path.join(env.pop("XDG_RUNTIME_DIR"), weston.SOCKET)

        cases = [("GDK_BACKEND=x11", gdk_on_x11, None),
                 ("WAYLAND_DISPLAY a path, no XDG_RUNTIME_DIR",
                  socket_by_path_without_runtime_folder, None),
                 ("ulimit -n 12", None, 12)]
        for name, environment, descriptors in cases:
            with self.subTest(name):
                weston = Weston(self, "headless-backend.so")
                demo = WaylandDemo(self, weston, weston.screenshot, environment, descriptors)
                self.assertPicture(demo.wait_for_streams())
                demo.process.send_signal(signal.SIGTERM)
                status, out, err = demo.finish()
                self.assertClean(status, err)
                self.assertEqual(out, NORMAL_START)

    def test_too_few_descriptors_for_a_window_is_said_and_ends_with_status_1(self):
        # Mesa's Wayland code crashes when it runs out of descriptors; the
        # program says what is missing instead.
        weston = Weston(self, "headless-backend.so")
        demo = WaylandDemo(self, weston, weston.screenshot, descriptors=8)
        status, out, err = demo.finish()
        self.assertEqual(status, 1, err)
        self.assertRegex(out, r"^Could not open the 640 x 480 OpenGL window: too few file "
                         r"descriptors free for a Wayland window: \d+ of the \d+ it needs "
                         r"\(ulimit -n\)\n$")

    def test_keys_through_the_compositor_switch_green_and_escape_quits(self):
        # weston's X11 backend takes the keys that reach its window on a private
        # Xvfb and hands them to the focused Wayland client. The window sits at
        # the screen's origin (no window manager), so the screen is the output.
        xvfb = Xvfb()
        self.addCleanup(xvfb.stop)
        x = display.Display(xvfb.name)
        self.addCleanup(x.close)

        def screenshot():
            return grab(x)

        def press(*keys):
            # No --window: a key sent to a window by name bypasses the server's
            # input path, and weston reads its keyboard from that path.
            subprocess.run(["xdotool", "key", *keys], env=dict(os.environ, DISPLAY=xvfb.name),
                           check=True, timeout=10)

        weston = Weston(self, "x11-backend.so", x_display=xvfb.name)
        demo = WaylandDemo(self, weston, screenshot)
        demo.press = press
        self.assertPicture(demo.wait_for_streams())
        # A program that went to the X server instead would look the same from here.
        titles = [window.get_wm_name() for window in x.screen().root.query_tree().children]
        self.assertNotIn(TITLE, titles, "the program opened an X window")
        self.assertGreenSwitchesOffAndOn(demo)
        press("Escape")
        status, out, err = demo.finish()
        self.assertClean(status, err)
        self.assertEqual(out, NORMAL_START + ALLOCATION_LINE)


def main():
    harness.configure(sys.argv[1], sys.argv[2])
    version = sdl2_version()
    if version < OLDEST_WORKING_SDL2:
        print(f"skipped: SDL {'.'.join(map(str, version))} is older than 2.30; its Wayland "
              "driver crashes on a compositor without a seat")
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__" and sys.argv[1:] == ["--list"]:
    list_cases(sys.modules[__name__])
elif __name__ == "__main__":
    main()
