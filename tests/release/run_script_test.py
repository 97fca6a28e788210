#!/usr/bin/python3
"""Tests of ./run.sh as a user starts it on a machine without a display: what it
refuses, and what it reports when the demo or its screenshot did or did not work.

Run by CTest with the checkout as argument (run.sh builds in its build/):
    run_script_test.py SOURCE_DIR [unittest options]
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

SOURCE_DIR = None


def run_script(*args, env_changes=None):
    """Starts ./run.sh without a display; returns the process."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(env_changes or {})
    return subprocess.Popen([os.path.join(SOURCE_DIR, "run.sh"), *args], env=env, text=True,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


class RunScriptTest(unittest.TestCase):
    screenshot = property(lambda self: os.path.join(SOURCE_DIR, "build", "screenshot.png"))

    def finish(self, process, timeout=180):
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err

    def test_unknown_arguments_are_refused_before_anything_is_built(self):
        for args in (["--bogus"], ["--Web"], ["--web", "extra"], [""]):
            with self.subTest(args=args):
                status, out, err = self.finish(run_script(*args), timeout=10)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertIn("usage: ./run.sh", err)

    def wait_for_a_screenshot_newer_than(self, since, process, timeout=120):
        """Waits until a non-empty PNG whose name speaks of a screenshot has been
        written to build/ after `since`, whatever its name; fails if `process` ends."""
        folder = os.path.dirname(self.screenshot)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for entry in os.scandir(folder):
                if ("screenshot" in entry.name and entry.name.endswith(".png")
                        and entry.stat().st_mtime > since and entry.stat().st_size > 0):
                    return
            self.assertIsNone(process.poll(), "the run ended before its screenshot")
            time.sleep(0.05)
        self.fail("no screenshot was written")

    def test_two_runs_at_once_each_keep_their_screenshot(self):
        # The first run is held right after its screenshot until the second run
        # has started its demo (which prints that line): once, the second run's start deleted the first
        # run's picture, and the first then called its demo failed although it
        # had exited with 0.
        since = time.time() - 1
        first = run_script()
        self.wait_for_a_screenshot_newer_than(since, first)
        first.send_signal(signal.SIGSTOP)
        try:
            second = run_script()
            for line in second.stdout:
                if line.startswith("Memory allocation finished."):
                    break
        finally:
            first.send_signal(signal.SIGCONT)
        for process in (first, second):
            status, out, err = self.finish(process)
            self.assertEqual(status, 0, f"{out}\n{err}")
            self.assertIn(f"Screenshot saved to {self.screenshot}", out)
        with Image.open(self.screenshot) as image:
            self.assertEqual(image.size, (640, 480))
        leftovers = [n for n in os.listdir(os.path.dirname(self.screenshot))
                     if n.startswith(".screenshot")]
        self.assertEqual(leftovers, [])

    def test_a_failed_screenshot_is_not_blamed_on_the_demo(self):
        # An `import` that fails on the PATH before ImageMagick's.
        with tempfile.TemporaryDirectory() as bin_dir:
            fake = os.path.join(bin_dir, "import")
            with open(fake, "w") as script:
                script.write("#!/bin/sh\necho 'import: unable to grab' >&2\nexit 1\n")
            os.chmod(fake, 0o755)
            process = run_script(env_changes={"PATH": f"{bin_dir}:{os.environ['PATH']}"})
            status, out, err = self.finish(process)
        self.assertEqual(status, 1, out)
        self.assertIn("the screenshot could not be taken", err)
        self.assertNotIn("The demo failed", err)
        self.assertNotIn("Screenshot saved", out)


if __name__ == "__main__":
    SOURCE_DIR = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
