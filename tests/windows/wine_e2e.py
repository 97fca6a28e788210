#!/usr/bin/python3
"""End-to-end tests of the Windows build: the zip's files and the program's
resources; the program of the zip, and the one the installer installs, run
under wine in a real window on a private Xvfb, driven by X events and judged by
its exit status, the lines it leaves in stdout.txt beside it (or in the
per-user folder) and what it shows; its answers on a console and in a message
box. The harness (tests/support/corvane_harness, on PYTHONPATH) holds the wine
driving (its wine module) and the screen checks the desktop tests use too.

    wine_e2e.py ZIP [unittest options]   the cases below
    wine_e2e.py --runs N ZIP             N start, g, g, Escape runs in a row
    wine_e2e.py --runs N --installed ZIP the same with the program the installer
                                         installs (CORVANE_WINDOWS_INSTALLER names
                                         it), uninstalled afterwards
    wine_e2e.py --list                   the cases, one a line, for CTest

ZIP is the Windows zip. It is unpacked into a temporary folder, and the runs
use the program in its folder there, as a double-click would. The wine prefix is
windows/wine.sh's, or CORVANE_WINEPREFIX; its wine server is ended after each
run, so use a prefix no other program is using.
"""
import atexit
import getpass
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from unittest import mock

from PIL import Image
from Xlib import display

from corvane_harness.assertions import DemoAssertions, green_is_off
from corvane_harness.cases import list_cases
from corvane_harness.expectations import (ALLOCATION_LINE, ALLOCATIONS, GREEN, GREEN_OFF_AREA,
                                          NORMAL_START, SPRITE_MISSING, STREAM_LIT_PIXELS,
                                          TITLE)
from corvane_harness.program import XProgram
from corvane_harness.screen import lit, region, streams_reached_their_areas
from corvane_harness.servers import Xvfb
from corvane_harness.wine import (PROGRAM, WINE, WineDemo, crlf, end_wine, launch,
                                  local_app_data, prefix_files, prepare_prefix, read_text,
                                  registry_values, run_on_console, settle_wine, unpack,
                                  version_strings, wine_env, wine_prefix, wine_run, wine_wait,
                                  window_icons)

ZIP = None
TREE = None  # the zip's one folder, unpacked
OBJDUMP = "x86_64-w64-mingw32-objdump"
ZIP_FILES = {"particle-corvane.exe", "SDL.dll", "particleTGA.tga", "icon.bmp", "README.txt",
             "LICENSE.txt", "SDL-LICENSE.txt"}
# Windows' own libraries: everything else the program needs must be in the zip.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "opengl32.dll",
               "advapi32.dll", "shell32.dll", "winmm.dll"}


def green_off_on_and_escape(test, demo):
    """Presses g twice and checks the screen after each: the green stream gone
    (the others still there), then coming back from the left edge. Then Escape:
    status 0 and the lines of a start and one switch on, with Windows line ends."""
    test.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas, timeout=30))
    demo.press("g")
    image = demo.wait_for_screen(green_is_off, timeout=20)
    test.assertDark(image, GREEN_OFF_AREA, "green stream switched off")
    test.assertAllStreams(image, green=False)
    demo.press("g")
    image = demo.wait_for_screen(lambda i: len(lit(region(i, *GREEN))) >= STREAM_LIT_PIXELS,
                                 timeout=20)
    test.assertAllStreams(image)
    demo.press("Escape")
    status, written, err = demo.finish()
    test.assertEqual(status, 0, err)
    test.assertEqual(written, crlf(NORMAL_START + ALLOCATION_LINE))


class WineDemoTest(DemoAssertions):
    def assertRunsWithItsFiles(self, demo):
        """The title, the four streams, icon.bmp as the window icon; Escape
        ends it with status 0 and the lines of a start beside the program."""
        self.assertEqual(demo.window.get_wm_name(), TITLE)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas, timeout=30))
        self.assertLess(icon_difference(demo), ICON_DIFFERENCE, "the window icon is not icon.bmp")
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(written, crlf(NORMAL_START))

    def test_window_icon_streams_and_escape_with_the_lines_beside_the_program(self):
        self.assertRunsWithItsFiles(WineDemo(self, TREE))

    def test_g_switches_green_off_and_on(self):
        demo = WineDemo(self, TREE)
        green_off_on_and_escape(self, demo)

    def test_missing_sprite_draws_plain_squares(self):
        # The program without its sprite, started in a folder that has the
        # sprite and the icon: the files are looked for beside the program
        # only, and the lines go there too.
        program_folder = scratch_folder(self)
        work_folder = scratch_folder(self)
        for name in (PROGRAM, "SDL.dll"):
            shutil.copy(os.path.join(TREE, name), program_folder)
        for name in ("particleTGA.tga", "icon.bmp"):
            shutil.copy(os.path.join(TREE, name), work_folder)
        demo = WineDemo(self, program_folder, cwd=work_folder)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas, timeout=30))
        self.assertGreater(icon_difference(demo), ICON_DIFFERENCE, "the working folder's icon")
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(written, crlf(SPRITE_MISSING + ALLOCATIONS))
        self.assertEqual(sorted(os.listdir(work_folder)), ["icon.bmp", "particleTGA.tga"])

    def test_started_from_another_folder_finds_its_files_beside_it(self):
        # As from a command prompt in another folder by the full path, or by
        # `start`: sprite and icon come from the program's folder.
        work_folder = scratch_folder(self)
        self.assertRunsWithItsFiles(WineDemo(self, TREE, cwd=work_folder))
        self.assertEqual(os.listdir(work_folder), [])

    def test_started_without_standard_handles_keeps_the_lines(self):
        # As Explorer, a shortcut or `start` start it: no console, no pipes.
        folder = scratch_folder(self)
        copy_program(folder)
        self.assertEqual(run_to_escape(self, folder, without_handles=True), crlf(NORMAL_START))


