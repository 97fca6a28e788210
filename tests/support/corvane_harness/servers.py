"""Private X servers for the tests, and ending any server a test started."""
import os
import subprocess

from .expectations import HEIGHT, WIDTH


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


def free_display_number():
    """A display number with no X server behind it."""
    for number in range(400, 600):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise AssertionError("no free display number")
