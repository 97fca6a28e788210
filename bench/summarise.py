#!/usr/bin/python3
"""Prints the short table of bench.sh from the raw results it wrote:
    summarise.py PARTICLE_JSON FRAME_JSON SWAP_LOG
"""
import json
import statistics
import sys


def benchmarks(path):
    """Single runs, or the median of repeated ones."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return [b for b in runs
            if b.get("run_type") != "aggregate" or b.get("aggregate_name") == "median"]


def main(particle_json, frame_json, swap_log):
    print("\nParticle system alone (GL calls to a do-nothing double)")
    print(f"  {'benchmark':<22} {'particles':>10} {'ns per particle':>16}")
    for b in benchmarks(particle_json):
        name = b["run_name"].split("/")[0].removeprefix("BM_")
        print(f"  {name:<22} {int(b['particles']):>10} {b['ns_per_particle']:>16.2f}")

    print("\nOne frame with real OpenGL (Mesa llvmpipe under Xvfb)")
    frames = {b["run_name"].split("/")[0].removeprefix("BM_"): b
              for b in benchmarks(frame_json)}
    for name, b in frames.items():
        print(f"  {name:<22} {b['real_time']:>10.1f} us wall {b['cpu_time']:>10.1f} us cpu")
    if {"DemoFrame", "ClearAndSwap"} <= frames.keys():
        share = frames["DemoFrame"]["real_time"] - frames["ClearAndSwap"]["real_time"]
        print(f"  {'particles share':<22} {share:>10.1f} us")

    with open(swap_log) as f:
        lines = f.read().splitlines()
    times = [float(x) for x in lines[:-1]]
    _, cpu, _, wall = lines[-1].split()  # "cpu <seconds> wall <seconds>"
    cpu, wall = float(cpu), float(wall)
    periods = sorted((b - a) / 1000.0 for a, b in zip(times, times[1:]))
    p99 = periods[min(len(periods) - 1, int(len(periods) * 0.99))]
    print("\nLoop period of the real program under Xvfb (buffer swap to buffer swap)")
    print(f"  frames {len(times)}, median {statistics.median(periods):.2f} ms, "
          f"99th percentile {p99:.2f} ms, mean {statistics.mean(periods):.2f} ms")
    print(f"  CPU time {cpu / wall:.3f} s per second of run ({cpu:.2f} s over {wall:.2f} s)")


if __name__ == "__main__":
    main(*sys.argv[1:4])
