"""The Windows program under wine (windows/wine.sh), in a real window on a
private Xvfb: its wine prefix and the folders in it, starting the program from a
folder or from a command prompt on a terminal, running Windows programs to
their end, the registry, and the zip unpacked.

The wine prefix is windows/wine.sh's, or CORVANE_WINEPREFIX; its wine server is
ended after each run, so use a prefix no other program is using."""
import atexit
import getpass
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import Xlib.error
from Xlib import display

from .demo import drop_file_mode_override
from .expectations import HEIGHT, TITLE, WIDTH
from .program import XProgram
from .screen import grab
from .servers import Xvfb

WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "windows",
                    "wine.sh")
PROGRAM = "particle-corvane.exe"
# The title of the message box that says the lines can go nowhere.
NO_LINES_TITLE = "Particle Corvane: no stdout.txt"


def wine_env(**extra):
    return dict(os.environ, **extra)


START_WITHOUT_HANDLES = os.environ.get("CORVANE_START_WITHOUT_HANDLES")


def launch(program, without_handles=False):
    """The command that runs `program` under wine: from a shell (with pipes for
    its standard handles), or as Explorer and shortcuts start it, with none
    (through the launcher CORVANE_START_WITHOUT_HANDLES names)."""
    if not without_handles:
        return [WINE, program]
    if not START_WITHOUT_HANDLES:
        raise unittest.SkipTest("CORVANE_START_WITHOUT_HANDLES names no launcher")
    return [WINE, START_WITHOUT_HANDLES, "Z:" + program.replace("/", "\\")]


def end_wine():
    """Ends the prefix's wine server and whatever still runs in it, so that the
    next run starts on its own display with nothing left over."""
    subprocess.run([WINE, "wineserver", "-k"], env=wine_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def wine_prefix():
    return os.environ.get("CORVANE_WINEPREFIX") or os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "particle-corvane", "wine")


def users_folder():
    return os.path.join(wine_prefix(), "drive_c", "users")


def local_app_data():
    """%LOCALAPPDATA% of the prefix's user, as a path on this machine."""
    return os.path.join(users_folder(), getpass.getuser(), "AppData", "Local")


