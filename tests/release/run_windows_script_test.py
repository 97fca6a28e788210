#!/usr/bin/python3
"""Tests of ./run.sh --windows as a user starts it on a machine without a
display: what it refuses, what it installs for what it calls, and the picture
it leaves of the program running under wine on its own virtual X server.

Run by CTest from the Windows build with the checkout as argument (run.sh
--windows builds in its build-windows/):
    run_windows_script_test.py SOURCE_DIR [unittest options]
"""
import os
import subprocess
import sys
import time
import unittest

from PIL import Image

SOURCE_DIR = None

# What run.sh --windows asks the X server with, beside starting wine: whether a
# display answers, the client area inside wine's frame, the window and its
# keys, the virtual server. Each comes from the package named by dpkg.
X_COMMANDS = ("xdpyinfo", "xwininfo", "xdotool", "Xvfb")


def run_script(*args):
    """./run.sh with ARGS and without a display; returns (status, out, err)."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    process = subprocess.run([os.path.join(SOURCE_DIR, "run.sh"), *args], env=env, text=True,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=600)
    return process.returncode, process.stdout, process.stderr


class RunWindowsScriptTest(unittest.TestCase):
    screenshot = property(lambda self: os.path.join(SOURCE_DIR, "build-windows", "screenshot.png"))

    def test_other_arguments_beside_windows_are_refused_before_anything_is_built(self):
        for args in (["--windows", "extra"], ["--windows", "--web"], ["--windows", ""],
                     ["--Windows"], ["-windows"]):
            with self.subTest(args=args):
                status, out, err = run_script(*args)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertIn("usage: ./run.sh", err)

    def test_it_installs_the_packages_of_the_x_commands_it_calls(self):
        listed = subprocess.run(
            ["bash", "-c", 'source tools/common.sh && echo "${BUILD_PACKAGES[@]} '
             '${WINDOWS_PACKAGES[@]}"'], cwd=SOURCE_DIR, text=True, check=True,
            stdout=subprocess.PIPE).stdout.split()
        for command in X_COMMANDS:
            with self.subTest(command=command):
                path = subprocess.run(["bash", "-c", f"command -v {command}"], text=True,
                                      stdout=subprocess.PIPE).stdout.strip()
                self.assertTrue(path, f"{command} is not installed here")
                owner = subprocess.run(["dpkg", "-S", path], text=True, check=True,
                                       stdout=subprocess.PIPE).stdout.split(":")[0]
                self.assertIn(owner, listed, f"{command} comes from {owner}")

    def test_without_a_display_it_leaves_a_picture_of_the_program(self):
        since = time.time() - 1
        with open(self.screenshot, "w") as stale:
            stale.write("stale")
        status, out, err = run_script("--windows")
        self.assertEqual(status, 0, f"{out}\n{err}")
        self.assertIn("No display found: running under wine on a virtual X server.", out)
        self.assertIn(f"Screenshot saved to {self.screenshot}", out)
        self.assertGreater(os.stat(self.screenshot).st_mtime, since)
        # The client area alone, not wine's frame, and the particles drawn in it.
        with Image.open(self.screenshot) as image:
            self.assertEqual(image.size, (640, 480))
            lit = sum(1 for pixel in image.convert("L").getdata() if pixel > 40)
        self.assertGreater(lit, 500, "hardly anything drawn")
        leftovers = [n for n in os.listdir(os.path.dirname(self.screenshot))
                     if n.startswith(".screenshot")]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    SOURCE_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
