#!/usr/bin/python3
"""End-to-end tests of the Windows build: the program of the zip, run under wine
in a real window on a private Xvfb, driven by X events and judged by its exit
status, the lines it leaves in stdout.txt beside it and what it shows.

    wine_e2e.py ZIP [unittest options]   the cases below
    wine_e2e.py --runs N ZIP             N start, g, g, Escape runs in a row
    wine_e2e.py --list                   the cases, one a line, for CTest

ZIP is the Windows zip. It is unpacked into a temporary folder, and the runs
use the program in its folder there, as a double-click would. The wine prefix is
windows/wine.sh's, or CORVANE_WINEPREFIX; its wine server is ended after each
run, so use a prefix no other program is using.
"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import e2e_test as desktop  # noqa: E402  the desktop tests' X driving and screen checks
from e2e_test import ALLOCATION_LINE, NORMAL_START, HEIGHT, WIDTH, lit, region  # noqa: E402
from Xlib import display  # noqa: E402

WINE = os.path.join(HERE, "wine.sh")
PROGRAM = "particle-corvane.exe"
ZIP = None
TREE = None  # the zip's one folder, unpacked
OBJDUMP = "x86_64-w64-mingw32-objdump"
ZIP_FILES = {"particle-corvane.exe", "SDL.dll", "particleTGA.tga", "icon.bmp", "README.txt",
             "LICENSE.txt", "SDL-LICENSE.txt"}
# Windows' own libraries: everything else the program needs must be in the zip.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "opengl32.dll",
               "advapi32.dll", "shell32.dll", "winmm.dll"}


def wine_env(**extra):
    return dict(os.environ, **extra)


def end_wine():
    """Ends the prefix's wine server and whatever still runs in it, so that the
    next run starts on its own display with nothing left over."""
    subprocess.run([WINE, "wineserver", "-k"], env=wine_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


class WineDemo(desktop.Demo):
    """The program started under wine from `folder`, with `cwd` as its working
    folder (the program's own one, as a double-click starts it, unless given)."""

    def __init__(self, test, folder, cwd=None):
        self.folder = folder
        self.stdout_txt = os.path.join(folder, "stdout.txt")
        if os.path.exists(self.stdout_txt):
            os.remove(self.stdout_txt)
        # A screen larger than the window: wine places the window's frame at the
        # top left and the 640 x 480 client area inside it.
        self.xvfb = desktop.Xvfb("1024x768x24")
        test.addCleanup(self.xvfb.stop)
        test.addCleanup(end_wine)
        self.x = display.Display(self.xvfb.name)
        test.addCleanup(self.x.close)
        self.event_time = 0
        self.process = subprocess.Popen(
            [WINE, os.path.join(folder, PROGRAM)], cwd=cwd or folder,
            env=wine_env(DISPLAY=self.xvfb.name), text=True,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        test.addCleanup(self._kill)
        # A first start in a new prefix has taken 10 s before the window showed.
        self.window = self._find_window("Particle Corvane", timeout=60)
        self.client = self._client_area()

    def _client_area(self):
        """Where the 640 x 480 client area (wine's child of the frame) is on the
        screen: the frame around it is wine's own."""
        root = self.x.screen().root
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            for child in self.window.query_tree().children:
                geometry = child.get_geometry()
                if (geometry.width, geometry.height) == (WIDTH, HEIGHT):
                    origin = root.translate_coords(child, 0, 0)
                    return origin.x, origin.y
            time.sleep(0.05)
        raise AssertionError("the window has no 640 x 480 client area")

    def screenshot(self):
        from PIL import Image
        x, y = self.client
        raw = self.x.screen().root.get_image(x, y, WIDTH, HEIGHT, 2, 0xFFFFFFFF)  # ZPixmap
        return Image.frombytes("RGB", (WIDTH, HEIGHT), raw.data, "raw", "BGRX")

    def finish(self, timeout=60):
        """Waits for the end; returns the exit status, stdout.txt as written (with
        its CR LF line ends) and wine's standard error."""
        _, err = self.process.communicate(timeout=timeout)
        written = None
        if os.path.exists(self.stdout_txt):
            with open(self.stdout_txt, "rb") as file:
                written = file.read().decode()
        return self.process.returncode, written, err


def crlf(text):
    return text.replace("\n", "\r\n")


def green_off_and_on(test, demo):
    """Presses g twice and checks the screen after each: the green stream gone
    (the others still there), then coming back from the left edge."""
    test.assertAllStreams(demo.wait_for_screen(desktop.streams_reached_their_areas, timeout=30))
    demo.press("g")
    image = demo.wait_for_screen(lambda i: not lit(region(i, 0, 100, 250, 300)), timeout=20)
    test.assertDark(image, (0, 100, 250, 300), "green stream switched off")
    test.assertAllStreams(image, green=False)
    demo.press("g")
    image = demo.wait_for_screen(lambda i: len(lit(region(i, *desktop.GREEN))) >= 15, timeout=20)
    test.assertAllStreams(image)


class WineDemoTest(desktop.DemoAssertions):
    def test_window_streams_and_escape_with_the_lines_beside_the_program(self):
        demo = WineDemo(self, TREE)
        self.assertEqual(demo.window.get_wm_name(), "Particle Corvane")
        self.assertAllStreams(demo.wait_for_screen(desktop.streams_reached_their_areas, timeout=30))
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(written, crlf(NORMAL_START))

    def test_g_switches_green_off_and_on(self):
        demo = WineDemo(self, TREE)
        green_off_and_on(self, demo)
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(written, crlf(NORMAL_START + ALLOCATION_LINE))

    def test_missing_sprite_draws_plain_squares(self):
        # The program in one folder, started in another that has only the icon:
        # the sprite is looked for in the working folder, the lines go beside
        # the program.
        program_folder = tempfile.mkdtemp(prefix="corvane_wine_")
        work_folder = tempfile.mkdtemp(prefix="corvane_wine_cwd_")
        for folder in (program_folder, work_folder):
            self.addCleanup(shutil.rmtree, folder, True)
        for name in (PROGRAM, "SDL.dll"):
            shutil.copy(os.path.join(TREE, name), program_folder)
        shutil.copy(os.path.join(TREE, "icon.bmp"), work_folder)
        demo = WineDemo(self, program_folder, cwd=work_folder)
        self.assertAllStreams(demo.wait_for_screen(desktop.streams_reached_their_areas, timeout=30))
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(written, crlf("File does not exist.\n" + ALLOCATION_LINE * 4))
        self.assertEqual(os.listdir(work_folder), ["icon.bmp"])


class ZipTest(unittest.TestCase):
    def test_one_folder_with_the_program_its_library_data_and_licences(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
        top = os.path.basename(ZIP)[:-len(".zip")]
        self.assertEqual(sorted(names), sorted(f"{top}/{name}" for name in ZIP_FILES))
        with open(os.path.join(TREE, "README.txt"), "rb") as file:
            readme = file.read().decode()
        for needed in ("stdout.txt", "Escape", "apt-get source libsdl1.2", "\r\n"):
            self.assertIn(needed, readme)

    def test_program_needs_only_sdl_and_windows_libraries(self):
        dump = subprocess.run([OBJDUMP, "-p", os.path.join(TREE, PROGRAM)], check=True,
                              capture_output=True, text=True).stdout
        imported = {line.split(":", 1)[1].strip().lower()
                    for line in dump.splitlines() if "DLL Name:" in line}
        self.assertIn("sdl.dll", imported)
        self.assertLessEqual(imported - {"sdl.dll"}, SYSTEM_DLLS)


def unpack(zip_path):
    """The zip's contents in a temporary folder; its one top folder."""
    folder = tempfile.mkdtemp(prefix="corvane_zip_")
    atexit.register(shutil.rmtree, folder, True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(folder)
    entries = os.listdir(folder)
    if len(entries) != 1:
        sys.exit(f"{zip_path} holds {entries}, not one folder")
    return os.path.join(folder, entries[0])


def repeated_runs(count):
    """The g case `count` times in a row; prints and returns how many passed."""
    passed = 0
    for run in range(1, count + 1):
        case = WineDemoTest("test_g_switches_green_off_and_on")
        result = unittest.TestResult()
        started = time.monotonic()
        case.run(result)
        problems = result.failures + result.errors
        passed += not problems
        verdict = "passed" if not problems else "FAILED: " + problems[0][1].strip().splitlines()[-1]
        print(f"run {run}: {verdict} ({time.monotonic() - started:.1f} s)", flush=True)
    print(f"{passed} passed, {count - passed} failed")
    return passed == count


def prepare_prefix():
    """Makes the wine prefix before the first run, so that no window search
    waits for it."""
    subprocess.run([WINE, "wineboot"], env=wine_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    end_wine()


if __name__ == "__main__" and sys.argv[1:] == ["--list"]:
    desktop.list_cases(sys.modules[__name__])
elif __name__ == "__main__":
    arguments = sys.argv[1:]
    runs = None
    if arguments[:1] == ["--runs"]:
        runs = int(arguments[1])
        arguments = arguments[2:]
    ZIP = os.path.abspath(arguments[0])
    TREE = unpack(ZIP)
    named = arguments[1:]
    if runs is not None or not named or any(n.startswith("WineDemoTest") for n in named):
        prepare_prefix()
    if runs is not None:
        sys.exit(0 if repeated_runs(runs) else 1)
    unittest.main(argv=[sys.argv[0]] + arguments[1:], verbosity=2)
