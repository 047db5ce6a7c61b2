#!/usr/bin/env bash
# Desk figures in the real web view on the corpus, on a virtual display of its own with a
# compositor: the program's start to the desk painted against its start to the page's
# first call (same runs), one store change re-rendering the desk, and scrolling the rail
# once it holds 5000 columns (see desk_bench.mjs).
# Usage: desk_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 corpus=$2 work=$3
build=$(dirname "$bin")
here=$(cd "$(dirname "$0")" && pwd)

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/virtual_display.sh"
start_virtual_display
trap 'stop_virtual_display' EXIT

echo
echo "Running: the desk in the web view on the corpus ($(basename "$corpus")) ..."
env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" APP="$build/quillnest-e2e" \
  SEND_CLOSE="$build/tests/send_close_request" OUT="$work/desk" NO_AT_BRIDGE=1 \
  node "$here/desk_bench.mjs" "$corpus" >"$work/desk.txt"
field() { awk -v k="$1" '$1 == k { print $2 }' "$work/desk.txt"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "") print "MISSED"; else print (v < t) ? "ok" : "MISSED" }'; }
first=$(field start_first_call_ms)
desk=$(field start_desk_painted_ms)
after=$(field desk_after_first_call_ms)
rerender=$(field store_change_rerender_median_ms)
step=$(field rail_scroll_step_p95_ms)
interval=$(field rail_frame_interval_p95_ms)
growth=$(field rail_memory_growth_mib)
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "start to desk painted, ms" "$desk" "$first (start to first call)" \
  "-" "+ <= 400 ms" "$(verdict "$after" 400.01)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "desk after first call, ms" "$after" "-" "-" "<= 400 ms" \
  "$(verdict "$after" 400.01)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "store change re-render, ms" "$rerender" "-" "-" "< 8 ms" \
  "$(verdict "$rerender" 8)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "rail step at $(field rail_columns) cols p95, ms" "$step" \
  "$interval (frame interval p95)" "-" "< 16 ms" "$(verdict "$step" 16)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "rail memory growth, MiB" "$growth" "$(field program_pss_mib) (PSS after)" \
  "-" "< 100 MiB" "$(verdict "$growth" 100)"
