#!/usr/bin/python3
"""End-to-end tests: the real program in a real window on a private Xvfb, driven
by X events and judged by what it prints, how it exits and what it shows.

Run by CTest with the program's path and the data folder as arguments:
    e2e_test.py PROGRAM DATA_DIR [unittest options]
"""
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
import Xlib.error
from Xlib import X, XK, Xutil, display, protocol

PROGRAM = None
DATA_DIR = None

WIDTH, HEIGHT = 640, 480
NORMAL_START = "loadTGA succeeded.\n" + "Memory allocation finished.\n" * 4
ALLOCATION_LINE = "Memory allocation finished.\n"


class Xvfb:
    """A virtual X server on a display number it chooses itself.

    -noreset: a fresh Xvfb otherwise resets when its last client disconnects,
    and SDL 1.2, which opens the display, closes it and opens it again, then
    finds no server about one start in six."""

    def __init__(self, screen=f"{WIDTH}x{HEIGHT}x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()

    def stop(self):
        end_server(self.process)


def end_server(process):
    """Ends a server started for a test: SIGTERM, then SIGKILL after 10 s (seen
    once on a heavily loaded machine, after the test itself had passed: the
    server still busy 10 s after SIGTERM)."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)


def drop_file_mode_override():
    """Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of this process's
    capability bounding set, so that the root program it then runs is held to
    file modes like any other user; run between fork and exec."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_capbset_drop, cap_dac_override, cap_dac_read_search = 24, 1, 2
    for capability in (cap_dac_override, cap_dac_read_search):
        if libc.prctl(pr_capbset_drop, capability, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_CAPBSET_DROP)")


def work_folder(test, files):
    """A temporary working directory holding the named files of the data folder."""
    workdir = tempfile.mkdtemp(prefix="corvane_e2e_")
    test.addCleanup(shutil.rmtree, workdir, True)
    for name in files:
        shutil.copy(os.path.join(DATA_DIR, name), workdir)
    return workdir


class Demo:
    """The program running in a folder of its own with the chosen data files.

    `prepare(workdir)` may add files of its own before the start; `stdout=None`
    starts the program with its standard output closed; `unprivileged` starts it
    without root's power to pass over file modes, when the tests run as root."""

    def __init__(self, test, files=("particleTGA.tga", "icon.bmp"), audio_driver="dummy",
                 prepare=None, stdout=subprocess.PIPE, unprivileged=False):
        self.workdir = work_folder(test, files)
        if prepare:
            prepare(self.workdir)
        self.xvfb = Xvfb()
        test.addCleanup(self.xvfb.stop)
        # The harness holds its own connection before the program starts, so the
        # server never sees its last client leave while the program connects.
        self.x = display.Display(self.xvfb.name)
        test.addCleanup(self.x.close)
        self.event_time = 0
        env = dict(os.environ, DISPLAY=self.xvfb.name)
        env.pop("SDL_AUDIODRIVER", None)
        if audio_driver:
            env["SDL_AUDIODRIVER"] = audio_driver
        closed = stdout is None
        before_exec = None
        if closed:
            before_exec = lambda: os.close(1)
        elif unprivileged and os.geteuid() == 0:
            before_exec = drop_file_mode_override
        self.process = subprocess.Popen(
            [PROGRAM], cwd=self.workdir, env=env, text=True,
            stdout=subprocess.DEVNULL if closed else stdout, stderr=subprocess.PIPE,
            preexec_fn=before_exec)
        test.addCleanup(self._kill)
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
                out, err = self.process.communicate()
                raise AssertionError(f"the program ended ({self.process.returncode}) before its "
                                     f"window appeared: {out!r} {err!r}")
            time.sleep(0.05)
        raise AssertionError(f"no window titled {title!r} appeared")

    def _next_event_time(self):
        """An X timestamp in milliseconds, later than every one sent before.

        SDL 1.2 takes a release followed by a press of the same key less than
        2 ms later for key repeat and drops both; all-zero timestamps made it
        drop real presses now and then."""
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        self.event_time = max(now, self.event_time + 10)
        return self.event_time

    def press(self, *keys):
        """Sends key presses (and releases) in one flush, so that they reach the
        program together, before its next event drain."""
        for key in keys:
            code = self.x.keysym_to_keycode(XK.string_to_keysym(key))
            for kind in (protocol.event.KeyPress, protocol.event.KeyRelease):
                event = kind(time=self._next_event_time(), root=self.x.screen().root,
                             window=self.window,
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

    def has_icon(self, timeout=5.0):
        """Whether the window gets an icon within `timeout` seconds: the classic
        SDL 1.2 gives it as an icon pixmap in WM_HINTS, SDL 2 as _NET_WM_ICON."""
        net_wm_icon = self.x.intern_atom("_NET_WM_ICON")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            hints = self.window.get_wm_hints()
            if hints and hints.flags & Xutil.IconPixmapHint:
                return True
            if self.window.get_full_property(net_wm_icon, X.AnyPropertyType):
                return True
            time.sleep(0.05)
        return False

    def screenshot(self):
        raw = self.x.screen().root.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF)
        return Image.frombytes("RGB", (WIDTH, HEIGHT), raw.data, "raw", "BGRX")

    def wait_for_screen(self, shows, timeout=10.0):
        return wait_for_screen(self.screenshot, shows, timeout)

    def finish(self, timeout=30):
        """Waits for the end; returns exit status, standard output, standard error."""
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err


def wait_for_screen(screenshot, shows, timeout=10.0, interval=0.02):
    """The first picture `screenshot()` takes for which `shows(image)` holds, taken
    every `interval` seconds; the last one taken if none does within `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        image = screenshot()
        if shows(image) or time.monotonic() > deadline:
            return image
        time.sleep(interval)


def region(image, left, bottom, right, top):
    """Pixels of the window area given in its own coordinates (origin bottom left)."""
    box = (left, HEIGHT - top, right, HEIGHT - bottom)
    return list(image.crop(box).getdata())


def lit(pixels, threshold=60):
    return [p for p in pixels if max(p) > threshold]


def mean(pixels):
    return tuple(sum(p[i] for p in pixels) / len(pixels) for i in range(3))


def streams_reached_their_areas(image):
    """Whether every stream lights its area below; how soon depends on the frame
    rate, which a loaded machine lowers."""
    return all(len(lit(region(image, *area))) >= 15 for area in (FIRE, DOWN_FIRE, BLUE, GREEN))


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
        image = demo.wait_for_screen(lambda i: not lit(region(i, 0, 100, 250, 300)))
        self.assertDark(image, (0, 100, 250, 300), "green stream switched off")
        self.assertAllStreams(image, green=False)

        demo.press("g")
        # The first frames of the new stream: it has only just left the left edge.
        image = demo.wait_for_screen(lambda i: len(lit(region(i, 0, 200, 80, 280))) >= 5)
        near = lit(region(image, 0, 200, 80, 280))
        self.assertGreaterEqual(len(near), 5, "green stream did not come back")
        self.assertDark(image, (130, 100, 250, 300), "green stream after a few frames")
        time.sleep(1.5)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))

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
        self.assertTrue(demo.has_icon(), "the window got no icon from icon.bmp")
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
        self.assertGreenSwitchesOffAndOn(demo)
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

    def test_closed_standard_output_loses_the_lines_only(self):
        # Started without descriptor 1, the program must not let its X connection
        # take that number: the lines would go into the connection and jam it.
        demo = Demo(self, stdout=None)
        self.assertEqual(os.readlink(f"/proc/{demo.process.pid}/fd/1"), "/dev/null")
        self.assertShowsStreamsThenQuits(demo, None)

    def test_lines_lost_on_a_full_disk_are_reported_at_exit(self):
        # The demo runs as before, `g` included; at its end it says, as
        # command-line tools do, that its lines did not reach standard output.
        with open("/dev/full", "w") as full:
            demo = Demo(self, stdout=full)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
        self.assertGreenSwitchesOffAndOn(demo)
        demo.press("Escape")
        status, _, err = demo.finish()
        self.assertEqual(status, 1, err)
        self.assertEqual(err.splitlines()[-1:],
                         ["particle-corvane: write error: No space left on device"], err)
        self.assertEqual(err.count("write error"), 1, err)

    def test_sprite_that_is_a_fifo_is_not_read(self):
        # Nobody writes to the FIFO: opening it the ordinary way would block for good.
        make_fifo = lambda workdir: os.mkfifo(os.path.join(workdir, "particleTGA.tga"))
        demo = Demo(self, files=("icon.bmp",), prepare=make_fifo)
        self.assertShowsStreamsThenQuits(demo, "Could not read file.\n" + ALLOCATION_LINE * 4)

    def test_icon_that_is_a_fifo_is_not_read(self):
        # As with the sprite: SDL's own open of a FIFO without a writer waits for good.
        make_fifo = lambda workdir: os.mkfifo(os.path.join(workdir, "icon.bmp"))
        demo = Demo(self, files=("particleTGA.tga",), prepare=make_fifo)
        self.assertShowsStreamsThenQuits(demo, NORMAL_START)

    def test_sprite_that_cannot_be_opened_is_not_called_missing(self):
        def unreadable_sprite(workdir):
            sprite = os.path.join(workdir, "particleTGA.tga")
            shutil.copy(os.path.join(DATA_DIR, "particleTGA.tga"), sprite)
            os.chmod(sprite, 0)
        demo = Demo(self, files=("icon.bmp",), prepare=unreadable_sprite, unprivileged=True)
        self.assertShowsStreamsThenQuits(demo, "Could not read file.\n" + ALLOCATION_LINE * 4)

    def test_output_nobody_reads_any_more_changes_nothing(self):
        # As with `particle-corvane | head -1`: the reader leaves after the first
        # line, and the line that `g` writes when green comes back once ended
        # the demo on the spot with SIGPIPE.
        demo = Demo(self)
        self.assertEqual(demo.process.stdout.readline(), "loadTGA succeeded.\n")
        demo.process.stdout.close()
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
        demo.press("g")  # off: nothing is written
        image = demo.wait_for_screen(lambda i: not lit(region(i, 0, 100, 250, 300)))
        self.assertDark(image, (0, 100, 250, 300), "green stream switched off")
        demo.press("g")  # on again, and the line goes nowhere
        image = demo.wait_for_screen(lambda i: len(lit(region(i, 0, 200, 80, 280))) >= 5)
        self.assertGreaterEqual(len(lit(region(image, 0, 200, 80, 280))), 5, "green is not back")
        time.sleep(0.5)
        self.assertIsNone(demo.process.poll(), "the demo ended")
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
        demo.press("Escape")
        self.assertEqual(demo.process.wait(timeout=30), 0)
        self.assertClean(0, demo.process.stderr.read())

    def test_sprite_larger_than_opengl_takes_is_refused_before_it_is_read(self):
        # A sparse file that really holds every pixel of a 16385 x 16384 x 32-bit
        # image: only OpenGL's largest texture side (16384 here) can refuse it,
        # and that must happen before a gigabyte is reserved for it.
        baseline = Demo(self)
        time.sleep(1.5)
        baseline_peak = peak_resident_kib(baseline.process.pid)
        self.assertQuitsCleanly(baseline, NORMAL_START)

        demo = Demo(self, files=("icon.bmp",),
                    prepare=lambda workdir: write_sparse_tga(workdir, 16385, 16384, 32))
        time.sleep(1.5)
        peak = peak_resident_kib(demo.process.pid)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
        self.assertQuitsCleanly(demo, "Unsupported image size.\n" + ALLOCATION_LINE * 4)
        print(f"peak resident size {peak} KiB, {baseline_peak} KiB with the usual sprite",
              file=sys.stderr)
        self.assertLess(peak - baseline_peak, 256 * 1024, "KiB more than with the usual sprite")


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for process {pid}")


def resident_kib(pid):
    return status_kib(pid, "VmRSS")


def peak_resident_kib(pid):
    return status_kib(pid, "VmHWM")


def write_sparse_tga(workdir, width, height, depth):
    """The sprite file with a header declaring the size and all its pixel bytes,
    as a hole that takes no disk space."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack(
        "<HHBB", width, height, depth, 0)
    with open(os.path.join(workdir, "particleTGA.tga"), "wb") as sprite:
        sprite.write(header)
        sprite.truncate(len(header) + width * height * depth // 8)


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
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
        demo.press("Escape")
        status, out, err = demo.finish(timeout=120)

        third = self.SECONDS / 3
        middle = max(kib for t, kib in samples if third <= t < 2 * third)
        last = max(kib for t, kib in samples if t >= 2 * third)
        print(f"{presses} presses; resident size {after_first_second} KiB after the first "
              f"second, at most {middle} KiB in the middle third, {last} KiB in the last",
              file=sys.stderr)
        self.assertClean(status, err)
        # Every press counts: one that went missing would shift green's state and
        # the count of lines, and that is what the test is to see.
        self.assertEqual(out, NORMAL_START + ALLOCATION_LINE * (presses // 2),
                         f"{presses} presses of g sent")
        self.assertLessEqual(last - middle, self.RESIDENT_MARGIN_KIB)


SDL_IMPLEMENTATION = os.environ.get("CORVANE_SDL_IMPLEMENTATION", "classic")
WINDOW_LINE = r"^Could not open the 640 x 480 OpenGL window: \S.*$"


def free_display_number():
    """A display number with no X server behind it."""
    for number in range(400, 600):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise AssertionError("no free display number")


class NoDisplayTest(unittest.TestCase):
    """Starts where no window can be had: one line saying why, status 1, at once."""

    def start(self, **env_changes):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY")}
        env["SDL_AUDIODRIVER"] = "dummy"
        for name, value in env_changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        workdir = work_folder(self, ("particleTGA.tga", "icon.bmp"))
        return subprocess.Popen([PROGRAM], cwd=workdir, env=env, text=True,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def assertSaysWhy(self, **env_changes):
        started = time.monotonic()
        process = self.start(**env_changes)
        out, err = process.communicate(timeout=10)
        elapsed = time.monotonic() - started
        self.assertEqual(process.returncode, 1, f"{out!r} {err!r}")
        self.assertRegex(out, WINDOW_LINE)
        self.assertEqual(len(out.splitlines()), 1, out)
        print(f"{env_changes}: {out.strip()!r}, status 1 after {elapsed:.3f} s", file=sys.stderr)

    def test_says_why_and_exits_non_zero(self):
        # With no driver asked for, a driver that shows nobody a window (SDL 2's
        # offscreen, SDL 1.2's text mode, which needs TERM) is no way to run.
        for term in ("xterm", None):
            with self.subTest(TERM=term):
                self.assertSaysWhy(TERM=term)

    def test_sdl_that_cannot_start_says_why(self):
        # The driver named, but no server on the display: SDL itself fails to start.
        self.assertSaysWhy(SDL_VIDEODRIVER="x11", DISPLAY=f":{free_display_number()}")

    def test_gl_driver_that_cannot_be_loaded_says_why(self):
        # Without a driver of its own Mesa asks the X server for an indirect
        # context, which the server refuses with an X error; Xlib's default
        # handler once ended the program before it could say why. Forcing
        # indirect rendering takes that road on every Mesa (a driver path that
        # leads nowhere no longer does: newer Mesas do not look the software
        # rasteriser up there).
        xvfb = Xvfb()
        self.addCleanup(xvfb.stop)
        self.assertSaysWhy(DISPLAY=xvfb.name, LIBGL_ALWAYS_INDIRECT="1")

    def test_a_driver_the_user_chose_is_honoured(self):
        if SDL_IMPLEMENTATION != "compat":
            # SDL 1.2 has no such driver; it must not fall back to another one.
            self.assertSaysWhy(SDL_VIDEODRIVER="offscreen")
            return
        process = self.start(SDL_VIDEODRIVER="offscreen")
        time.sleep(2.0)
        self.assertIsNone(process.poll(), "the program ended on its own")
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(out, NORMAL_START)


def list_cases(module):
    """Every test of `module` as Class.method, one a line, for CTest."""
    def walk(suite):
        for item in suite:
            if isinstance(item, unittest.TestSuite):
                yield from walk(item)
            else:
                yield f"{type(item).__name__}.{item._testMethodName}"
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
    print("\n".join(walk(suite)))


if __name__ == "__main__" and sys.argv[1:] == ["--list"]:
    list_cases(sys.modules[__name__])
elif __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    DATA_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
