#!/usr/bin/env bash
# Panel figures in the real web view on a virtual display of its own: a key press in the
# search finder to its rows painted (the native search included) and the page's part of it
# (the native answer's arrival to the rows painted; median of each run, min / median / max
# over the runs), opening the note switcher, and the focus statistics over a year of
# intervals.
# Usage: panels_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 corpus=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/virtual_display.sh"
start_virtual_display
trap 'stop_virtual_display' EXIT

echo
echo "Running: panels in the web view on the corpus ..."
DISPLAY=$display APP="$bin/../quillnest-e2e" OUT="$work/panels" E2E_NAME=panels-bench \
  node "$here/panels_bench.mjs" "$corpus" "$work" "${BENCH_PANEL_RUNS:-5}" >"$work/panels.txt"
pf() { awk -v k="$1" '$1 == k { print $2 }' "$work/panels.txt"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "" || v == "NaN") print "MISSED"; else print (v < t) ? "ok" : "MISSED" }'; }
printf '%-36s %10s  %-30s %6s  %-13s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-36s %10s  %-30s %6s  %-13s  %s\n' "search key press to rows, ms" "$(pf search_keypress_to_rows_ms)" \
  "75 (the finder's wait)" "-" "-" "-"
printf '%-36s %10s  %-30s %6s  %-13s  %s\n' "  of which after the wait, ms" "$(pf search_after_wait_ms)" "-" "-" \
  "< 60 ms" "$(verdict "$(pf search_after_wait_ms)" 60)"
printf '%-36s %10s  %-30s %6s  %-13s  %s\n' "search answer to rows painted, ms" "$(pf search_page_median_ms)" \
  "min $(pf search_page_min_ms), max $(pf search_page_max_ms)" "-" "<= 16 ms" "$(verdict "$(pf search_page_median_ms)" 16.001)"
printf '%-36s %10s  %-30s %6s  %-13s  %s\n' "open the note switcher, ms" "$(pf switch_open_ms)" "-" "-" "< 50 ms" \
  "$(verdict "$(pf switch_open_ms)" 50)"
printf '%-36s %10s  %-30s %6s  %-13s  %s\n' "focus stats, $(pf focus_intervals) intervals, ms" "$(pf focus_stats_open_ms)" "-" "-" \
  "< 30 ms" "$(verdict "$(pf focus_stats_open_ms)" 30)"
printf '%-36s %10s  %-30s %6s  %-13s  %s\n' "  month tab of the same, ms" "$(pf focus_month_ms)" "-" "-" "< 30 ms" \
  "$(verdict "$(pf focus_month_ms)" 30)"
