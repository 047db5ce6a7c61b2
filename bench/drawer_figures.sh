#!/usr/bin/env bash
# The drawer's companions on a virtual display of its own (with a compositor):
#   the focus bar's CPU time while its clock runs (BENCH_HANDLE_SECONDS, default 60), the
#   panel's process alone, and with what the X server and compositor spent meanwhile;
#   the time from the global shortcut's key press to the drawer mapped, median of
#   BENCH_SHORTCUT_PRESSES (default 20) presses against the desktop program.
# Usage: drawer_figures.sh BIN_DIR WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 work=$2
program=$(dirname "$bin")/quillnest
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "nan") print "MISSED"; else print (v < t) ? "ok" : "MISSED" }'; }
# utime + stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/virtual_display.sh"
start_virtual_display
trap '[ -n "${app:-}" ] && kill $app 2>/dev/null; stop_virtual_display' EXIT

seconds=${BENCH_HANDLE_SECONDS:-60}
echo
echo "Running: the focus bar for $seconds s, then the global shortcut ..."
x_before=$(( $(ticks $xvfb) + $(ticks $compositor) ))
handle_out=$(DISPLAY=$display NO_AT_BRIDGE=1 BENCH_HANDLE_SECONDS=$seconds "$bin/handle_bench" 2>/dev/null || true)
x_after=$(( $(ticks $xvfb) + $(ticks $compositor) ))
cpu=$(awk '$1 == "cpu_percent" { print $2 }' <<<"$handle_out")
cpu=${cpu:-nan}
hz=$(getconf CLK_TCK)
x_cpu=$(awk -v t=$((x_after - x_before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * t / hz / s }')

home=$(mktemp -d)
env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" NO_AT_BRIDGE=1 \
  LANG=en_US.UTF-8 "$program" >/dev/null 2>&1 &
app=$!
drawer=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Quillnest$' 2>/dev/null | head -1 || true)
sleep 1
: >"$work/shortcut.txt"
[ -n "$drawer" ] && DISPLAY=$display "$bin/shortcut_latency" "$drawer" "${BENCH_SHORTCUT_PRESSES:-20}" \
  >"$work/shortcut.txt" 2>/dev/null || true
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
app=
rm -rf "$home"
press=$(awk '$1 == "press_to_map_ms" && $2 != "none" { print $2 }' "$work/shortcut.txt" | median)

printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "focus bar running, % CPU" "$cpu" "- (X server + compositor $x_cpu)" \
  "-" "< 0.5 %" "$(verdict "$cpu" 0.5)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "shortcut press to map, ms" "$press" "-" "-" "< 100 ms" \
  "$(verdict "$press" 100)"
