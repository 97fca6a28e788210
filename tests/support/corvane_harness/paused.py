"""A running program stopped (SIGSTOP) and let go on a short slice at a time
(SIGCONT, SIGSTOP), so that a picture of it can be taken as slowly as the
machine allows while the program stands still: how far it got between two
pictures is then set by the slices it was given, not by how fast pictures are
taken, which on a loaded machine (or through a compositor) can be slow.

The demo's main loop begins a frame at most every FRAME_SECONDS, and at once
when it resumes, so the frames it can have begun in a slice follow from the
slice's length as measured here."""
import array
import fcntl
import os
import signal
import termios
import time

from .expectations import FRAME_SECONDS


class Paused:
    """`process` (a subprocess.Popen of the program itself) stopped until
    resume(); run() lets it go on for one slice. Use as a context manager, which
    resumes it however the block ends."""

    def __init__(self, process):
        self.process = process
        self._stop()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.resume()

    def _stop(self):
        os.kill(self.process.pid, signal.SIGSTOP)
        # Every thread stopped, as the kernel reports it; WNOWAIT leaves the
        # report and an exit to Popen, which reaps the process as usual.
        info = os.waitid(os.P_PID, self.process.pid, os.WSTOPPED | os.WEXITED | os.WNOWAIT)
        if info.si_code != os.CLD_STOPPED:
            raise AssertionError(f"the program ended while it was being paused ({info})")

    def run(self, seconds=0.005):
        """Lets the program go on for about `seconds` and stops it again;
        returns how many frames it may have begun meanwhile."""
        started = time.monotonic()
        os.kill(self.process.pid, signal.SIGCONT)
        time.sleep(seconds)
        self._stop()
        return int((time.monotonic() - started) / FRAME_SECONDS) + 1

    def resume(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)


def unread_output(process):
    """How many bytes the program has written to the pipe on its standard
    output that nobody has read yet; None when its output goes elsewhere."""
    if process.stdout is None or process.stdout.closed:
        return None
    count = array.array("i", [0])
    fcntl.ioctl(process.stdout.fileno(), termios.FIONREAD, count)
    return count[0]
