#!/usr/bin/python3
"""Prints the short tables of bench.sh from the raw results it wrote:
    summarise.py PARTICLE_JSON FRAME_JSON LOOP_JSON
or only the loop's table:
    summarise.py LOOP_JSON
LOOP_JSON is what loop_runs.py writes.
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


def main(particle_json, frame_json, loop_json):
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

    loop_table(loop_json)


def percentile(ordered, share):
    return ordered[min(len(ordered) - 1, int(len(ordered) * share))]


def periods_ms(run):
    """Swap-to-swap periods of one run."""
    return [1000.0 * (b - a) for a, b in zip(run["swaps"], run["swaps"][1:])]


def loop_figures(runs):
    """The figures of one program over all its runs: periods pooled, CPU time,
    faults and wall time summed, resident size averaged over every reading."""
    periods = sorted(p for run in runs for p in periods_ms(run))
    wall = sum(run["wall"] for run in runs)
    return {
        "frames": len(periods),
        "median": statistics.median(periods),
        "p99": percentile(periods, 0.99),
        "over20": 100.0 * sum(p > 20.0 for p in periods) / len(periods),
        "cpu": sum(run["cpu"] for run in runs) / wall,
        "faults": sum(run["faults"] for run in runs) / wall,
        "rss": statistics.mean(kib for run in runs for kib in run["resident_kib"]) / 1024.0,
        "p99s": [percentile(sorted(periods_ms(run)), 0.99) for run in runs],
    }


# key, label, format, whether a ratio to the control means anything (the
# control's page faults are next to none)
ROWS = [
    ("median", "period median, ms", "{:.2f}", True),
    ("p99", "period 99th percentile, ms", "{:.2f}", True),
    ("over20", "periods above 20 ms, %", "{:.2f}", True),
    ("cpu", "CPU, cores", "{:.3f}", True),
    ("faults", "page faults per second", "{:.0f}", False),
    ("rss", "resident, mean, MB", "{:.1f}", True),
    ("frames", "periods measured", "{:d}", False),
]


def loop_table(loop_json):
    with open(loop_json) as f:
        loop = json.load(f)
    names = list(dict.fromkeys(run["program"] for run in loop["runs"]))
    figures = {n: loop_figures([r for r in loop["runs"] if r["program"] == n]) for n in names}
    control = figures["control"]
    measured = [n for n in names if n != "control"]
    print(f"\nLoop of the real program against the control loop, {loop['rounds']} interleaved "
          f"rounds of {loop['seconds']:.0f} s after {loop['warm_up']:.0f} s of warm-up "
          f"(buffer swap to buffer swap, Xvfb, llvmpipe)")
    widths = [max(10, len(n)) for n in measured]
    header = f"  {'':<28}{'control':>10}"
    for n, width in zip(measured, widths):
        header += f"  {n:>{width}}{'ratio':>7}"
    print(header)
    for key, label, form, with_ratio in ROWS:
        line = f"  {label:<28}{form.format(control[key]):>10}"
        for n, width in zip(measured, widths):
            value = figures[n][key]
            ratio = f"{value / control[key]:.2f}" if with_ratio and control[key] > 0 else "-"
            line += f"  {form.format(value):>{width}}{ratio:>7}"
        print(line)
    print("  99th percentile by round, ms: " + "; ".join(
        f"{n} " + " ".join(f"{p:.1f}" for p in figures[n]["p99s"]) for n in names))


if __name__ == "__main__":
    if len(sys.argv) == 2:
        loop_table(sys.argv[1])
    else:
        main(*sys.argv[1:4])