def prepare_prefix():
    """Makes the wine prefix before the first run, so that no window search
    waits for it; a prefix made before is taken as it is."""
    if os.path.exists(os.path.join(wine_prefix(), "system.reg")):
        return
    subprocess.run([WINE, "wineboot"], env=wine_env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    end_wine()


def read_text(path):
    """A file's text as written (CR LF kept); None when there is no such file."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as file:
        return file.read().decode()


def crlf(text):
    return text.replace("\n", "\r\n")


class WineDemo(XProgram):
    """The program started under wine from `folder`, with `cwd` as its working
    folder (the program's own one, as a double-click starts it, unless given)."""

    def __init__(self, test, folder, cwd=None, unprivileged=False, keep_stdout_txt=False,
                 without_handles=False, message_box=False, **environment):
        self.folder = folder
        self.stdout_txt = os.path.join(folder, "stdout.txt")
        if os.path.exists(self.stdout_txt) and not keep_stdout_txt:
            os.remove(self.stdout_txt)
        # A screen larger than the window: wine places the window's frame at the
        # top left and the 640 x 480 client area inside it.
        self.xvfb = Xvfb("1024x768x24")
        test.addCleanup(self.xvfb.stop)
        test.addCleanup(end_wine)
        x = display.Display(self.xvfb.name)
        test.addCleanup(x.close)
        process = subprocess.Popen(
            launch(os.path.join(folder, PROGRAM), without_handles), cwd=cwd or folder,
            env=wine_env(DISPLAY=self.xvfb.name, **environment), text=True,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=drop_file_mode_override if unprivileged else None)
        # message_box: the message box that says the lines can go nowhere may
        # come first (it holds the program up until it is closed, so it always
        # comes before the demo's window); it is closed with Return, and
        # self.message_box says whether it came.
        self.message_box = False
        if message_box:
            test.addCleanup(lambda: process.poll() is None and process.kill())
            self.x, self.process, self.event_time = x, process, 0
            self.window = first_window(x, (TITLE, NO_LINES_TITLE), process, timeout=60)
            if self.window.get_wm_name() == NO_LINES_TITLE:
                self.message_box = True
                box = self.window
                self.press("Return")
                while any(child == box for child in x.screen().root.query_tree().children):
                    test.assertIsNone(process.poll(), "the program ended with its message box")
                    time.sleep(0.05)
        # A first start in a new prefix has taken 10 s before the window showed.
        super().__init__(test, x, process, TITLE, timeout=60)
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
        return grab(self.x, *self.client)

    def finish(self, timeout=60):
        """Waits for the end; returns the exit status, stdout.txt as written (with
        its CR LF line ends) and wine's standard error."""
        self.out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, read_text(self.stdout_txt), err


def first_window(x, titles, process, timeout):
    """The first top-level window with one of `titles`, once there; fails when
    `process` ends first, or after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for child in x.screen().root.query_tree().children:
            try:
                if child.get_wm_name() in titles:
                    return child
            except Xlib.error.BadWindow:
                pass  # a window made and destroyed again meanwhile
        if process.poll() is not None:
            raise AssertionError(f"the program ended ({process.returncode}) before a window "
                                 f"titled one of {titles} appeared")
        time.sleep(0.05)
    raise AssertionError(f"no window titled one of {titles} appeared")


def window_icons(program):
    """The window's _NET_WM_ICON as {(width, height): [ARGB pixels]}."""
    atom = program.x.intern_atom("_NET_WM_ICON")
    prop = program.window.get_full_property(atom, 0)  # AnyPropertyType
    values, icons = list(prop.value) if prop else [], {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def wine_wait(*command, unprivileged=False, **environment):
    """Runs a Windows program and waits until every program of the prefix has
    ended (the uninstaller goes on in a copy of itself); its exit status.
    Unprivileged, it is held to file modes as a person without the right to
    write there would be."""
    status = wine_run(*command, unprivileged=unprivileged, **environment)
    settle_wine()
    return status


def wine_run(*command, unprivileged=False, **environment):
    """Runs a Windows program and waits for it alone; its exit status."""
    return subprocess.run([WINE, *command], env=wine_env(**environment),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                          preexec_fn=drop_file_mode_override if unprivileged else None).returncode


def settle_wine():
    """Waits until every program of the prefix has ended and its wine server,
    which frees what they held (a running program's files among it), has gone."""
    subprocess.run([WINE, "wineserver", "-w"], env=wine_env(), timeout=300)


def version_strings(path):
    """The version information strings of a Windows program, as {key: value}."""
    import pefile
    pe = pefile.PE(path)
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def registry_values(key):
    """The values of a registry key as {name: data}; None when there is no key."""
    query = subprocess.run([WINE, "reg", "query", key], env=wine_env(), capture_output=True,
                           text=True, timeout=120)
    if query.returncode != 0:
        return None
    values = {}
    for line in query.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def prefix_files():
    """Every file and folder of the prefix's users, the temporary folders left
    out: the uninstaller runs from a copy of itself there, whose empty folder
    Windows removes at the next restart (wine never restarts)."""
    found = set()
    for top, folders, files in os.walk(users_folder()):
        folders[:] = [f for f in folders if f != "Temp"]
        found.update(os.path.relpath(os.path.join(top, name), users_folder())
                     for name in folders + files)
    return found


def run_on_console(folder, *arguments, **env):
    """Runs the program in `folder` from a command prompt on a terminal, as a
    person would type it; returns its exit status and what the console showed,
    as text. wine draws the console with escape sequences, moving the cursor
    over spaces instead of writing them."""
    command = ["cmd", "/c", "Z:" + os.path.join(folder, PROGRAM).replace("/", "\\"), *arguments]
    status_file = os.path.join(folder, "status")
    script = f'"{WINE}" "$@"; echo $? >"{status_file}"'
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe("sh", ["sh", "-c", script, "sh", *command], wine_env(**env))
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal's other end has closed
            break
        if not chunk:
            break
        shown += chunk
    os.waitpid(pid, 0)
    os.close(fd)
    with open(status_file) as file:
        status = int(file.read())
    os.remove(status_file)
    text = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), shown)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\r", b"", text)
    return status, text.decode(errors="replace")


def unpack(zip_path):
    """The zip's contents in a temporary folder, removed at exit; its one top folder."""
    folder = tempfile.mkdtemp(prefix="corvane_zip_")
    atexit.register(shutil.rmtree, folder, True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(folder)
    entries = os.listdir(folder)
    if len(entries) != 1:
        sys.exit(f"{zip_path} holds {entries}, not one folder")
    return os.path.join(folder, entries[0])