def scratch_folder(test):
    folder = tempfile.mkdtemp(prefix="corvane_wine_")
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def copy_program(folder):
    """The zip's files in `folder`, which is made with its parents."""
    os.makedirs(folder, exist_ok=True)
    for name in ZIP_FILES:
        shutil.copy(os.path.join(TREE, name), folder)


def user_output_folder():
    return os.path.join(local_app_data(), "Particle Corvane")


PLANTED = "a file of the user's own\r\n"


def run_to_escape(test, folder, **options):
    """Starts the program in `folder`, waits for the four streams, ends it with
    Escape; returns its stdout.txt beside it (None when there is none)."""
    demo = WineDemo(test, folder, **options)
    test.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas, timeout=30))
    demo.press("Escape")
    status, written, err = demo.finish()
    test.assertEqual(status, 0, err)
    return written


class OutputPlacementTest(DemoAssertions):
    """The lines land beside the program whatever its folder is called and
    however long its path is; where that folder cannot be written, in the
    per-user folder; never in another folder."""

    def test_folder_named_outside_the_ansi_code_page(self):
        folder = os.path.join(scratch_folder(self), "Частицы 粒子 Ελληνικά")
        copy_program(folder)
        self.assertEqual(run_to_escape(self, folder), crlf(NORMAL_START))

    def test_folder_path_longer_than_260_characters_writes_no_ancestor(self):
        top = folder = scratch_folder(self)
        planted = []
        while len("Z:" + folder + "\\" + PROGRAM) <= 300:
            planted.append(os.path.join(folder, "stdout.txt"))
            with open(planted[-1], "wb") as file:
                file.write(PLANTED.encode())
            folder = os.path.join(folder, "a folder with quite a long name")
            os.mkdir(folder)
        copy_program(folder)
        written = run_to_escape(self, folder)
        ancestors_files = [os.path.join(where, name) for where, _, names in os.walk(top)
                           if where != folder for name in names]
        self.assertEqual(sorted(ancestors_files), sorted(planted))
        for path in planted:
            self.assertEqual(read_text(path), PLANTED, path)
        # wine cannot start a program in so long a folder and starts it in its
        # Windows folder, without the sprite: only the allocations are sure.
        self.assertIsNotNone(written, "no stdout.txt beside the program")
        self.assertTrue(written.endswith(crlf(ALLOCATIONS)), written)

    def test_sdl_stdio_redirect_0_keeps_the_lines_on_the_console_without_icon_bmp_too(self):
        # Two things one run shows: the lines stay on the pipe the program was
        # started with, and without icon.bmp the window keeps a default icon
        # (the check that the icon found with icon.bmp is not that one).
        folder = scratch_folder(self)
        copy_program(folder)
        os.remove(os.path.join(folder, "icon.bmp"))
        demo = WineDemo(self, folder, SDL_STDIO_REDIRECT="0")
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas, timeout=30))
        self.assertGreater(icon_difference(demo), ICON_DIFFERENCE, "icon.bmp's picture without it")
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(demo.out.replace("\r\n", "\n"), NORMAL_START)
        self.assertIsNone(written)

    def assertLinesInUserFolder(self, folder, **options):
        shutil.rmtree(user_output_folder(), True)
        self.addCleanup(shutil.rmtree, user_output_folder(), True)
        written = run_to_escape(self, folder, unprivileged=True, **options)
        self.assertEqual(read_text(os.path.join(user_output_folder(), "stdout.txt")),
                         crlf(NORMAL_START))
        self.assertFalse(os.path.exists(os.path.join(user_output_folder(), "stderr.txt")))
        return written

    def test_unwritable_folder_sends_the_lines_to_the_per_user_folder(self):
        # As a person without the right to write there (the program runs
        # without root's power over file modes).
        folder = os.path.join(scratch_folder(self), "read-only")
        copy_program(folder)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        self.assertIsNone(self.assertLinesInUserFolder(folder))

    def test_second_instance_leaves_the_first_ones_lines(self):
        # The first has switched green off and on (one more line) when the
        # second starts in the same folder: the second writes to the per-user
        # folder instead.
        shutil.rmtree(user_output_folder(), True)
        self.addCleanup(shutil.rmtree, user_output_folder(), True)
        folder = scratch_folder(self)
        copy_program(folder)
        first = WineDemo(self, folder)
        self.assertAllStreams(first.wait_for_screen(streams_reached_their_areas, timeout=30))
        first.press("g")
        first.wait_for_screen(green_is_off, timeout=20)
        first.press("g")
        first.wait_for_screen(lambda i: len(lit(region(i, *GREEN))) >= STREAM_LIT_PIXELS,
                              timeout=20)
        second = WineDemo(self, folder, keep_stdout_txt=True)
        self.assertAllStreams(second.wait_for_screen(streams_reached_their_areas, timeout=30))
        for demo in (second, first):
            demo.press("Escape")
            status, _, err = demo.finish()
            self.assertEqual(status, 0, err)
        self.assertEqual(read_text(os.path.join(folder, "stdout.txt")),
                         crlf(NORMAL_START + ALLOCATION_LINE))
        self.assertEqual(read_text(os.path.join(user_output_folder(), "stdout.txt")),
                         crlf(NORMAL_START))

    def test_planted_link_is_left_alone(self):
        # A stdout.txt that is a symbolic or hard link to a file of the user's:
        # neither it nor its target is written; the lines go to the per-user
        # folder.
        for kind, plant in (("symbolic", os.symlink), ("hard", os.link)):
            with self.subTest(link=kind):
                folder = scratch_folder(self)
                copy_program(folder)
                target = os.path.join(scratch_folder(self), "letter.txt")
                with open(target, "wb") as file:
                    file.write(PLANTED.encode())
                plant(target, os.path.join(folder, "stdout.txt"))
                self.assertLinesInUserFolder(folder, keep_stdout_txt=True)
                self.assertEqual(read_text(target), PLANTED)
                end_wine()

    def test_read_only_stdout_txt_sends_the_lines_to_the_per_user_folder(self):
        folder = scratch_folder(self)
        copy_program(folder)
        with open(os.path.join(folder, "stdout.txt"), "wb") as file:
            file.write(PLANTED.encode())
        os.chmod(os.path.join(folder, "stdout.txt"), 0o444)
        self.assertEqual(self.assertLinesInUserFolder(folder, keep_stdout_txt=True), PLANTED)


    def test_linked_per_user_folder_is_left_alone(self):
        # %LOCALAPPDATA%\\Particle Corvane a symbolic link to a folder of the
        # user's, and the program's folder not writable: neither is written,
        # and the lines stay on the pipe the program was started with.
        folder = os.path.join(scratch_folder(self), "read-only")
        copy_program(folder)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        target = self.link_per_user_folder()
        demo = WineDemo(self, folder, unprivileged=True)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas, timeout=30))
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertIsNone(written)
        self.assertEqual(demo.out.replace("\r\n", "\n"), NORMAL_START)
        self.assertEqual(os.listdir(target), ["stdout.txt"])
        self.assertEqual(read_text(os.path.join(target, "stdout.txt")), PLANTED)

    def link_per_user_folder(self):
        """The per-user folder made a symbolic link to a folder of the user's,
        which holds a stdout.txt of its own; that folder."""
        target = scratch_folder(self)
        with open(os.path.join(target, "stdout.txt"), "wb") as file:
            file.write(PLANTED.encode())
        link = user_output_folder()
        if os.path.islink(link):
            os.remove(link)
        shutil.rmtree(link, True)
        os.symlink(target, link)
        self.addCleanup(lambda: os.path.islink(link) and os.remove(link))
        return target

    def test_lines_with_nowhere_to_go_are_announced_once_at_the_start(self):
        # Started as from Explorer, with no standard output, and neither the
        # program's folder nor the per-user one able to take stdout.txt: a
        # message box of the program's name says so before the demo's window
        # comes; closed, the demo runs as ever.
        def read_only_files(folder):
            for where in (folder, user_output_folder()):
                os.makedirs(where, exist_ok=True)
                with open(os.path.join(where, "stdout.txt"), "wb") as file:
                    file.write(PLANTED.encode())
                os.chmod(os.path.join(where, "stdout.txt"), 0o444)

        def file_for_folder(folder):
            os.chmod(folder, 0o555)
            with open(user_output_folder(), "wb") as file:
                file.write(PLANTED.encode())

        def linked_folder(folder):
            os.chmod(folder, 0o555)

        cases = [("both stdout.txt read-only", read_only_files),
                 ("a file for the per-user folder", file_for_folder),
                 ("a linked per-user folder", linked_folder)]
        for name, arrange in cases:
            with self.subTest(case=name):
                folder = os.path.join(scratch_folder(self), "program")
                copy_program(folder)
                self.addCleanup(os.chmod, folder, 0o755)
                if os.path.islink(user_output_folder()) or os.path.isfile(user_output_folder()):
                    os.remove(user_output_folder())
                shutil.rmtree(user_output_folder(), True)
                if arrange is linked_folder:
                    target = self.link_per_user_folder()
                arrange(folder)
                demo = WineDemo(self, folder, unprivileged=True, keep_stdout_txt=True,
                                without_handles=True, message_box=True)
                self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas,
                                                           timeout=30))
                demo.press("Escape")
                status, _, err = demo.finish()
                self.assertEqual(status, 0, err)
                self.assertTrue(demo.message_box, "no message box")
                if arrange is linked_folder:
                    self.assertEqual(read_text(os.path.join(target, "stdout.txt")), PLANTED)
                if arrange is read_only_files:
                    self.assertEqual(read_text(os.path.join(folder, "stdout.txt")), PLANTED)
                if os.path.islink(user_output_folder()):
                    os.remove(user_output_folder())
                elif os.path.isfile(user_output_folder()):
                    os.remove(user_output_folder())
                else:
                    for where, _, names in os.walk(user_output_folder()):
                        for entry in names:
                            os.chmod(os.path.join(where, entry), 0o644)
                    shutil.rmtree(user_output_folder(), True)
                end_wine()


