#!/usr/bin/env bash
# The refresh path in the real web view (page_refresh_bench.mjs) on a copy of the corpus
# that the program remembers and whose index is current, each figure against find -printf
# over the same folder in the same run. Usage: page_refresh_figures.sh BUILD_DIR CORPUS
# WORK_DIR (called by scripts/bench).
set -euo pipefail
build=$(cd "$1" && pwd) corpus=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
below() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "" || v == "nan") print "MISSED"; else print (v + 0 <= t + 0) ? "ok" : "MISSED" }'; }

run=$work/refresh
rm -rf "$run"
mkdir -p "$run/home/.config"
cp -a "$corpus" "$run/notes"
notes=$(cd "$run/notes" && pwd -P)
note=$(cd "$notes" && find . -path './.*' -prune -o -name '*.md' -size +2k -print | grep -v '^./Daily/' | sort |
  awk 'NR == 1')
note=$notes/${note#./}

# Remember the folder and bring its index up to date, as a previous session would have.
notes_json=$(printf '%s' "$notes" | sed 's/\\/\\\\/g; s/"/\\"/g')
printf '{"id":1,"harness":"dialog","answer":"%s"}\n{"id":2,"cmd":"open_root","args":{"mode":"choose"}}\n' \
  "$notes_json" | XDG_CONFIG_HOME=$run/home/.config HOME=$run/home "$build/quillnest-bridge" | grep -q '^{"id":2,"ok":{'

find_ms() {
  local start end
  start=$(date +%s%N)
  find "$notes" -name '*.md' -printf '%T@ %s\n' >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
}
for ((i = 0; i < 5; i++)); do find_ms; done >"$run/find.txt"

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/virtual_display.sh"
start_virtual_display
trap 'rm -rf "$run"; stop_virtual_display' EXIT

echo
echo "Running: the refresh path in the real web view ..."
env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" \
  LANG=C.UTF-8 NO_AT_BRIDGE=1 APP="$build/quillnest-e2e" ROOT="$notes" NOTE="$note" \
  node "$here/page_refresh_bench.mjs" >"$run/figures.txt" || true
for ((i = 0; i < 5; i++)); do find_ms; done >>"$run/find.txt"
# The start without WebDriver: process start to the store holding the snapshot, 5 starts.
for ((i = 0; i < 5; i++)); do
  env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" \
    LANG=C.UTF-8 NO_AT_BRIDGE=1 "$build/bench/startup_bench" snapshot 2>/dev/null |
    awk '$1 == "snapshot_ms" && $2 != "none" { print $2 }' >>"$run/start.txt" || true
done
if grep -q '^error ' "$run/figures.txt"; then grep '^error ' "$run/figures.txt" >&2; fi
f() { awk -v k="$1" '$1 == k { print $2 }' "$run/figures.txt"; }
findt=$(median <"$run/find.txt")
unchanged=$(f unchanged_ms) changed=$(f changed_ms)
unchanged_ratio=$(ratio "$unchanged" "$findt") changed_ratio=$(ratio "$changed" "$findt")

echo
echo "Refresh in the web view: $(f docs) docs; find -printf over the folder $findt ms (median of 10)"
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "unchanged refresh, ms" "$unchanged" "$findt (find -printf)" \
  "$unchanged_ratio" "ratio <= 4" "$(below "$unchanged_ratio" 4)"
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "  longest frame gap, ms" "$(f unchanged_gap_ms)" "-" "-" "<= 50 ms" \
  "$(below "$(f unchanged_gap_ms)" 50)"
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "one note changed, refresh, ms" "$changed" "$findt (find -printf)" \
  "$changed_ratio" "ratio <= 10" "$(below "$changed_ratio" 10)"
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "  longest frame gap, ms" "$(f changed_gap_ms)" "-" "-" "< 200 ms" \
  "$(below "$(f changed_gap_ms)" 199.9)"
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "  gap with the store's refresh, ms" "$(f store_gap_ms)" "-" "-" "< 200 ms" \
  "$(below "$(f store_gap_ms)" 199.9)"
start=$(median <"$run/start.txt")
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "start to the store's snapshot, ms" "$start" "-" "-" "< 1500 ms" \
  "$(below "$start" 1499.9)"
printf '%-34s %10s  %-26s %6s  %-15s  %s\n' "  the same under WebDriver, ms" "$(f start_ms)" "-" "-" "-" "-"
