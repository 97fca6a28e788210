#!/usr/bin/python3
"""Runs the demo and the control loop in turns on the X server of $DISPLAY and
writes, for every run, what happened inside a measured window after a warm-up:
the buffer-swap times (from the preloaded swap timer), the CPU time and page
faults of the whole process (from /proc/PID/stat at both ends of the window) and
its resident size, read four times a second.
    loop_runs.py OUT_JSON BUILD_DIR DATA_DIR [ROUNDS [SECONDS [WARM_UP]]]
with tests/support on PYTHONPATH (the resident size is read as the tests read it).
Every round runs each program once, in an order that turns from round to round,
so that a busy spell on the shared machine falls on all of them alike.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from corvane_harness.memory import resident_kib

RESIDENT_EVERY = 0.25  # seconds between two readings of the resident size


def programs(build, data):
    """Name, command, working directory and preloads of each measured program."""
    timer = os.path.join(build, "bench", "libswap_timer.so")
    untuned = os.path.join(build, "bench", "libdefault_trim.so")
    demo = os.path.join(build, "particle-corvane")
    return [
        ("demo", [demo], data, [timer]),
        ("demo, default heap trim", [demo], data, [timer, untuned]),
        ("control", [os.path.join(build, "bench", "loop_control")], data, [timer]),
    ]


def process_counters(pid):
    """CPU seconds (user + system) and page faults (minor + major) of the whole
    process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()  # after the command name
    # fields[0] is field 3 of proc(5): minflt 10, majflt 12, utime 14, stime 15
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks, int(fields[7]) + int(fields[9])


def measure(name, command, cwd, preloads, seconds, warm_up):
    with tempfile.NamedTemporaryFile(prefix="swaps-", suffix=".log") as log:
        env = dict(os.environ, CORVANE_SWAP_LOG=log.name, LD_PRELOAD=":".join(preloads),
                   SDL_AUDIODRIVER="dummy")
        child = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL)
        time.sleep(warm_up)
        if child.poll() is not None:
            sys.exit(f"{name} ended during the warm-up with status {child.returncode}")
        cpu0, faults0 = process_counters(child.pid)
        start = time.monotonic()  # the clock the swap timer reads
        resident = []
        while time.monotonic() < start + seconds:
            time.sleep(min(RESIDENT_EVERY, max(0.0, start + seconds - time.monotonic())))
            resident.append(resident_kib(child.pid))
        cpu1, faults1 = process_counters(child.pid)
        end = time.monotonic()
        child.send_signal(signal.SIGTERM)  # SDL turns it into a quit event
        if child.wait(timeout=30) != 0:
            sys.exit(f"{name} exited with status {child.returncode}")
        swaps = [float(line) / 1e6 for line in log.read().split()]
    return {
        "program": name,
        "swaps": [t - start for t in swaps if start <= t <= end],
        "wall": end - start,
        "cpu": cpu1 - cpu0,
        "faults": faults1 - faults0,
        "resident_kib": resident,
    }


def main(out, build, data, rounds=3, seconds=7.0, warm_up=2.0):
    """warm_up: seconds for the emitters to fill and the heap to reach its working
    size; the GL driver's own memory goes on growing for some twenty seconds."""
    rounds, seconds, warm_up = int(rounds), float(seconds), float(warm_up)
    order = programs(os.path.abspath(build), os.path.abspath(data))
    runs = []
    for round_ in range(rounds):
        for name, command, cwd, preloads in order:
            run = measure(name, command, cwd, preloads, seconds, warm_up)
            run["round"] = round_ + 1
            runs.append(run)
        order = order[1:] + order[:1]
    with open(out, "w") as f:
        json.dump({"rounds": rounds, "seconds": seconds, "warm_up": warm_up, "runs": runs}, f)


if __name__ == "__main__":
    main(*sys.argv[1:])