def icon_bmp_pixels():
    with Image.open(os.path.join(TREE, "icon.bmp")) as image:
        return [(r << 16) | (g << 8) | b for r, g, b in image.convert("RGB").getdata()]


def icon_difference(demo):
    """How far the window's 32 x 32 icon is from icon.bmp's picture: the mean
    difference per colour channel. SDL hands Windows the icon in 256 colours
    (3 bits of red and green, 2 of blue), so even the right icon is not exact."""
    shown = [p & 0xFFFFFF for p in window_icons(demo).get((32, 32), [])]
    return mean_difference(shown, icon_bmp_pixels())


ICON_DIFFERENCE = 16  # icon.bmp itself came within 6.4, wine's default icon 43


def mean_difference(shown, wanted):
    """The mean difference of two lists of RGB pixels, per colour channel."""
    if len(shown) != len(wanted):
        return 255
    total = sum(abs((a >> shift & 255) - (b >> shift & 255))
                for a, b in zip(shown, wanted) for shift in (0, 8, 16))
    return total / (3 * len(wanted))


class ZipTest(unittest.TestCase):
    def test_one_folder_with_the_program_its_library_data_and_licences(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
        top = os.path.basename(ZIP)[:-len(".zip")]
        self.assertEqual(sorted(names), sorted(f"{top}/{name}" for name in ZIP_FILES))
        with open(os.path.join(TREE, "README.txt"), "rb") as file:
            readme = file.read().decode()
        for needed in ("stdout.txt", "Escape", "apt-get source libsdl1.2", "Particle Corvane\\stdout.txt"):
            self.assertIn(needed, readme)

    def test_text_files_have_windows_line_ends(self):
        for name in ("README.txt", "LICENSE.txt", "SDL-LICENSE.txt"):
            with open(os.path.join(TREE, name), "rb") as file:
                text = file.read()
            self.assertIn(b"\r\n", text, name)
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"{name}: a bare LF")

    def test_program_needs_only_sdl_and_windows_libraries(self):
        dump = subprocess.run([OBJDUMP, "-p", os.path.join(TREE, PROGRAM)], check=True,
                              capture_output=True, text=True).stdout
        imported = {line.split(":", 1)[1].strip().lower()
                    for line in dump.splitlines() if "DLL Name:" in line}
        self.assertIn("sdl.dll", imported)
        self.assertLessEqual(imported - {"sdl.dll"}, SYSTEM_DLLS)


