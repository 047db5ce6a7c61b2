#!/usr/bin/env bash
# Opening the settings panel in the real web view (key press to painted, median and 95th
# percentile of 20 opens), and the wall time of the test suites (native and end-to-end
# under ctest, the page's vitest) as a figure to keep an eye on.
# Usage: settings_figures.sh BUILD_DIR WORK_DIR (called by scripts/bench).
set -euo pipefail
build=$1 work=$2
root=$(cd "$(dirname "$0")/.." && pwd)

echo
echo "Running: 20 opens of the settings panel in the web view ..."
bash "$root/tests/e2e/run_e2e.sh" "$build/quillnest-e2e" "$build/tests/send_close_request" "$work/settings-e2e" \
  "$root/bench/settings_open.mjs" >"$work/settings_open.txt" 2>&1 || true
field() { awk -v k="$1" '$1 == k { print $2 }' "$work/settings_open.txt"; }
open_ms=$(field settings_open_median_ms)
open_p95=$(field settings_open_p95_ms)
render_ms=$(field settings_render_median_ms)

echo "Running: the test suites for their wall time ..."
start=$(date +%s.%N)
(cd "$build" && ctest -j "$(nproc)" >/dev/null 2>&1) || true
native_s=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
start=$(date +%s.%N)
(cd "$root/page" && NO_COLOR=1 npx vitest run >/dev/null 2>&1) || true
page_s=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')

verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "") print "MISSED"; else print (v < t) ? "ok" : "MISSED" }'; }
echo
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "settings panel open, ms" "${open_ms:-nan}" "p95 ${open_p95:-nan}, in page ${render_ms:-nan}" "-" \
  "< 50 ms" "$(verdict "$open_ms" 50)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "test suites wall time, s" "$native_s + $page_s" "(ctest + vitest)" "-" \
  "-" "-"
