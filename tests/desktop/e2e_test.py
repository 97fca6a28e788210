#!/usr/bin/python3
"""End-to-end tests: the real program in a real window on a private Xvfb, driven
by X events and judged by what it prints, how it exits and what it shows.

Run by CTest with the program's path and the data folder as arguments, and
tests/support on PYTHONPATH (the harness, corvane_harness):
    e2e_test.py PROGRAM DATA_DIR [unittest options]
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

from corvane_harness import demo as harness
from corvane_harness.assertions import DemoAssertions, green_is_off, green_left_the_edge
from corvane_harness.cases import list_cases
from corvane_harness.demo import Demo, work_folder
from corvane_harness.expectations import (ALLOCATION_LINE, ALLOCATIONS, GREEN_EDGE_AREA,
                                          GREEN_EDGE_LIT_PIXELS, GREEN_OFF_AREA, HEIGHT,
                                          NO_WINDOW_LINE, NORMAL_START, SPRITE_MISSING,
                                          SPRITE_TOO_LARGE, SPRITE_UNREADABLE, WIDTH)
from corvane_harness.expectations import TITLE
from corvane_harness.program import XProgram
from Xlib import display
from corvane_harness.memory import peak_resident_kib, resident_kib
from corvane_harness.screen import lit, region, streams_reached_their_areas
from corvane_harness.servers import Xvfb, free_display_number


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
        self.assertShowsStreamsThenQuits(demo, SPRITE_MISSING + ALLOCATIONS)

    def test_g_switches_green_off_and_on(self):
        demo = Demo(self)
        # Every stream out first: a program slow to draw its first frames (under
        # an emulator, on a loaded machine) would otherwise show green "off"
        # on a screen where nothing is drawn yet.
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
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
        self.assertShowsStreamsThenQuits(demo, SPRITE_UNREADABLE + ALLOCATIONS)

    def test_icon_that_is_a_fifo_is_not_read(self):
        # As with the sprite: SDL's own open of a FIFO without a writer waits for good.
        make_fifo = lambda workdir: os.mkfifo(os.path.join(workdir, "icon.bmp"))
        demo = Demo(self, files=("particleTGA.tga",), prepare=make_fifo)
        self.assertShowsStreamsThenQuits(demo, NORMAL_START)

    def test_sprite_that_cannot_be_opened_is_not_called_missing(self):
        def unreadable_sprite(workdir):
            sprite = os.path.join(workdir, "particleTGA.tga")
            shutil.copy(os.path.join(harness.data_dir, "particleTGA.tga"), sprite)
            os.chmod(sprite, 0)
        demo = Demo(self, files=("icon.bmp",), prepare=unreadable_sprite, unprivileged=True)
        self.assertShowsStreamsThenQuits(demo, SPRITE_UNREADABLE + ALLOCATIONS)

    def test_output_nobody_reads_any_more_changes_nothing(self):
        # As with `particle-corvane | head -1`: the reader leaves after the first
        # line, and the line that `g` writes when green comes back once ended
        # the demo on the spot with SIGPIPE.
        demo = Demo(self)
        self.assertEqual(demo.process.stdout.readline(), "loadTGA succeeded.\n")
        demo.process.stdout.close()
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas))
        demo.press("g")  # off: nothing is written
        image = demo.wait_for_screen(green_is_off)
        self.assertDark(image, GREEN_OFF_AREA, "green stream switched off")
        demo.press("g")  # on again, and the line goes nowhere
        image = demo.wait_for_screen(green_left_the_edge)
        self.assertGreaterEqual(len(lit(region(image, *GREEN_EDGE_AREA))), GREEN_EDGE_LIT_PIXELS,
                                "green is not back")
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
        self.assertQuitsCleanly(demo, SPRITE_TOO_LARGE + ALLOCATIONS)
        print(f"peak resident size {peak} KiB, {baseline_peak} KiB with the usual sprite",
              file=sys.stderr)
        self.assertLess(peak - baseline_peak, 256 * 1024, "KiB more than with the usual sprite")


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
        return subprocess.Popen([harness.program], cwd=workdir, env=env, text=True,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def assertSaysWhy(self, **env_changes):
        started = time.monotonic()
        process = self.start(**env_changes)
        out, err = process.communicate(timeout=10)
        elapsed = time.monotonic() - started
        self.assertEqual(process.returncode, 1, f"{out!r} {err!r}")
        self.assertRegex(out, NO_WINDOW_LINE)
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


class FatalSignalTest(unittest.TestCase):
    """A signal that ends a program with a core ends the demo the same way,
    killed by that signal (status 128+N from a shell, a core where cores are
    enabled), at once, wherever the demo is when it lands.

    The classic SDL 1.2's own handler for these signals shut SDL down inside
    the signal; landing during an X call, which holds the display's lock, it
    waited for that lock for good, and the demo froze. Each run starts with the
    signals at their default actions, whatever this runner was started with (a
    background job ignores SIGQUIT), and without cores: a few hundred MB each.
    In the sanitized build AddressSanitizer would take SIGSEGV, SIGBUS and
    SIGFPE and end the program with its own report and status instead; it is
    told to leave them, so that what is seen is what the demo does with them."""

    SIGNALS = (signal.SIGSEGV, signal.SIGQUIT, signal.SIGBUS, signal.SIGFPE, signal.SIGABRT)
    RUNS = int(os.environ.get("CORVANE_FATAL_SIGNAL_RUNS", "3"))
    # Seconds after the window appears, varied so that the signal lands at
    # different points of a frame.
    DELAYS = (0.0, 0.35, 0.8, 0.15)
    ENDS_WITHIN = 15  # seconds: a demo still running then has frozen

    def setUp(self):
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.x = display.Display(self.xvfb.name)
        self.addCleanup(self.x.close)
        self.workdir = work_folder(self, ("particleTGA.tga", "icon.bmp"))

    def start(self):
        def defaults_and_no_core():
            for number in self.SIGNALS:
                signal.signal(number, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        env = dict(os.environ, DISPLAY=self.xvfb.name, SDL_AUDIODRIVER="dummy")
        leave_signals = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"
        env["ASAN_OPTIONS"] = ":".join(filter(None, (env.get("ASAN_OPTIONS"), leave_signals)))
        process = subprocess.Popen([harness.program], cwd=self.workdir, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, preexec_fn=defaults_and_no_core)
        return XProgram(self, self.x, process, TITLE)

    def assertKilledBy(self, demo, number):
        try:
            _, err = demo.process.communicate(timeout=self.ENDS_WITHIN)
        except subprocess.TimeoutExpired:
            # Gone before the next run, whose window would otherwise be taken for its.
            demo.process.kill()
            demo.process.communicate()
            self.fail(f"still running {self.ENDS_WITHIN} s after {number.name}: frozen")
        self.assertEqual(demo.process.returncode, -number,
                         f"not killed by {number.name}: {err.decode(errors='replace')!r}")

    def test_fatal_signal_ends_the_demo_killed_by_it(self):
        for number in self.SIGNALS:
            for run in range(self.RUNS):
                with self.subTest(signal=number.name, run=run):
                    demo = self.start()
                    time.sleep(self.DELAYS[run % len(self.DELAYS)])
                    demo.process.send_signal(number)
                    self.assertKilledBy(demo, number)

    def test_fatal_signal_while_the_demo_waits_on_its_x_server(self):
        # The X server stopped, the demo soon waits in an X call for its reply,
        # holding the display's lock: where the classic SDL's handler froze it
        # every time. The server goes on again once the signal is sent.
        server = self.xvfb.process
        for number in self.SIGNALS:
            with self.subTest(signal=number.name):
                demo = self.start()
                server.send_signal(signal.SIGSTOP)
                self.addCleanup(server.send_signal, signal.SIGCONT)
                wait_until_asleep(demo.process.pid)
                demo.process.send_signal(number)
                server.send_signal(signal.SIGCONT)
                self.assertKilledBy(demo, number)


def wait_until_asleep(pid, timeout=10.0):
    """Returns once the main thread of process `pid` has stayed asleep, not
    woken once, over a tenth of a second (each frame of the demo wakes it from
    its pause between frames), or after `timeout` seconds."""
    def sample():
        with open(f"/proc/{pid}/task/{pid}/status") as status:
            fields = dict(line.split(":", 1) for line in status)
        return fields["State"].split()[0], fields["voluntary_ctxt_switches"].strip()
    deadline = time.monotonic() + timeout
    before = sample()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = sample()
        if now[0] == "S" and now == before:
            return
        before = now


if __name__ == "__main__" and sys.argv[1:] == ["--list"]:
    list_cases(sys.modules[__name__])
elif __name__ == "__main__":
    harness.configure(sys.argv[1], sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
