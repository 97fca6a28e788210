"""The desktop program, started in a work folder of its own on a private Xvfb.

The test script names the program and the data folder once, with configure()."""
import ctypes
import os
import shutil
import subprocess
import tempfile

from Xlib import display

from .expectations import TITLE
from .program import XProgram
from .servers import Xvfb

program = None   # the program's path
data_dir = None  # the folder of the shipped data files


def configure(program_path, data_folder):
    global program, data_dir
    program = os.path.abspath(program_path)
    data_dir = os.path.abspath(data_folder)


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
        shutil.copy(os.path.join(data_dir, name), workdir)
    return workdir


class Demo(XProgram):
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
        x = display.Display(self.xvfb.name)
        test.addCleanup(x.close)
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
        process = subprocess.Popen(
            [program], cwd=self.workdir, env=env, text=True,
            stdout=subprocess.DEVNULL if closed else stdout, stderr=subprocess.PIPE,
            preexec_fn=before_exec)
        super().__init__(test, x, process, TITLE)
