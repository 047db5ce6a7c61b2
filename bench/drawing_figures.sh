#!/usr/bin/env bash
# How the web view draws, way against way, in the real program on a virtual display with a
# compositor and a one-colour desktop (see drawing_bench.mjs): stale pixels on the X screen,
# PSS (and private memory) of all the program's processes after start on a 10-note folder
# and on the corpus (10k: 10,000 notes by default), and the rail's frame interval while
# scrolling. The ways are WebKit's own environment switches
# over the program's default (composited, layers rasterised on the CPU):
#   without compositing        WEBKIT_DISABLE_COMPOSITING_MODE=1
#   composited, GL rasterised  WEBKIT_SKIA_ENABLE_CPU_RENDERING=0
#   composited, CPU rasterised the program's default
#   ... with one paint thread  WEBKIT_SKIA_CPU_PAINTING_THREADS=1
# Usage: drawing_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench; alone, e.g.
#   bash bench/drawing_figures.sh build/bench bench/out/corpus bench/out/work).
set -euo pipefail
bin=$1 corpus=$2 work=$3
build=$(dirname "$bin")
here=$(cd "$(dirname "$0")" && pwd)
small=$work/drawing-small
rm -rf "$small"
"$bin/make_corpus" "$small" 10 >/dev/null

source "$here/../tests/e2e/virtual_display.sh"

ways=(
  "without-compositing|WEBKIT_DISABLE_COMPOSITING_MODE=1"
  "gl-rasterised|WEBKIT_SKIA_ENABLE_CPU_RENDERING=0"
  "cpu-rasterised|"
  "cpu-one-thread|WEBKIT_SKIA_CPU_PAINTING_THREADS=1"
)
echo
echo "Running: each way of drawing on a display of its own ..."
for way in "${ways[@]}"; do
  name=${way%%|*} settings=${way#*|}
  start_virtual_display
  DISPLAY="$display" "$build/tests/x_screen" root 3c8c5a
  # shellcheck disable=SC2086 # the settings are words of NAME=VALUE
  env -u DBUS_SESSION_BUS_ADDRESS -u WEBKIT_DISABLE_COMPOSITING_MODE -u WEBKIT_SKIA_ENABLE_CPU_RENDERING \
    -u WEBKIT_SKIA_CPU_PAINTING_THREADS $settings DISPLAY="$display" APP="$build/quillnest-e2e" \
    SEND_CLOSE="$build/tests/send_close_request" OUT="$work/drawing" NO_AT_BRIDGE=1 BENCH_DRAWING_LABEL="$name" \
    node "$here/drawing_bench.mjs" "$small" "$corpus" >"$work/drawing-$name.txt" || true
  stop_virtual_display
done
rm -rf "$small"

field() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
echo
echo "Drawing: ghosts are X screen pixels left where the same state drawn anew shows the desktop (target 0);"
printf '%-22s %7s %9s %9s %12s %12s %9s %9s  %s\n' "way" "ghosts" "PSS 10" "PSS 10k" "private 10" "private 10k" \
  "rail p95" "rail p50" "ghosts"
for way in "${ways[@]}"; do
  name=${way%%|*}
  f=$work/drawing-$name.txt
  ghosts=$(field ghost_pixels "$f")
  printf '%-22s %7s %9s %9s %12s %12s %9s %9s  %s\n' "$name" "${ghosts:--}" "$(field pss_small_mib "$f")" \
    "$(field pss_corpus_mib "$f")" "$(field private_small_mib "$f")" "$(field private_corpus_mib "$f")" \
    "$(field rail_frame_p95_ms "$f")" "$(field rail_frame_median_ms "$f")" \
    "$(awk -v v="$ghosts" 'BEGIN { print (v != "" && v == 0) ? "ok" : "MISSED" }')"
done
echo "(memory in MiB of all the program's processes; rail frame intervals in ms)"
echo "Grabs: $work/drawing/drawing-WAY-after-steps.png and -drawn-anew.png"
