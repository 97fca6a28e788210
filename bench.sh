#!/usr/bin/env bash
# Measures what the demo costs: the particle system alone per particle, whole
# frames with real OpenGL, and the loop of the real program as a person sees it,
# in turns with a control loop of the same shape and fixed work. Takes about two
# minutes. Prints short tables; the raw figures stay in build-bench/.
set -euo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")"
source tools/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
cmake --preset bench >/dev/null
cmake --build build-bench -j"$(nproc)"
out="$PWD/build-bench"

echo "=== Particle system ==="
"$out/bench/particle_bench" --benchmark_out="$out/particle_bench.json" --benchmark_out_format=json

trap stop_xvfb EXIT
start_xvfb 640x480x24
export SDL_AUDIODRIVER=dummy
echo "=== One frame ==="
"$out/bench/frame_bench" --benchmark_out="$out/frame_bench.json" --benchmark_out_format=json

echo "=== Loop: demo, demo with glibc's default heap trim, control; 3 rounds of 7 s ==="
PYTHONPATH=tests/support python3 bench/loop_runs.py "$out/loop.json" "$out" data 3 7

{
  echo "Figures of $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  python3 bench/summarise.py "$out/particle_bench.json" "$out/frame_bench.json" "$out/loop.json"
} | tee "$out/summary.txt"
