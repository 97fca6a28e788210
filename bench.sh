#!/usr/bin/env bash
# Measures what the demo costs: the particle system alone per particle, whole
# frames with real OpenGL, and the loop period of the real program over about
# ten seconds. Prints a short table; the raw figures stay in build-bench/.
set -euo pipefail
cd "$(dirname "$0")"
source tools/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" python3
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)"
out="$PWD/build-bench"

echo "=== Particle system ==="
"$out/bench/particle_bench" --benchmark_out="$out/particle_bench.json" --benchmark_out_format=json

trap stop_xvfb EXIT
start_xvfb 640x480x24
export SDL_AUDIODRIVER=dummy
echo "=== One frame ==="
"$out/bench/frame_bench" --benchmark_out="$out/frame_bench.json" --benchmark_out_format=json

echo "=== Loop period, about ten seconds ==="
(cd data && CORVANE_SWAP_LOG="$out/swaps.log" LD_PRELOAD="$out/bench/libswap_timer.so" \
  exec "$out/particle-corvane") >/dev/null &
demo=$!
sleep 10
xdotool key --window "$(xdotool search --name 'Particle Corvane' 2>/dev/null | head -n 1)" Escape 2>/dev/null
wait "$demo"

/usr/bin/python3 bench/summarise.py "$out/particle_bench.json" "$out/frame_bench.json" "$out/swaps.log" |
  tee "$out/summary.txt"