INSTALLER = os.environ.get("CORVANE_WINDOWS_INSTALLER")
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ParticleCorvane"


def install_folder():
    return os.path.join(local_app_data(), "Programs", "Particle Corvane")


def start_menu_shortcut():
    return os.path.join(wine_prefix(), "drive_c", "users", getpass.getuser(), "AppData",
                        "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                        "Particle Corvane.lnk")


def silent_install(*options, unprivileged=False):
    return wine_wait(INSTALLER, "/S", *options, unprivileged=unprivileged)


def install_into(windows_folder, unprivileged=False):
    """The silent install into a folder given as a Windows path. /D= comes last
    and unquoted, and wine quotes an argument with a space: each word goes as
    an argument of its own, which wine joins with single spaces."""
    return silent_install(*("/D=" + windows_folder).split(" "), unprivileged=unprivileged)


def helper_folder():
    """Where the installer keeps the copy of the uninstaller that the entry runs."""
    return os.path.join(local_app_data(), "Particle Corvane Uninstall")


def helper_windows_folder():
    return r"C:\users" + "\\" + getpass.getuser() + r"\AppData\Local\Particle Corvane Uninstall"


RUN_QUIET_UNINSTALL = os.environ.get("CORVANE_RUN_QUIET_UNINSTALL")


def quiet_uninstall(through_cmd=False, value="QuietUninstallString", unprivileged=False,
                    **environment):
    """Runs the registry's QuietUninstallString (or another value) as a package
    manager does, as it stands or through cmd /c "<string>" (through the
    launcher CORVANE_RUN_QUIET_UNINSTALL names), and waits for that command
    alone, not for the rest of the prefix; its exit status."""
    if not RUN_QUIET_UNINSTALL:
        raise unittest.SkipTest("CORVANE_RUN_QUIET_UNINSTALL names no launcher")
    how = ["--through-cmd"] if through_cmd else []
    return wine_run(RUN_QUIET_UNINSTALL, *how, UNINSTALL_KEY.rsplit("\\", 1)[1], value,
                    unprivileged=unprivileged, **environment)


def remove_installed():
    """Uninstalls what a run that failed half-way left installed."""
    for folder in (helper_folder(), install_folder()):
        uninstaller = os.path.join(folder, "Uninstall.exe")
        if os.path.exists(uninstaller):
            wine_wait(uninstaller, "/S")


def restore_entry(values):
    """Writes an uninstall entry's string values back, as importing a saved
    copy of the registry would."""
    for name in ("InstallLocation", "UninstallString", "QuietUninstallString"):
        subprocess.run([WINE, "reg", "add", UNINSTALL_KEY, "/v", name, "/t", "REG_SZ", "/d",
                        values[name], "/f"], env=wine_env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)


DECOY = os.environ.get("CORVANE_DECOY")
PROBE = "C:\\probe"


def probe_folder(name):
    """A folder under C:\\probe of the prefix: (its path here, its Windows path)."""
    return (os.path.join(wine_prefix(), "drive_c", "probe", *name.split("\\")),
            PROBE + "\\" + name)


def clear_probe():
    """Removes C:\\probe and everything in it, read-only folders too."""
    top = probe_folder("")[0]
    for where, _, _ in os.walk(top):
        os.chmod(where, 0o755)
    shutil.rmtree(top, True)


def long_name(length):
    """A folder name under C:\\probe whose Windows path has `length` characters."""
    segment = "a-folder-with-a-long-name-" * 3
    rest = length - len(PROBE) - 1
    parts = []
    while rest > 0:
        part = segment[:min(rest, len(segment))].rstrip("-")
        parts.append(part)
        rest -= len(part) + 1
    name = "\\".join(parts)
    return name[:length - len(PROBE) - 1]


# Folder names cmd would read as commands, variables or quoting, and folders
# whose programs' paths are near and past 260 characters.
ODD_FOLDERS = [r"pct\%OS%", "%PATH%", "a%%b%", "!OS!x!", "y^&decoy", "x&decoy&", "A&B (x86)",
               "it's;a,b=c+d[e]{f}~#@$`", "Частицы 粒子 Ελληνικά", long_name(246),
               long_name(272), long_name(300)]


def without_link_time(path):
    """A file's bytes, with the time stamp and the check sum of a Windows
    program zeroed: the zip and the installer each strip the program, which
    writes the time anew."""
    with open(path, "rb") as file:
        data = bytearray(file.read())
    if data[:2] == b"MZ":
        pe = int.from_bytes(data[0x3C:0x40], "little")
        for field in (pe + 8, pe + 24 + 64):  # TimeDateStamp, the optional header's CheckSum
            data[field:field + 4] = bytes(4)
    return bytes(data)


@unittest.skipUnless(INSTALLER, "CORVANE_WINDOWS_INSTALLER names no installer")
class InstallerTest(DemoAssertions):
    def setUp(self):
        # No wine server outlives a test: a later program would join it, and
        # the desktop of a server started without a display (as the uninstall
        # commands run) gives it no window, so the demo could not start.
        self.addCleanup(end_wine)

    def test_silent_install_run_and_uninstall_leave_nothing_behind(self):
        # With a home of its own: wine makes menu entries and icons in the
        # user's data folder unless told not to, and nothing may land there.
        # Caches (Mesa's shader cache, on Debian 13) go to a folder apart.
        home = scratch_folder(self)
        private = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                   "XDG_CONFIG_HOME": os.path.join(home, "config"),
                   "XDG_CACHE_HOME": scratch_folder(self),
                   "CORVANE_WINEPREFIX": wine_prefix()}
        with mock.patch.dict(os.environ, private):
            self.run_install_and_uninstall()
        self.assertEqual([os.path.join(top, name) for top, _, names in os.walk(home)
                          for name in names], [])

    def run_install_and_uninstall(self):
        folder = install_folder()
        uninstaller = os.path.join(folder, "Uninstall.exe")
        remove_installed()
        before = prefix_files()
        self.assertIsNone(registry_values(UNINSTALL_KEY), "installed before the test")
        self.assertEqual(silent_install(), 0)
        self.addCleanup(remove_installed)
        self.assertEqual(set(os.listdir(folder)), ZIP_FILES | {"Uninstall.exe"})
        for name in ZIP_FILES:
            self.assertEqual(without_link_time(os.path.join(TREE, name)),
                             without_link_time(os.path.join(folder, name)), name)
        with open(start_menu_shortcut(), "rb") as file:
            self.assertIn("particle-corvane.exe".encode("utf-16-le"), file.read())
        windows_folder = r"C:\users" + "\\" + getpass.getuser() + \
            r"\AppData\Local\Programs\Particle Corvane"
        values = registry_values(UNINSTALL_KEY)
        # In KiB, as Windows lists it; each file rounds on its own.
        size = sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder))
        self.assertLessEqual(abs(int(values.pop("EstimatedSize"), 16) - size // 1024),
                             len(os.listdir(folder)))
        self.assertEqual(values, {
            "DisplayName": "Particle Corvane", "DisplayVersion": version(),
            "Publisher": "The Particle Corvane developers",
            "DisplayIcon": windows_folder + r"\particle-corvane.exe,0",
            "InstallLocation": windows_folder,
            "UninstallString": f'"{helper_windows_folder()}\\Uninstall.exe"',
            "QuietUninstallString": quiet_uninstall_string(helper_windows_folder()),
            "NoModify": "0x1", "NoRepair": "0x1"})
        for program in (INSTALLER, uninstaller):
            strings = version_strings(program)
            for key in ("ProductName", "ProductVersion", "FileVersion"):
                self.assertIn(strings.get(key), ("Particle Corvane", version()), (program, key))

        demo = WineDemo(self, folder)
        green_off_on_and_escape(self, demo)
        end_wine()

        # Done when it returns, with nothing else of the prefix waited for.
        self.assertEqual(quiet_uninstall(), 0)
        self.assertEqual(sorted(prefix_files() - before), [])
        self.assertIsNone(registry_values(UNINSTALL_KEY))

    def test_install_and_uninstall_change_nothing_while_the_program_runs(self):
        remove_installed()
        self.assertEqual(silent_install(), 0)
        self.addCleanup(remove_installed)
        folder = install_folder()
        installed = {name: os.stat(os.path.join(folder, name)).st_mtime_ns
                     for name in os.listdir(folder)}
        demo = WineDemo(self, folder)
        self.assertAllStreams(demo.wait_for_screen(streams_reached_their_areas, timeout=30))
        time.sleep(1.5)  # a file written anew would have another time
        self.assertNotEqual(subprocess.run([WINE, INSTALLER, "/S"], env=wine_env(),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           timeout=300).returncode, 0)
        self.assertEqual(quiet_uninstall(), 2)
        self.assertEqual({name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in
                          os.listdir(folder) if name not in ("stdout.txt", "stderr.txt")},
                         installed)
        self.assertIsNotNone(registry_values(UNINSTALL_KEY))
        self.assertTrue(os.path.exists(start_menu_shortcut()))
        demo.press("Escape")
        status, written, err = demo.finish()
        self.assertEqual(status, 0, err)
        self.assertEqual(written, crlf(NORMAL_START))
        # The program's wine process has ended, but its wine server may not yet
        # have let go of the program's file: until then it is still in use.
        settle_wine()
        self.assertEqual(quiet_uninstall(), 0)
        self.assertFalse(os.path.exists(folder))
        self.assertIsNone(registry_values(UNINSTALL_KEY))

    def test_reinstall_goes_where_the_first_install_went(self):
        remove_installed()
        # No space: /D= comes last and unquoted, and wine quotes an argument with one.
        elsewhere = os.path.join(scratch_folder(self), "corvane-elsewhere")
        windows_path = "Z:" + elsewhere.replace("/", "\\")
        self.assertEqual(silent_install("/D=" + windows_path), 0)
        self.addCleanup(wine_wait, os.path.join(elsewhere, "Uninstall.exe"), "/S")
        os.remove(os.path.join(elsewhere, "README.txt"))
        self.assertEqual(silent_install(), 0)
        self.assertTrue(os.path.exists(os.path.join(elsewhere, "README.txt")))
        self.assertFalse(os.path.exists(install_folder()))


    def test_quiet_uninstall_of_a_folder_with_characters_cmd_reads(self):
        remove_installed()
        # No space: /D= comes last and unquoted, and wine quotes an argument with one.
        folder = os.path.join(scratch_folder(self), "R&D(ü)^x")
        self.assertEqual(silent_install("/D=Z:" + folder.replace("/", "\\")), 0)
        self.addCleanup(lambda: os.path.exists(folder) and wine_wait(
            os.path.join(folder, "Uninstall.exe"), "/S"))
        self.assertEqual(quiet_uninstall(), 0)
        self.assertFalse(os.path.exists(folder))
        self.assertIsNone(registry_values(UNINSTALL_KEY))


    def assertOnlyItsOwnUninstallerRuns(self, through_cmd):
        # Every folder is installed into and uninstalled by the entry's quiet
        # command; a program named decoy on the PATH, and a planted
        # uninstaller where %OS% would lead, must never start.
        if not DECOY:
            self.skipTest("CORVANE_DECOY names no decoy program")
        clear_probe()
        self.addCleanup(clear_probe)
        self.addCleanup(remove_installed)
        remove_installed()
        on_path = scratch_folder(self)
        shutil.copy(DECOY, os.path.join(on_path, "decoy.exe"))
        planted, _ = probe_folder(r"pct\Windows_NT")
        os.makedirs(planted)
        shutil.copy(DECOY, os.path.join(planted, "Uninstall.exe"))
        for name in ODD_FOLDERS:
            with self.subTest(folder=name, length=len(probe_folder(name)[1])):
                folder, windows_folder = probe_folder(name)
                self.assertEqual(install_into(windows_folder), 0)
                self.assertEqual(set(os.listdir(folder)), ZIP_FILES | {"Uninstall.exe"})
                self.assertEqual(quiet_uninstall(through_cmd, WINEPATH="Z:" + on_path), 0)
                self.assertFalse(os.path.exists(folder))
                self.assertIsNone(registry_values(UNINSTALL_KEY))
                self.assertFalse(os.path.exists(start_menu_shortcut()))
                self.assertFalse(os.path.exists(helper_folder()))
                remove_installed()
                # Each row from an empty C:\probe: the long names share their
                # first folders, which the row before may still hold. The
                # planted uninstaller is looked at first: it never ran.
                self.assertEqual(os.listdir(planted), ["Uninstall.exe"])
                clear_probe()
                os.makedirs(planted)
                shutil.copy(DECOY, os.path.join(planted, "Uninstall.exe"))
        self.assertEqual(os.listdir(on_path), ["decoy.exe"])
        self.assertEqual(os.listdir(planted), ["Uninstall.exe"])

    def test_quiet_uninstall_runs_its_own_uninstaller_whatever_the_folder_is_called(self):
        self.assertOnlyItsOwnUninstallerRuns(through_cmd=False)

    def test_quiet_uninstall_through_cmd_runs_its_own_uninstaller_whatever_the_folder(self):
        self.assertOnlyItsOwnUninstallerRuns(through_cmd=True)

    def test_uninstall_string_with_s_removes_the_install_and_the_uninstallers_copy(self):
        # As the list of installed programs starts it, with /S as package
        # managers add it: the copy of the uninstaller it names runs from a
        # temporary copy of itself, which removes it too once done.
        clear_probe()
        self.addCleanup(clear_probe)
        self.addCleanup(remove_installed)
        remove_installed()
        folder, windows_folder = probe_folder("x&decoy& %OS%")
        self.assertEqual(install_into(windows_folder), 0)
        command = registry_values(UNINSTALL_KEY)["UninstallString"]
        self.assertEqual(command, f'"{helper_windows_folder()}\\Uninstall.exe"')
        self.assertEqual(wine_wait(command.strip('"'), "/S"), 0)
        self.assertFalse(os.path.exists(folder))
        self.assertIsNone(registry_values(UNINSTALL_KEY))
        self.assertFalse(os.path.exists(start_menu_shortcut()))
        self.assertFalse(os.path.exists(helper_folder()))

    def test_an_entry_whose_install_is_gone_is_removed_with_status_0(self):
        # The folder deleted by hand; then the same entry brought back (a
        # saved copy of the registry imported, or its command run twice), when
        # the uninstaller's copy has gone too. Never 2: nothing runs.
        clear_probe()
        self.addCleanup(clear_probe)
        self.addCleanup(remove_installed)
        for through_cmd in (False, True):
            with self.subTest(through_cmd=through_cmd):
                remove_installed()
                folder, windows_folder = probe_folder("deleted by hand")
                self.assertEqual(install_into(windows_folder), 0)
                values = registry_values(UNINSTALL_KEY)
                shutil.rmtree(folder)
                self.assertEqual(quiet_uninstall(through_cmd), 0)
                self.assertIsNone(registry_values(UNINSTALL_KEY))
                self.assertFalse(os.path.exists(start_menu_shortcut()))
                self.assertFalse(os.path.exists(helper_folder()))
                restore_entry(values)
                self.assertEqual(registry_values(UNINSTALL_KEY)["QuietUninstallString"],
                                 values["QuietUninstallString"])
                self.assertEqual(quiet_uninstall(through_cmd), 0)
                self.assertIsNone(registry_values(UNINSTALL_KEY))

    def test_a_read_only_program_that_does_not_run_is_replaced_and_removed(self):
        # Held to file modes: a read-only file cannot be opened for writing,
        # which is not the sharing violation of a running program. A wine
        # server that an unprivileged program started is ended with the test.
        self.addCleanup(remove_installed)
        self.addCleanup(end_wine)
        remove_installed()
        self.assertEqual(silent_install(), 0)
        program = os.path.join(install_folder(), PROGRAM)
        os.chmod(program, 0o444)
        self.assertEqual(silent_install(unprivileged=True), 0)
        os.chmod(program, 0o444)
        self.assertEqual(quiet_uninstall(unprivileged=True), 0)
        self.assertFalse(os.path.exists(install_folder()))
        self.assertIsNone(registry_values(UNINSTALL_KEY))

    def test_a_second_setup_while_one_runs_says_another_runs(self):
        remove_installed()
        end_wine()
        self.addCleanup(end_wine)
        xvfb = Xvfb("1024x768x24")
        self.addCleanup(xvfb.stop)
        x = display.Display(xvfb.name)
        self.addCleanup(x.close)
        first = subprocess.Popen([WINE, INSTALLER], env=wine_env(DISPLAY=xvfb.name),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        self.addCleanup(lambda: first.poll() is None and first.kill())
        # Its window's title names the page shown after the setup's name.
        title = f"Particle Corvane {version()} Setup"
        deadline = time.monotonic() + 60
        while not any((child.get_wm_name() or "").startswith(title)
                      for child in x.screen().root.query_tree().children):
            self.assertLess(time.monotonic(), deadline, "no setup window")
            self.assertIsNone(first.poll(), first.stderr.read() if first.poll() else "")
            time.sleep(0.1)
        self.assertEqual(wine_run(INSTALLER, "/S"), 3)
        self.assertIsNone(first.poll())
        self.assertIsNone(registry_values(UNINSTALL_KEY))
        self.assertFalse(os.path.exists(install_folder()))

    def test_setup_refuses_a_folder_it_cannot_use_and_registers_nothing(self):
        # Refused up front (4), or failing to write the files (1): either way
        # no entry, no shortcut, no files in the default folder instead.
        clear_probe()
        self.addCleanup(clear_probe)
        self.addCleanup(remove_installed)
        remove_installed()
        a_file, a_file_windows = probe_folder("a-file")
        locked, locked_windows = probe_folder("locked")
        os.makedirs(locked)
        with open(a_file, "w") as file:
            file.write("not a folder")
        os.chmod(locked, 0o555)
        cases = [("C:\\", 4), ("C:", 4), (a_file_windows, 4), ("relative\\folder", 4),
                 (locked_windows, 1), (locked_windows + "\\inside", 1)]
        for folder, status in cases:
            with self.subTest(folder=folder):
                self.assertEqual(install_into(folder, unprivileged=True), status)
                self.assertIsNone(registry_values(UNINSTALL_KEY))
                self.assertFalse(os.path.exists(start_menu_shortcut()))
                self.assertFalse(os.path.exists(install_folder()))
                self.assertFalse(os.path.exists(helper_folder()))
                self.assertEqual(os.listdir(locked), [])
                self.assertEqual(os.stat(locked).st_mode & 0o777, 0o555)
        with open(a_file) as file:
            self.assertEqual(file.read(), "not a folder")

    def test_reinstall_elsewhere_moves_it_and_another_copy_leaves_the_entry(self):
        clear_probe()
        self.addCleanup(clear_probe)
        self.addCleanup(remove_installed)
        remove_installed()
        self.assertEqual(silent_install(), 0)
        moved, moved_windows = probe_folder("moved")
        self.assertEqual(install_into(moved_windows), 0)
        self.assertFalse(os.path.exists(install_folder()))
        self.assertEqual(set(os.listdir(moved)), ZIP_FILES | {"Uninstall.exe"})
        self.assertEqual(registry_values(UNINSTALL_KEY)["InstallLocation"], moved_windows)
        with open(start_menu_shortcut(), "rb") as file:
            self.assertIn(moved_windows.encode("utf-16-le"), file.read())
        # A copy of the install that a person made: its uninstaller removes
        # that copy and leaves the entry, the shortcut and the install alone.
        copy, _ = probe_folder("copy")
        shutil.copytree(moved, copy)
        self.assertEqual(wine_wait(os.path.join(copy, "Uninstall.exe"), "/S"), 0)
        self.assertFalse(os.path.exists(copy))
        self.assertEqual(set(os.listdir(moved)), ZIP_FILES | {"Uninstall.exe"})
        self.assertEqual(registry_values(UNINSTALL_KEY)["InstallLocation"], moved_windows)
        self.assertTrue(os.path.exists(start_menu_shortcut()))
        self.assertEqual(quiet_uninstall(), 0)
        self.assertFalse(os.path.exists(moved))


def quiet_uninstall_string(helper):
    """The silent uninstall, which runs the uninstaller's copy in `helper` (a
    Windows path without cmd's special characters) in place, then removes
    that copy; with no copy, the entry alone."""
    exe = helper + "\\Uninstall.exe"
    key = "HKCU" + UNINSTALL_KEY[4:]
    return (rf'"C:\windows\system32\cmd.exe" /d /c "if exist "{exe}" ("{exe}" /S _?={helper}'
            r"&(if errorlevel 4 exit 1)&(if errorlevel 3 exit 3)&(if errorlevel 2 exit 2)"
            rf'&(if errorlevel 1 exit 1)&del "{exe}"&rmdir "{helper}"'
            rf'&(if exist "{exe}" exit 1)&exit 0) else (reg delete "{key}" /f>nul 2>nul&exit 0)"')


class CommandLineTest(unittest.TestCase):
    """--help, --version and a refused argument answer on the console they were
    typed on, with the Linux build's exit statuses, and leave stdout.txt alone."""

    def test_answers_on_the_console(self):
        self.addCleanup(end_wine)
        # A command prompt has a desktop around it; without any display the
        # wine of Debian 13 starts no program of the windowed kind at all.
        xvfb = Xvfb("1024x768x24")
        self.addCleanup(xvfb.stop)
        folder = scratch_folder(self)
        copy_program(folder)
        stdout_txt = os.path.join(folder, "stdout.txt")
        with open(stdout_txt, "wb") as file:
            file.write(PLANTED.encode())
        # An answer on standard output and a refusal on standard error; the
        # arguments' other cases are the Linux build's tests.
        cases = [(["--help"], 0, "Progress and error lines go to stdout.txt beside the program"),
                 (["/?"], 0, "Files, read from the program's folder:"),
                 (["--bogus"], 2, "particle-corvane: unknown argument '--bogus' (try --help)")]
        for arguments, status, line in cases:
            with self.subTest(arguments=arguments):
                shown_status, shown = run_on_console(folder, *arguments, DISPLAY=xvfb.name)
                self.assertEqual(shown_status, status, shown)
                self.assertIn(" ".join(line.split()), " ".join(shown.split()))
                self.assertEqual(read_text(stdout_txt), PLANTED)
                self.assertFalse(os.path.exists(os.path.join(folder, "stderr.txt")))


class MessageBoxTest(unittest.TestCase):
    def test_without_a_console_the_answer_or_the_failure_comes_in_a_message_box(self):
        # Started with no console and no file or pipe to write to: with
        # handles to nothing, or with no handles at all as from a shortcut. A
        # window of the program's name (the message box: there is no demo
        # window) shows the answer or why the demo cannot start, and Return
        # closes it with the exit status; a failed start leaves its line in
        # stdout.txt too.
        folder = scratch_folder(self)
        copy_program(folder)
        cases = [(["--version"], False, {}, 0), (["/?"], True, {}, 0),
                 ([], True, {"SDL_VIDEODRIVER": "bogus"}, 1)]
        for arguments, without_handles, environment, status in cases:
            with self.subTest(arguments=arguments, without_handles=without_handles, **environment):
                self.addCleanup(end_wine)
                xvfb = Xvfb("1024x768x24")
                self.addCleanup(xvfb.stop)
                x = display.Display(xvfb.name)
                self.addCleanup(x.close)
                process = subprocess.Popen(
                    launch(os.path.join(folder, PROGRAM), without_handles) + arguments,
                    env=wine_env(DISPLAY=xvfb.name, **environment), stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                box = XProgram(self, x, process, TITLE, timeout=60)
                self.assertIsNone(process.poll(), "the program ended with its window open")
                box.press("Return")
                self.assertEqual(process.wait(timeout=60), status)
                if status == 1:
                    self.assertIn("Could not open the 640 x 480 OpenGL window",
                                  read_text(os.path.join(folder, "stdout.txt")))
                end_wine()


def version():
    """The version in the zip's name, particle-corvane-<version>-win64.zip."""
    return re.fullmatch(r"particle-corvane-(.+)-win64\.zip", os.path.basename(ZIP)).group(1)


def resource_data(pe, kind):
    """The first resource of the given type: its bytes."""
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            leaf = entry.directory.entries[0].directory.entries[0].data.struct
            return pe.get_data(leaf.OffsetToData, leaf.Size)
    return None


class ResourcesTest(unittest.TestCase):
    """What Explorer shows of the program: its icon, its version information,
    and the manifest Windows starts it with."""

    @classmethod
    def setUpClass(cls):
        import pefile
        cls.pe = pefile.PE(os.path.join(TREE, PROGRAM))

    def test_icon_in_every_size_from_16_to_256(self):
        group = resource_data(self.pe, 14)  # RT_GROUP_ICON
        self.assertIsNotNone(group, "no icon")
        count = int.from_bytes(group[4:6], "little")
        sizes = sorted(group[6 + 14 * i] or 256 for i in range(count))
        self.assertEqual(sizes, [16, 32, 48, 64, 128, 256])

    def test_version_information(self):
        self.assertTrue(hasattr(self.pe, "VS_FIXEDFILEINFO"), "no version information")
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16]
        self.assertEqual(".".join(map(str, numbers)), version())
        strings = {}
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        for key, value in (("ProductName", "Particle Corvane"), ("FileVersion", version()),
                           ("ProductVersion", version()),
                           ("OriginalFilename", PROGRAM)):
            self.assertEqual(strings.get(key), value, key)
        self.assertIn("particle", strings.get("FileDescription", "").lower())

    def test_manifest_runs_as_invoker_on_windows_7_to_11_without_dpi_claim(self):
        manifest = resource_data(self.pe, 24)  # RT_MANIFEST
        self.assertIsNotNone(manifest, "no manifest")
        manifest = manifest.decode()
        self.assertIn('level="asInvoker"', manifest)
        for windows_version in ("35138b9a-5d96-4fbd-8e2d-a2440225f93a",  # 7
                                "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",  # 8
                                "1f676c76-80e1-4239-95bb-83d0f6d0da78",  # 8.1
                                "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):  # 10 and 11
            self.assertIn(windows_version, manifest)
        self.assertNotIn("dpiAware", manifest)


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


if __name__ == "__main__" and sys.argv[1:] == ["--list"]:
    list_cases(sys.modules[__name__])
elif __name__ == "__main__":
    arguments = sys.argv[1:]
    runs, installed = None, False
    if arguments[:1] == ["--runs"]:
        runs = int(arguments[1])
        arguments = arguments[2:]
        if arguments[:1] == ["--installed"]:
            installed, arguments = True, arguments[1:]
    ZIP = os.path.abspath(arguments[0])
    TREE = unpack(ZIP)
    named = arguments[1:]
    # Only the checks of the files run no Windows program.
    if runs is not None or not named or \
            not all(n.startswith(("ZipTest", "ResourcesTest")) for n in named):
        prepare_prefix()
    if installed:
        if silent_install() != 0:
            sys.exit("the installer failed")
        TREE = install_folder()
        atexit.register(wine_wait, os.path.join(TREE, "Uninstall.exe"), "/S")
    if runs is not None:
        sys.exit(0 if repeated_runs(runs) else 1)
    unittest.main(argv=[sys.argv[0]] + arguments[1:], verbosity=2)
